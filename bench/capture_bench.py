#!/usr/bin/python3
"""Runs the capture benchmarks and the other screenshot programs side by side on one virtual
screen at each size, and prints the ratios against their targets.

  capture_bench.py CAPTURE_BENCH [--launcher GLIMMERBOX] [--rounds N] [--sizes WxH,...]
                   [--taskset CPUS]

In one run on each screen: capture_bench's pairs (ours against its floor, timed by turns), and
scrot, maim, ImageMagick's import and ffmpeg's x11grab as whole processes, the way a key binding
starts them, by turns with our own: the command line `glimmerbox --capture desktop` (the launcher
beside the build's bench folder unless named) and capture_bench's own Qt process. The photo-like
screen gets every format; a desktop-like screen of each size then gets the PNG rows again, lossless
files being the ones whose size and speed depend most on what the screen shows. Every file a peer
writes is decoded and held against our picture of the same screen, so that no row is a failed run.
With --taskset every whole process runs on those processors only (`taskset -c`), as on a machine
of that many. Exits 1 when a target is missed.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from PIL import Image

from bench_screen import SoundServer, VirtualScreen
from peer_runs import PeerRuns

# The formats measured on each picture of the screen.
PICTURE_FORMATS = {"photo": ("jpeg", "bmp", "png"), "desktop": ("png",)}
# At least this many times the fastest peer's time: ahead for PNG, by far for the others.
PEER_TARGETS = {"jpeg": 2.0, "bmp": 2.0, "png": 1.0}
# A capture and save against its floor: the picture is the grabbed rows, which the JPEG and BMP
# writers read as they lie; the PNG writer filters them into a buffer of its own first.
FLOOR_TARGETS = {"jpeg": 1.1, "bmp": 1.1, "png": 1.3}
# CaptureToImage against the bare grab: the same grab and no copy of its rows, but a fixed cost of
# some 0.03 ms that the bare grab does not pay, a tenth of a 1920 x 1080 grab: the desktop's size
# asked for in the same round trip (a resized screen is grabbed again) and the reply handed over by
# the toolkit's thread that reads the shared connection.
GRAB_TARGET = 1.15
FORMAT_NAMES = {"jpeg": "JPEG 75", "bmp": "BMP", "png": "PNG"}
# The controller's share, and the command line's whole process against scrot's, are measured on
# the photo-like screen of this size only.
CONTROLLER_SIZE = (1920, 1080)
COMMAND_LINE = "glimmerbox --capture desktop"
# Every program writes into one folder in memory, so that the disk's writeback, which whatever
# else runs on the machine shares, does not decide the figures.
OUTPUT_ROOT = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None


def peers(display, width, height):
    """(name, format, command with {out} for the file)."""
    size = f"{width}x{height}"
    grab = ["/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
            "-video_size", size, "-i", display, "-frames:v", "1", "-update", "1"]
    return [
        ("scrot -q 75", "jpeg", ["/usr/bin/scrot", "-o", "-q", "75", "{out}"]),
        ("maim -m 8 -u", "jpeg", ["/usr/bin/maim", "-u", "-m", "8", "{out}"]),
        ("import -quality 75", "jpeg",
         ["/usr/bin/import", "-window", "root", "-quality", "75", "{out}"]),
        ("ffmpeg x11grab -q:v 7", "jpeg", grab + ["-pix_fmt", "yuvj420p", "-q:v", "7", "{out}"]),
        ("scrot", "bmp", ["/usr/bin/scrot", "-o", "{out}"]),
        ("maim -u", "bmp", ["/usr/bin/maim", "-u", "{out}"]),
        ("import", "bmp", ["/usr/bin/import", "-window", "root", "{out}"]),
        ("ffmpeg x11grab", "bmp", grab + ["{out}"]),
        ("scrot", "png", ["/usr/bin/scrot", "-o", "{out}"]),
        ("maim -u", "png", ["/usr/bin/maim", "-u", "{out}"]),
    ]


def run_benchmarks(binary, env, extra):
    """One repetition of every pair: {name: benchmark}."""
    out = subprocess.run([binary, "--benchmark_format=json", *extra], env=env, check=True,
                         capture_output=True, text=True).stdout
    return {re.sub(r"/min_time:.*", "", b["run_name"]): b for b in json.loads(out)["benchmarks"]}


def measure(size, picture, binary, launcher, taskset, rounds, extra):
    width, height = size
    formats = PICTURE_FORMATS[picture]
    if picture != "photo":
        extra = ["--benchmark_filter=^BM_CaptureAndSave/png", *extra]
    elif size != CONTROLLER_SIZE:
        extra = ["--benchmark_filter=-BM_ControllerCaptureAndSave", *extra]
    with VirtualScreen(width, height, binary, picture=picture) as screen, SoundServer() as sound:
        folder = tempfile.mkdtemp(prefix="glimmerbox-capture-", dir=OUTPUT_ROOT)
        env = sound.env(screen.env())
        env["TMPDIR"] = folder  # where the benchmark program writes its files
        # No settings file of the user's: the command line's defaults, JPEG at quality 75.
        env["HOME"] = env["XDG_CONFIG_HOME"] = folder
        try:
            # Our picture of the screen, the reference for every peer's file.
            reference_path = os.path.join(folder, "reference.bmp")
            subprocess.run([binary, "--capture-once", reference_path], env=env, check=True,
                           stderr=subprocess.DEVNULL)
            reference = Image.open(reference_path).convert("RGB")
            screen.check_shows_photo(reference)
            runs = PeerRuns(reference, folder, env)
            ours = [("ours, Qt process", fmt, [binary, "--capture-once", "{out}"])
                    for fmt in formats]
            ours += [(COMMAND_LINE, fmt, [launcher, "--capture", "desktop", "--output", "{out}"])
                     for fmt in formats]
            commands = [c for c in peers(screen.display, width, height) if c[1] in formats]
            if taskset:
                commands = [(name, fmt, ["/usr/bin/taskset", "-c", taskset, *command])
                            for name, fmt, command in commands]
                ours = [(name, fmt, ["/usr/bin/taskset", "-c", taskset, *command])
                        for name, fmt, command in ours]
            # The benchmark's repetitions and the rounds of whole processes take turns, so that
            # a change in the machine's load meets both.
            repetitions = []
            for i in range(rounds):
                if i % max(1, rounds // 3) == 0 and len(repetitions) < 3:
                    repetitions.append(run_benchmarks(binary, env, extra))
                for name, fmt, command in commands + ours:
                    runs.run(name, fmt, [command])
            while len(repetitions) < 3:
                repetitions.append(run_benchmarks(binary, env, extra))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    benchmarks = {}
    for name in repetitions[0]:
        benchmarks[name] = {key: statistics.median(r[name][key] for r in repetitions)
                            for key in ("ours_ms", "floor_ms", "ratio", "preview_ms", "sound_ms")
                            if key in repetitions[0][name]}
    return benchmarks, runs


def main(args):
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--launcher", help="the command line program (default: beside the "
                        "build's bench folder)")
    parser.add_argument("--taskset", help="processors for every whole process, as taskset -c")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("extra", nargs="*", help="flags for the benchmark program")
    options = parser.parse_args(args)
    sizes = [tuple(int(n) for n in s.split("x")) for s in options.sizes.split(",")]
    launcher = options.launcher or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(options.binary))), "glimmerbox")

    missed = 0
    lines = []

    def line(label, what, ours, other, ratio, target, at_least=False):
        nonlocal missed
        ok = ratio >= target if at_least else ratio <= target
        missed += not ok
        lines.append(f"{label:<17} {what:<52} {ours:8.2f} {other:8.2f} {ratio:6.2f}  "
                     f"{'>=' if at_least else '<='} {target:<4}{'' if ok else ' MISSED'}")

    peer_lines = []
    for size, picture in [(size, picture) for picture in PICTURE_FORMATS for size in sizes]:
        label = f"{size[0]}x{size[1]}" + ("" if picture == "photo" else f" {picture}")
        benchmarks, runs = measure(size, picture, options.binary, launcher, options.taskset,
                                   options.rounds, options.extra)
        if "BM_CaptureToImage" in benchmarks:
            b = benchmarks["BM_CaptureToImage"]
            line(label, "CaptureToImage / bare xcb_shm_get_image", b["ours_ms"], b["floor_ms"],
                 b["ratio"], GRAB_TARGET)
        for fmt in PICTURE_FORMATS[picture]:
            b = benchmarks[f"BM_CaptureAndSave/{fmt}"]
            what = FORMAT_NAMES[fmt]
            line(label, f"capture and save {what} / bare floor", b["ours_ms"], b["floor_ms"],
                 b["ratio"], FLOOR_TARGETS[fmt])
            fastest = min((key for key in runs.times if key[1] == fmt and not
                           key[0].startswith("ours") and key[0] != COMMAND_LINE),
                          key=runs.median)
            peer_ms = runs.median(fastest)
            line(label, f"fastest peer ({fastest[0]}) / ours {what}", b["ours_ms"], peer_ms,
                 peer_ms / b["ours_ms"], PEER_TARGETS[fmt], at_least=True)
            if fmt == "png":
                # The peers' PNG as whole processes against the command line's, start to exit.
                whole = runs.median((COMMAND_LINE, fmt))
                line(label, f"fastest peer ({fastest[0]}) / command line PNG, whole", whole,
                     peer_ms, peer_ms / whole, PEER_TARGETS[fmt], at_least=True)
        if size == CONTROLLER_SIZE and picture == "photo":
            # Start to exit, as a key binding starts each: half of scrot's at most.
            ours_ms = runs.median((COMMAND_LINE, "jpeg"))
            scrot_ms = runs.median(("scrot -q 75", "jpeg"))
            line(label, f"{COMMAND_LINE} JPEG / scrot -q 75", ours_ms, scrot_ms,
                 ours_ms / scrot_ms, 0.5)
        for fmt in ("jpeg", "bmp") if size == CONTROLLER_SIZE and picture == "photo" else ():
            b = benchmarks[f"BM_ControllerCaptureAndSave/{fmt}"]
            what = "JPEG 75" if fmt == "jpeg" else "BMP"
            line(label, f"controller {what} / engine and writer", b["ours_ms"], b["floor_ms"],
                 b["ratio"], 1.05)
            lines.append(f"{'':<17}   of the controller's time: preview {b['preview_ms']:.2f} ms, "
                         f"shutter sound {b['sound_ms']:.2f} ms")
        for key in sorted(runs.times, key=lambda k: (k[1], runs.median(k))):
            check = runs.checks[key]
            peer_lines.append(f"{label:<17} {key[1]:<5} {key[0]:<28} {runs.median(key):8.1f} "
                              f"{check['KiB']:9.0f} {check['psnr']:8.1f}")

    print(f"{'screen':<17} {'comparison':<52} {'ours ms':>8} {'other ms':>8} {'ratio':>6}  target")
    print("\n".join(lines))
    print()
    print(f"{'screen':<17} {'kind':<5} {'whole process':<28} {'median ms':>8} {'file KiB':>9} "
          f"{'PSNR dB':>8}  (against our BMP of the same screen)")
    print("\n".join(peer_lines))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
