"""Continuous capture of a screen that stands still, as a user runs it: each file is the very file a
full capture writes, and a single pixel changed inside the frame's hole, in any way another program
changes the screen, is in the next file. With GLIMMERBOX_COMPOSITOR=picom, the same under a
compositing manager."""

import os
import subprocess
import sys
import time
import unittest

from PIL import Image

from desktop_user import (Program, enable_accessibility, geometry, run, scratch_folder, wait_until,
                          xdotool)

EXECUTABLE = None
PAINTER = os.environ.get("GLIMMERBOX_SCREEN_PAINTER")
COMPOSITOR = os.environ.get("GLIMMERBOX_COMPOSITOR")
# The frame's own metrics: border, caption, and the band under the hole.
BORDER, CAPTION, BAND = 4, 18, 22
BACKGROUND = (0x33, 0x66, 0x99)


class Painter:
    """Another program with a window of one colour, which draws in it when told."""

    def __init__(self, x, y, width, height, colour, kind):
        self.process = subprocess.Popen([PAINTER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.id = self.tell(f"window {x} {y} {width} {height} {colour:06x} {kind}")

    def tell(self, line):
        """What the painter answers after ok."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().split()
        if not answer or answer[0] != "ok":
            raise AssertionError(f"the painter did not do: {line}")
        return answer[1] if len(answer) > 1 else None

    def window(self):
        return self.id

    def end(self):
        self.process.kill()
        self.process.wait()


def rgb(colour):
    return (colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff)


class StillScreen(unittest.TestCase):
    def setUp(self):
        if COMPOSITOR:
            compositor = subprocess.Popen([COMPOSITOR, "--backend", "xrender", "--config",
                                           "/dev/null"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (compositor.kill(), compositor.wait()))
            time.sleep(2)  # it takes the screen over
            self.assertIsNone(compositor.poll(), "the compositing manager ended")
        self.scratch = scratch_folder()
        self.folder = self.scratch.name
        self.addCleanup(self.scratch.cleanup)
        self.shots = os.path.join(self.folder, "shots")

    def start(self, cursor=0):
        ini = ("[TabPage2]\nStillCapTarget=0\nStillCapInterval=1\n"
               f"CheckCursorCap={cursor}\n"
               f"[TabPage3]\nCheckSeqStillFile=1\nSeqStillFileDir={self.shots}\n"
               "SeqStillFilePrefix=s\nSeqStillFileType=0\n")
        self.program = Program(EXECUTABLE, self.folder, ini)
        self.addCleanup(self.program.close)
        x, y, w, h = geometry(self.program.frame())
        self.hole = (x + BORDER, y + BORDER + CAPTION, w - 2 * BORDER,
                     h - 2 * BORDER - CAPTION - BAND)

    def run_continuously(self):
        self.program.activate()
        self.program.click(self.program.find("check box", "連続キャプチャON/OFF"))
        self.program.click_button("キャプチャ開始")

    def path(self, number):
        return os.path.join(self.shots, "s%06d.bmp" % number)

    def written(self):
        """How many files the run has written so far."""
        count = 0
        while os.path.exists(self.path(count)):
            count += 1
        return count

    def file(self, number):
        """The bytes of the run's file of this number, once it is written (each takes its name
        whole)."""
        wait_until(lambda: os.path.exists(self.path(number)), self.path(number), timeout=20)
        with open(self.path(number), "rb") as f:
            return f.read()

    def pixel(self, number, x, y):
        """The colour of the screen point (x, y) in the file of this number."""
        with Image.open(self.path(number)) as picture:
            return picture.convert("RGB").getpixel((x - self.hole[0], y - self.hole[1]))

    def after(self, change):
        """Makes the change, then gives the number of the first file whose capture began after
        it: the one being made meanwhile may hold the screen from before."""
        change()
        return self.written() + 1

    def assert_still(self, number):
        """The next files of a screen that does not change are this file's very bytes."""
        first = self.file(number)
        for later in (number + 1, number + 2):
            self.assertTrue(self.file(later) == first, f"file {later} differs from file {number}")

    def test_one_changed_pixel_is_in_the_next_file_however_it_was_drawn(self):
        self.start()
        hx, hy, hw, hh = self.hole
        # Another program's window over the left half of the hole; the root shows in the rest.
        drawer = Painter(hx, hy, hw // 2, hh, 0x202020, "override")
        self.addCleanup(drawer.end)
        drawer.tell("background %02x%02x%02x" % BACKGROUND)
        self.run_continuously()
        self.assert_still(0)
        self.assertEqual(self.pixel(0, hx + hw - 2, hy + hh - 2), BACKGROUND)

        moved = Painter(hx + hw + 200, hy + hh + 200, 40, 40, 0x00ff00, "managed")
        self.addCleanup(moved.end)
        self.assert_still(self.written() + 1)
        def moved_centre():
            x, y, w, h = geometry(moved.window())
            return x + w // 2, y + h // 2

        # Each: the change, the screen point that it changes, and the colour it gives there.
        cases = [
            ("a pixel drawn by another client",
             lambda: drawer.tell("point 30 40 ff0000"), lambda: (hx + 30, hy + 40), (0xff, 0, 0)),
            ("a window moved over it",
             lambda: xdotool("windowmove", "--sync", moved.window(), str(hx + hw - 80),
                             str(hy + 20)), moved_centre, (0, 0xff, 0)),
            ("an override-redirect window mapped over it",
             lambda: self.addCleanup(Painter(hx + hw - 20, hy + hh - 20, 1, 1, 0xff00ff,
                                             "override").end),
             lambda: (hx + hw - 20, hy + hh - 20), (0xff, 0, 0xff)),
            ("the root's background changed",
             lambda: drawer.tell("background 996633"), lambda: (hx + hw - 3, hy + hh - 3),
             (0x99, 0x66, 0x33)),
        ]
        for name, change, point, colour in cases:
            with self.subTest(name):
                number = self.after(change)
                self.file(number)
                self.assertNotEqual(self.pixel(number - 2, *point()), colour, "before the change")
                self.assertEqual(self.pixel(number, *point()), colour)
                self.assert_still(number)

    def test_a_pointer_move_is_in_the_next_file_where_it_is_drawn(self):
        self.start(cursor=1)
        hx, hy, hw, hh = self.hole
        wallpaper = Painter(0, 0, 1, 1, 0x336699, "override")
        self.addCleanup(wallpaper.end)
        wallpaper.tell("background %02x%02x%02x" % BACKGROUND)
        xdotool("mousemove", str(hx + 20), str(hy + 20))
        self.run_continuously()
        # The Start button took the pointer: back into the hole, and still there.
        number = self.after(lambda: xdotool("mousemove", str(hx + 20), str(hy + 20)))
        self.assert_still(number)
        self.assertNotEqual(self.pixel(number, hx + 21, hy + 24), BACKGROUND, "the arrow")
        self.assertEqual(self.pixel(number, hx + 61, hy + 64), BACKGROUND)
        number = self.after(lambda: xdotool("mousemove", str(hx + 60), str(hy + 60)))
        self.file(number)
        self.assertEqual(self.pixel(number, hx + 21, hy + 24), BACKGROUND, "the arrow has gone")
        self.assertNotEqual(self.pixel(number, hx + 61, hy + 64), BACKGROUND, "the arrow")
        self.assert_still(number)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    enable_accessibility()
    unittest.main(verbosity=2)
