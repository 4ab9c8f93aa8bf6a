#!/usr/bin/python3
"""Runs the real program in a continuous capture, every second, as a user starts one, on a virtual
screen with a window manager and a sound server whose one output is a null sink; watches its
processor time and memory from /proc, and in the same run measures the floor of a capture on the
same screen.

  continuous_capture.py GLIMMERBOX CAPTURE_BENCH [--seconds N] [--sizes WxH,...]

On each screen size, four runs of the program, each N seconds of captures:

  JPEG 75 with the sound server    against the floor: a shared-memory grab, libjpeg-turbo at
                                   quality 75 straight from the grabbed rows, one write
  JPEG 75 without a sound server   the same run, silent: the shutter's own cost is the difference
  BMP with the sound server        against the floor: the grab, the rows turned bottom-up behind
                                   the headers, one write
  JPEG 75 of a still screen        against the same floor: nothing on the screen changes, the
                                   window minimized (its preview would draw on the desktop each
                                   second), so that no capture needs a grab or an encoding

In the first three the root picture is shifted by a pixel every second, as a changing screen.

The floor runs in a process of its own (capture_bench --floor), one capture a second beside the
program's, in each of the four runs; the shutter's cost is the difference of the two JPEG runs,
the silent one's time scaled by the ratio of the floors beside them, which a change in the
machine's load between the runs moves alike. The processor time of a capture is that of the whole process between two moments half
a second after a capture, divided by the captures between them. Exits 1 when a target is missed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image, ImageChops

from bench_screen import SoundServer, VirtualScreen

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from glimmerbox_session import CAMERA_BLUE, Glimmerbox, screen_picture  # noqa: E402

RATIO_TARGET = 1.15  # of the floor, on a changing screen
STILL_TARGET = 0.1  # of the floor, on a still screen
SHUTTER_TARGET_MS = 0.5
# What the allocator may still move between samples without the run holding more.
RSS_SLACK_KIB = 512
# The library's own buffers during a write, beyond the grab's segment, which is the picture: the
# program keeps no copy of its own of a 32-bit screen's rows.
LIBRARY_KIB = 2048
TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024
SILENT = "unix:/nonexistent/pulse/native"  # a sound server that is not there


def rss_kib(pid):
    with open(f"/proc/{pid}/statm") as statm:
        return int(statm.read().split()[1]) * PAGE_KIB


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime and stime


def sound_thread_seconds(pid):
    """Processor time of the sound library's thread, which carries every play to the server."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                if comm.read().strip() != "threaded-ml":
                    continue
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def shm_segments(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return sum(1 for line in maps if "SYSV" in line)


def blue_buttons(picture, x0, y0, width, height):
    """A point of each toolbar image that holds the camera's blue, left to right: the start button
    first, then the continuous toggle. The toolbar is in the last quarter of the window, below
    the preview, whose picture may hold that blue too."""
    points = [(x, y) for x in range(x0, x0 + width) for y in range(y0 + 3 * height // 4, y0 + height)
              if picture.getpixel((x, y)) == CAMERA_BLUE]
    buttons = []
    for x, y in points:
        if not buttons or x - buttons[-1][1] > 12:  # the lens parts the camera's blue
            buttons.append([(x, y), x])
        buttons[-1][1] = x
    return [point for point, _ in buttons]


class Files:
    """The files of a run in its folder; all but the newest few are removed, so that five minutes
    of 4K BMP files do not fill the memory that the folder is in."""

    def __init__(self, folder):
        self.folder = folder
        self.seen = 0

    def count(self):
        names = sorted(n for n in os.listdir(self.folder) if n.startswith("shot"))
        for name in names[:-2]:
            os.remove(os.path.join(self.folder, name))
        if names:
            self.seen = max(self.seen, int(names[-1][4:10]) + 1)
        return self.seen

    def wait_for_more(self, than, seconds=10):
        deadline = time.monotonic() + seconds
        while self.count() <= than:
            if time.monotonic() > deadline:
                raise RuntimeError("the program stopped writing files")
            time.sleep(0.005)


class ProgramRun:
    """The program as a user starts it, in a folder of its own with its settings file; start()
    clicks the continuous toggle and Start."""

    def __init__(self, glimmerbox, screen, sound, kind, minimized=False):
        self.minimized = minimized
        self.work = tempfile.mkdtemp(prefix="glimmerbox-continuous-", dir="/dev/shm")
        self.shots = os.path.join(self.work, "shots")
        os.mkdir(self.shots)
        self.ini = os.path.join(self.work, "Glimmerbox.ini")
        with open(self.ini, "wb") as f:
            f.write(("[TabPage2]\r\nStillCapTarget=1\r\nStillCapInterval=1\r\n[TabPage3]\r\n"
                     f"CheckSeqStillFile=1\r\nSeqStillFileDir={self.shots}\r\n"
                     "SeqStillFilePrefix=shot\r\n"
                     f"SeqStillFileType={1 if kind == 'jpeg' else 0}\r\nJpegQuality=75\r\n").encode())
        env = sound.env(screen.env()) if sound else {**screen.env(), "PULSE_SERVER": SILENT}
        self.program = Glimmerbox(glimmerbox, self.work, env=env)
        self.pid = self.program.process.pid
        self.files = Files(self.shots)
        self.screen = screen

    def start(self):
        self.program.activate()
        place = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", self.program.window], check=True,
            capture_output=True, text=True).stdout.split())
        buttons = []
        deadline = time.monotonic() + 20
        while len(buttons) < 2 and time.monotonic() < deadline:
            buttons = blue_buttons(screen_picture(self.work), int(place["X"]), int(place["Y"]),
                                   int(place["WIDTH"]), int(place["HEIGHT"]))
        if len(buttons) < 2:
            screen_picture(self.work).save("/tmp/glimmerbox-continuous-no-buttons.png")
            raise RuntimeError(f"no start button and continuous toggle on the window at {place}: "
                               "see /tmp/glimmerbox-continuous-no-buttons.png")
        time.sleep(1)
        self.idle = rss_kib(self.pid)
        for x, y in (buttons[1], buttons[0]):  # the continuous toggle, then Start
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
        # Away from the window, so that no tooltip comes and goes during the run.
        subprocess.run(["xdotool", "mousemove", str(self.screen.width - 1), "0"], check=True)
        self.files.wait_for_more(0)
        if self.minimized:
            subprocess.run(["xdotool", "windowminimize", "--sync", self.program.window],
                           check=True)

    def mark(self):
        """Half a second after a capture: the captures so far and the processor time."""
        self.files.wait_for_more(self.files.count())
        time.sleep(0.5)
        return self.files.count(), cpu_seconds(self.pid), sound_thread_seconds(self.pid)

    def begin(self):
        self.first_files, self.cpu_start, self.sound_start = self.mark()
        self.first = rss_kib(self.pid)
        self.samples, self.segments = [self.first], {shm_segments(self.pid)}

    def sample(self):
        self.samples.append(rss_kib(self.pid))
        self.segments.add(shm_segments(self.pid))
        self.files.count()

    def end(self):
        last_files, cpu_end, sound_end = self.mark()
        self.sample()
        self.captures = last_files - self.first_files
        self.cpu_ms = 1000 * (cpu_end - self.cpu_start) / self.captures
        self.sound_ms = 1000 * (sound_end - self.sound_start) / self.captures

    def close(self):
        """As a user closes the window: the settings saved, then the process gone."""
        try:
            for _ in range(3):  # a key may go astray while another window takes the focus
                self.program.activate()
                before = time.time_ns()
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)
                try:
                    code = self.program.process.wait(timeout=5)
                    break
                except subprocess.TimeoutExpired:
                    pass
            else:
                raise RuntimeError("the program did not end")
            gone = time.time_ns()
            saved = os.stat(self.ini).st_mtime_ns
            if code != 0:
                raise RuntimeError(f"the program ended with {code}")
            self.save_ms, self.gone_ms = (saved - before) / 1e6, (gone - saved) / 1e6
        finally:
            self.program.close()
            shutil.rmtree(self.work, ignore_errors=True)


class RootShifter:
    """Moves the root picture by a pixel every second, to and fro, while it runs: a screen that
    changes, and still takes as long to encode as the picture itself."""

    def __init__(self, screen):
        self.screen = screen
        self.pictures = [screen.photo]
        with Image.open(screen.photo) as photo:
            shifted = os.path.join(screen.folder, "shifted.bmp")
            ImageChops.offset(photo, 1, 0).save(shifted)
        self.pictures.append(shifted)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.shift)

    def shift(self):
        turn = 1
        while not self.stop.wait(1):
            subprocess.run(["feh", "--no-fehbg", "--bg-tile", self.pictures[turn]],
                           env=self.screen.env(), check=True)
            turn = 1 - turn

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        subprocess.run(["feh", "--no-fehbg", "--bg-tile", self.screen.photo],
                       env=self.screen.env(), check=True)


def run_side_by_side(glimmerbox, capture_bench, screen, programs, floor, seconds):
    """The programs' continuous runs side by side, with the floor's run beside them; each
    program is (sound server or None, kind, minimized). Returns the runs and the floor's ms a
    capture."""
    runs = []
    try:
        # One after the other: a new window may cover the one before, which runs on regardless.
        for sound, kind, minimized in programs:
            runs.append(ProgramRun(glimmerbox, screen, sound, kind, minimized))
            runs[-1].start()
        for run in runs:
            run.begin()
        floor_work = tempfile.mkdtemp(prefix="glimmerbox-floor-", dir="/dev/shm")
        try:
            floor_process = subprocess.Popen(
                [capture_bench, "--floor", floor, floor_work, str(seconds)], env=screen.env(),
                stdout=subprocess.PIPE, text=True)
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                for run in runs:
                    run.sample()
                time.sleep(1)
            for run in runs:
                run.end()
            out, _ = floor_process.communicate(timeout=seconds + 60)
            if floor_process.returncode != 0:
                raise RuntimeError("the floor failed")
        finally:
            shutil.rmtree(floor_work, ignore_errors=True)
    finally:
        for run in reversed(runs):  # the window on top first, the one it covers then has the focus
            run.close()
    return runs, float(out.split()[1])


def main(args):
    parser = argparse.ArgumentParser()
    parser.add_argument("glimmerbox")
    parser.add_argument("capture_bench", help="draws the root picture, runs the floor")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    options = parser.parse_args(args)

    missed = []
    rows = []
    for size in options.sizes.split(","):
        width, height = (int(n) for n in size.split("x"))
        with VirtualScreen(width, height, options.capture_bench, window_manager=True) as screen, \
                SoundServer() as sound:
            os.environ.update(screen.env())  # for the driving tools
            runs, floors = {}, {}
            for name, server, kind in (("jpeg", sound, "jpeg"), ("jpeg silent", None, "jpeg"),
                                       ("bmp", sound, "bmp")):
                with RootShifter(screen):
                    (runs[name],), floors[name] = run_side_by_side(
                        options.glimmerbox, options.capture_bench, screen,
                        [(server, kind, False)], kind, options.seconds)
            (runs["jpeg still"],), floors["jpeg still"] = run_side_by_side(
                options.glimmerbox, options.capture_bench, screen, [(sound, "jpeg", True)],
                "jpeg", options.seconds)
        jpeg, silent = runs["jpeg"], runs["jpeg silent"]
        picture = width * height * 4 // 1024
        for name in ("jpeg", "bmp"):
            run = runs[name]
            ratio = run.cpu_ms / floors[name]
            if ratio > RATIO_TARGET:
                missed.append(f"{size} {name}")
            rows.append(f"{size} {name.upper():4} with the sound server: {run.cpu_ms:6.2f} ms a "
                        f"capture, floor {floors[name]:6.2f} ms, {ratio:4.2f} x (target <= "
                        f"{RATIO_TARGET}); {run.captures} captures")
        still = runs["jpeg still"]
        ratio = still.cpu_ms / floors["jpeg still"]
        if ratio > STILL_TARGET:
            missed.append(f"{size} still")
        rows.append(f"{size} JPEG of a still screen: {still.cpu_ms:6.2f} ms a capture, floor "
                    f"{floors['jpeg still']:6.2f} ms, {ratio:4.2f} x (target <= {STILL_TARGET}); "
                    f"{still.captures} captures")
        # The two runs one after the other, each beside its floor: the silent run's time is taken
        # at the load of the other's, as the floors' ratio tells it.
        shutter = jpeg.cpu_ms - silent.cpu_ms * floors["jpeg"] / floors["jpeg silent"]
        if shutter >= SHUTTER_TARGET_MS:
            missed.append(f"{size} shutter")
        rows.append(f"{size} JPEG without a sound server: {silent.cpu_ms:6.2f} ms a "
                    f"capture, floor {floors['jpeg silent']:6.2f} ms; the shutter {shutter:+.2f} ms a capture (target < "
                    f"{SHUTTER_TARGET_MS}); the sound thread {jpeg.sound_ms:.3f} ms a capture "
                    f"with the server, {silent.sound_ms:.3f} without")
        for name, run in runs.items():
            samples = run.samples
            growth = max(samples) - run.first
            beyond = max(samples) - run.idle
            allowed = picture + LIBRARY_KIB
            if growth > RSS_SLACK_KIB or beyond > allowed:
                missed.append(f"{size} {name} memory")
            rows.append(
                f"{size} {name:11} RSS idle {run.idle / 1024:6.1f} MiB, after the first "
                f"capture {run.first / 1024:6.1f}, highest {max(samples) / 1024:6.1f}, at the end "
                f"{samples[-1] / 1024:6.1f}: {growth:+d} KiB after the first capture (slack "
                f"{RSS_SLACK_KIB}), {beyond / 1024:+.1f} MiB beyond idle (the segment "
                f"{picture / 1024:.1f} MiB + {LIBRARY_KIB // 1024} MiB); segments mapped "
                f"{'/'.join(map(str, sorted(run.segments)))}")
        for name, run in runs.items():
            rows.append(f"{size} {name:11} closed: settings saved {run.save_ms:5.1f} ms after "
                        f"the key, the process gone {run.gone_ms:5.1f} ms after the save")
        print("\n".join(rows[-12:]), flush=True)

    print(f"\ncontinuous capture every 1 s, {options.seconds} s a run, on {os.cpu_count()} "
          f"processors")
    print("\n".join(rows))
    if missed:
        print("MISSED: " + ", ".join(missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
