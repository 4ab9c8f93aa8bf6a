"""A virtual screen for the capture benchmarks: an X server of its own showing a photo-like root
picture, and a sound server of its own whose one output is a null sink.

Both are context managers that end what they started; children get their addresses through
the environment that env() returns.
"""

import os
import shutil
import subprocess
import tempfile
import time
from math import inf, log10

from PIL import Image, ImageChops, ImageStat

FIRST_DISPLAY = 61


def free_display():
    """The first display number from FIRST_DISPLAY up that no X server holds."""
    number = FIRST_DISPLAY
    while os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    return number


def wait_for(check, what, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    raise RuntimeError(f"{what} did not come up")


def psnr(a, b):
    """Peak signal-to-noise ratio of two pictures of one size, in dB over all three channels."""
    rms = ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).rms
    mse = sum(v * v for v in rms) / len(rms)
    return inf if mse == 0 else 10 * log10(255 * 255 / mse)


class VirtualScreen:
    """Xvfb at width x height x 24 with the photo-like picture of capture_bench on its root (with
    picture="desktop" its desktop-like one), and with window_manager a window manager (openbox)
    for a program's windows, as on a desktop.

    -noreset keeps the root picture when the last client leaves; otherwise the server resets and
    every later capture would see the bare root."""

    def __init__(self, width, height, capture_bench, window_manager=False, picture="photo"):
        self.width, self.height = width, height
        self.capture_bench = capture_bench
        self.window_manager = window_manager
        self.manager = None
        self.folder = tempfile.mkdtemp(prefix="glimmerbox-screen-")
        self.picture = picture
        self.photo = os.path.join(self.folder, f"{picture}.bmp")
        self.server = None

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        return env

    def __enter__(self):
        number = free_display()
        self.display = f":{number}"
        self.log = open(os.path.join(self.folder, "xvfb.log"), "w")
        self.server = subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", f"{self.width}x{self.height}x24", "-noreset",
             "-nolisten", "tcp"], stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: subprocess.run(["xdpyinfo", "-display", self.display],
                                        capture_output=True).returncode == 0, "Xvfb")
        subprocess.run([self.capture_bench, f"--write-{self.picture}", str(self.width), str(self.height),
                        self.photo], check=True)
        subprocess.run(["feh", "--no-fehbg", "--bg-tile", self.photo], env=self.env(), check=True)
        if self.window_manager:
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                            stdout=self.log, stderr=subprocess.STDOUT)
            wait_for(lambda: b"window id" in subprocess.run(
                ["xprop", "-display", self.display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                capture_output=True).stdout, "openbox")
        return self

    def __exit__(self, *exc):
        if self.manager:
            self.manager.terminate()
            self.manager.wait()
        if self.server:
            self.server.terminate()
            self.server.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def check_shows_photo(self, picture):
        """Raises unless the picture holds exactly the root picture."""
        with Image.open(self.photo) as photo:
            quality = psnr(photo, picture)
        if quality != inf:
            raise RuntimeError(f"the screen does not show the root picture ({quality:.1f} dB)")


class SoundServer:
    """PulseAudio with a null sink, in a runtime folder and home of its own, fed silence the whole
    time so that the sink never goes idle under its clients."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="glimmerbox-sound-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.processes = []

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        for name in ("PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE"):
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    def __enter__(self):
        env = self.env()
        env["HOME"] = self.folder
        log = open(os.path.join(self.folder, "pulseaudio.log"), "w")
        self.processes.append(subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=bench", "-L", "module-native-protocol-unix"],
            env=env, stdout=log, stderr=subprocess.STDOUT))
        log.close()
        wait_for(lambda: subprocess.run(["pactl", "info"], env=env,
                                        capture_output=True).returncode == 0, "PulseAudio")
        self.processes.append(subprocess.Popen(
            ["pacat", "--playback", "--raw", "--latency-msec=20", "-d", "bench", "/dev/zero"],
            env=env))
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            process.terminate()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
