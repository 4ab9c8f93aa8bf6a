"""Starts the real program on the X server of $DISPLAY and drives it as a user would."""

import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_copy import copy_program  # noqa: E402


# The start button's picture is a camera of this blue; it is the leftmost thing of that colour
# in the lower part of the window.
CAMERA_BLUE = (70, 110, 180)


def screen_picture(folder):
    """The whole screen as the X server holds it, taken by a program that is not ours."""
    path = os.path.join(folder, "screen.png")
    subprocess.run(["/usr/bin/import", "-window", "root", path], check=True, timeout=20)
    return Image.open(path).convert("RGB")


def find_start_button(picture, left, top, width, height):
    for x in range(left, left + width):
        for y in range(top + height // 2, top + height):
            if picture.getpixel((x, y)) == CAMERA_BLUE:
                return x, y
    return None


def pattern_picture():
    """A picture whose every pixel differs from its neighbours, for a program not ours to show."""
    pattern = Image.new("RGB", (97, 61))
    for y in range(61):
        for x in range(97):
            pattern.putpixel((x, y), (x * 2, y * 4, (x + y) % 256))
    return pattern


def find_pattern(shot, pattern):
    """Where the whole of `pattern` stands in `shot`, pixel for pixel, or None."""
    width, height = pattern.size
    first, last = pattern.getpixel((0, 0)), pattern.getpixel((width - 1, height - 1))
    for y in range(shot.height - height + 1):
        for x in range(shot.width - width + 1):
            if shot.getpixel((x, y))[:3] == first and \
                    shot.getpixel((x + width - 1, y + height - 1))[:3] == last:
                if all(shot.getpixel((x + i, y + j))[:3] == pattern.getpixel((i, j))
                       for j in range(height) for i in range(width)):
                    return x, y
    return None


def wait_for_file(path, timeout=20):
    """Whether `path` exists within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.1)
    return os.path.exists(path)


def xdotool(*args, timeout=10):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


class Glimmerbox:
    """One run of the program from a copy of the executable in a folder of its own."""

    def __init__(self, executable, folder, env=None, user=None, preexec=None):
        self.folder = folder
        self.exe = os.path.join(folder, "glimmerbox")
        if not os.path.exists(self.exe):
            copy_program(executable, self.exe)
        command = [self.exe]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
        # What the program writes goes to a file, to be read at any moment: a pipe that nobody
        # reads would hold the program up once it is full.
        self.output = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, env={**os.environ, **(env or {})},
                                        stdout=self.output, stderr=subprocess.STDOUT,
                                        preexec_fn=preexec)
        self.window = self._find_window()

    def _find_window(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                    str(self.process.pid), "--name", "^Glimmerbox$"],
                                   capture_output=True, text=True)
            # The search also matches the capture frame by another of its names: take the
            # window whose title is the program's.
            for window in found.stdout.split():
                name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                      text=True).stdout.strip()
                if name == "Glimmerbox":
                    return window
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended at start-up ({self.process.returncode}):\n"
                                     + self._output())
            time.sleep(0.05)
        raise AssertionError("no window appeared")

    def _output(self):
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def failures_told(self):
        """The lines in which the program has told the causes of its failures so far."""
        return [line for line in self._output().splitlines() if line.startswith("glimmerbox: ")]

    def activate(self):
        """Waits until the window manager has given the window the focus, asking it to."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
            if active.stdout.strip() == self.window:
                return
            subprocess.run(["xdotool", "windowactivate", self.window], capture_output=True)
            time.sleep(0.2)
        active = subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                                capture_output=True, text=True).stdout.strip()
        raise AssertionError(f"the window never got the focus; {active or 'none'} has it")

    def start_button(self, folder):
        """Where the start button is on the screen, once the window has painted itself."""
        self.activate()
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                                  check=True, capture_output=True, text=True).stdout
        place = {k: int(v) for k, v in (line.split("=") for line in geometry.split())}
        deadline = time.monotonic() + 20
        while True:
            button = find_start_button(screen_picture(folder), place["X"], place["Y"],
                                       place["WIDTH"], place["HEIGHT"])
            if button or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if button is None:
            raise AssertionError("no start button on the window")
        return button

    def click_start(self, folder):
        x, y = self.start_button(folder)
        xdotool("mousemove", str(x), str(y), "click", "1")

    def take_picture(self, folder, written):
        """Clicks the start button; whether the picture `written` then appears."""
        self.click_start(folder)
        return wait_for_file(written)

    def click_continuous_and_start(self, folder):
        """Ticks the continuous toggle, the next button that shows the camera's blue beyond the
        16 pixels of Start's picture, then clicks Start: a capture every N seconds from then on."""
        x, y = self.start_button(folder)
        picture = screen_picture(folder)
        toggle = next((tx, ty) for tx in range(x + 16, x + 200) for ty in range(y - 8, y + 8)
                      if picture.getpixel((tx, ty)) == CAMERA_BLUE)
        for point in (toggle, (x, y)):
            xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")

    def press(self, keys):
        """Keys typed on the keyboard while the window has the focus."""
        self.activate()
        xdotool("key", "--clearmodifiers", keys)

    def close_with_escape(self):
        """Once the picture just written is whole, closes the window as a user does; the exit
        status."""
        time.sleep(0.5)
        self.press("Escape")
        return self.wait_for_exit()

    def wait_for_exit(self, timeout=15):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the program did not end")
        return self.process.returncode

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()


def scratch_folder():
    return tempfile.TemporaryDirectory(prefix="glimmerbox-e2e-")
