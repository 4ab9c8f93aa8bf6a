#!/usr/bin/python3
"""Runs the Wayland capture benchmark and the compositor's own screenshot tool side by side on a
headless Wayland desktop at each size, and prints the ratios against their targets.

  portal_bench.py PORTAL_BENCH PICTURE_WINDOW [--rounds N] [--sizes WxH,...]

Run as root: each size gets a desktop of its own from tests/support/on_wayland_desktop.sh, which
runs this script again on it (--on-desktop) as the desktop's user. There a native Wayland window
shows the photo-like picture full screen, and in one run: portal_bench's pairs (ours against its
floor, timed by turns), grim as a whole process the way a key binding starts it, by turns with
the benchmark's repetitions, and the processor time of a process whose stream is open while the
screen does not change. Every file grim writes is decoded and held against our picture of the
same screen, which must be the photo itself. Exits 1 when a target is missed.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
from math import inf

from PIL import Image

from bench_screen import psnr, wait_for
from peer_runs import PeerRuns

IDLE_SECONDS = 3.0
# An open stream on a still screen should cost nothing; this is a thousandth of one processor.
IDLE_CPU_MS = IDLE_SECONDS
TITLE = "glimmerbox-bench-photo"
DESKTOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support",
                       "on_wayland_desktop.sh")
OUTPUT_ROOT = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None


def sway(command):
    subprocess.run(["swaymsg", command], check=True, stdout=subprocess.DEVNULL)


class Nudges:
    """The window redrawn as it is, ten times a second, until stopped: the desktop's service
    gives a new stream its first frame only at the screen's next change (the compositor keeps one
    record of changes for the service, whichever stream asks). Setting the opacity it has, 1,
    redraws it unchanged."""

    def __init__(self):
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.wait(0.1):
            sway(f'[title="^{TITLE}$"] opacity 1')

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def run_nudged(argv, env):
    """Runs one of portal_bench's processes, the screen nudged until it says its streams have
    their frames; its output, and its stderr but for that line."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    errors = []
    with Nudges() as nudges:
        def read_errors():
            for line in process.stderr:
                if line.strip() == "streams ready":
                    nudges.stop.set()
                else:
                    errors.append(line)
        reader = threading.Thread(target=read_errors)
        reader.start()
        out = process.stdout.read()
        process.wait()
        reader.join()
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {''.join(errors).strip()}")
    return out


def run_benchmarks(binary, env, extra):
    """One repetition of every pair: {name: benchmark}."""
    out = run_nudged([binary, "--benchmark_format=json", *extra], env)
    benchmarks = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            raise RuntimeError(f"{b['run_name']}: {b.get('error_message')}")
        benchmarks[b["run_name"].split("/min_time:")[0]] = b
    return benchmarks


def jpeg_peer(folder, env):
    """grim's own JPEG if it was built with it; otherwise its uncompressed picture through cjpeg,
    the way to a JPEG that the desktop then offers."""
    probe = os.path.join(folder, "probe.jpg")
    result = subprocess.run(["grim", "-t", "jpeg", "-q", "75", probe], env=env,
                            capture_output=True, text=True)
    if result.returncode == 0:
        return "grim -t jpeg -q 75", [["grim", "-t", "jpeg", "-q", "75", "{out}"]], None
    return ("grim -t ppm - | cjpeg -quality 75",
            [["grim", "-t", "ppm", "-"], ["cjpeg", "-quality", "75", "-outfile", "{out}"]],
            result.stderr.strip())


def show_photo(binary, picture_window, folder, width, height):
    """The photo in a native Wayland window, full screen; the window, once grim sees it."""
    photo_path = os.path.join(folder, "photo.bmp")
    subprocess.run([binary, "--write-photo", str(width), str(height), photo_path], check=True)
    window = subprocess.Popen([picture_window, photo_path, TITLE],
                              env={**os.environ, "QT_QPA_PLATFORM": "wayland"},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: TITLE in subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True,
                                             text=True).stdout, "the photo's window")
    sway(f'[title="^{TITLE}$"] fullscreen enable')
    photo = Image.open(photo_path).convert("RGB")
    shot = os.path.join(folder, "shown.png")

    def shown():
        subprocess.run(["grim", shot], check=True)
        with Image.open(shot) as picture:
            return psnr(picture, photo) == inf
    wait_for(shown, "the photo on the whole screen")
    return window, photo


def on_desktop(options):
    """Everything measured on one desktop, as one JSON object on stdout."""
    screen = json.loads(subprocess.run(["swaymsg", "-t", "get_outputs", "-r"], check=True,
                                       capture_output=True, text=True).stdout)[0]["rect"]
    width, height = screen["width"], screen["height"]
    folder = tempfile.mkdtemp(prefix="glimmerbox-portal-", dir=OUTPUT_ROOT)
    env = dict(os.environ)
    env["TMPDIR"] = folder  # where the benchmark program writes its files
    window = None
    try:
        window, photo = show_photo(options.binary, options.picture_window, folder, width, height)
        # Our pictures of the screen: the BMP must be the photo, and is what grim is held against.
        references = {}
        for fmt in ("bmp", "jpeg"):
            path = os.path.join(folder, f"ours.{'jpg' if fmt == 'jpeg' else 'bmp'}")
            run_nudged([options.binary, "--capture-once", path], env)
            references[fmt] = path
        reference = Image.open(references["bmp"]).convert("RGB")
        if psnr(reference, photo) != inf:
            raise RuntimeError("our capture is not the photo on the screen")
        runs = PeerRuns(reference, folder, env)
        ours = {fmt: runs.check("ours", fmt, path) for fmt, path in references.items()}
        jpeg_name, jpeg_pipeline, jpeg_missing = jpeg_peer(folder, env)
        peers = [("grim", "png", [["grim", "{out}"]]),
                 ("grim -t ppm", "ppm", [["grim", "-t", "ppm", "{out}"]]),
                 (jpeg_name, "jpeg", jpeg_pipeline)]
        # The benchmark's repetitions and the rounds of whole processes take turns, so that a
        # change in the machine's load meets both.
        repetitions = []
        for i in range(options.rounds):
            if i % max(1, options.rounds // 3) == 0 and len(repetitions) < 3:
                repetitions.append(run_benchmarks(options.binary, env, options.extra))
            for name, fmt, pipeline in peers:
                runs.run(name, fmt, pipeline)
        while len(repetitions) < 3:
            repetitions.append(run_benchmarks(options.binary, env, options.extra))
        idle = dict(line.split() for line in run_nudged(
            [options.binary, "--idle", str(IDLE_SECONDS)], env).splitlines())
    finally:
        if window is not None:
            window.terminate()
            window.wait()
        shutil.rmtree(folder, ignore_errors=True)
    benchmarks = {}
    for name in repetitions[0]:
        benchmarks[name] = {key: statistics.median(r[name][key] for r in repetitions)
                            for key in ("ours_ms", "floor_ms", "ratio")}
    print(json.dumps({
        "size": [width, height],
        "benchmarks": benchmarks,
        "ours": ours,
        "peers": [{"name": key[0], "format": key[1], "ms": statistics.median(times),
                   **runs.checks[key]} for key, times in runs.times.items()],
        "jpeg_missing": jpeg_missing,
        "idle": {key: float(value) for key, value in idle.items()},
    }))


def measure(size, options):
    """One desktop of the size, this script on it."""
    command = [DESKTOP, "--resolution", f"{size[0]}x{size[1]}", "--", sys.executable,
               os.path.abspath(__file__), "--on-desktop", options.binary, options.picture_window,
               "--rounds", str(options.rounds)] + (["--", *options.extra] if options.extra else [])
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out.splitlines()[-1])


def main(args):
    parser = argparse.ArgumentParser()
    parser.add_argument("--on-desktop", action="store_true")
    parser.add_argument("binary")
    parser.add_argument("picture_window")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--sizes", default="1280x720,3840x2160")
    parser.add_argument("extra", nargs="*", help="flags for the benchmark program")
    options = parser.parse_args(args)
    if options.on_desktop:
        on_desktop(options)
        return 0
    options.binary = os.path.abspath(options.binary)
    options.picture_window = os.path.abspath(options.picture_window)
    sizes = [tuple(int(n) for n in s.split("x")) for s in options.sizes.split(",")]

    missed = 0
    lines, peer_lines, idle_lines, notes = [], [], [], set()

    def line(label, what, ours, other, ratio, target=None):
        nonlocal missed
        ok = target is None or ratio <= target
        missed += not ok
        lines.append(f"{label:<9} {what:<44} {ours:8.2f} {other:8.2f} {ratio:6.2f}  "
                     f"{'' if target is None else f'<= {target}'}{'' if ok else ' MISSED'}")

    for size in sizes:
        label = f"{size[0]}x{size[1]}"
        result = measure(size, options)
        b = result["benchmarks"]["BM_CaptureToImage"]
        line(label, "CaptureToImage / bare copy of the frame", b["ours_ms"], b["floor_ms"],
             b["ratio"])
        for fmt in ("jpeg", "bmp"):
            b = result["benchmarks"][f"BM_CaptureAndSave/{fmt}"]
            what = "JPEG 75" if fmt == "jpeg" else "BMP"
            line(label, f"capture and save {what} / bare save of the frame", b["ours_ms"],
                 b["floor_ms"], b["ratio"], 1.1)
        rows = [(p["format"], p["name"], p["ms"], p["KiB"], p["psnr"]) for p in result["peers"]]
        for fmt in ("jpeg", "bmp"):
            b = result["benchmarks"][f"BM_CaptureAndSave/{fmt}"]
            rows.append((fmt, "ours, in the running program", b["ours_ms"],
                         result["ours"][fmt]["KiB"], result["ours"][fmt]["psnr"]))
        order = {"jpeg": 0, "bmp": 1, "ppm": 1, "png": 2}
        for fmt, name, ms, kib, quality in sorted(rows, key=lambda r: (order[r[0]], r[2])):
            peer_lines.append(f"{label:<9} {fmt:<5} {name:<34} {ms:8.1f} {kib:9.0f} "
                              f"{quality:8.1f}")
        idle = result["idle"]
        ok = idle["idle_cpu_ms"] <= IDLE_CPU_MS
        missed += not ok
        idle_lines.append(
            f"{label:<9} {idle['idle_cpu_ms']:6.2f} ms over {idle['idle_seconds']:.2f} s "
            f"(target <= {IDLE_CPU_MS:.1f}), {idle['idle_switches']:.0f} context switches; "
            f"a capture after it {idle['capture_after_ms']:.2f} ms{'' if ok else ' MISSED'}")
        if result["jpeg_missing"]:
            notes.add(f"grim -t jpeg: {result['jpeg_missing']}")

    print(f"{'screen':<9} {'comparison':<44} {'ours ms':>8} {'other ms':>8} {'ratio':>6}  target")
    print("\n".join(lines))
    print()
    print(f"{'screen':<9} {'kind':<5} {'':<34} {'median ms':>8} {'file KiB':>9} {'PSNR dB':>8}"
          "  (against our BMP of the same screen)")
    print("\n".join(peer_lines))
    for note in sorted(notes):
        print(f"          ({note})")
    print()
    print("processor time of a process with its stream open, the screen still:")
    print("\n".join(idle_lines))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
