"""Two monitors side by side: the windows open on one, the frame is dragged across the seam and
captures exactly what lies under its hole there, and the desktop source takes both monitors."""

import os
import subprocess
import sys
import time
import unittest

from PIL import Image

from desktop_user import (Program, enable_accessibility, geometry, outer_geometry, pattern, run,
                          scratch_folder, screen_picture, show_picture, wait_for_file,
                          wait_until, xdotool)
from test_frame import BAND, BORDER, CAPTION, drag, find_picture

EXECUTABLE = None
MONITOR = (1920, 1080)


def within(rect, left, right):
    return left <= rect[0] and rect[0] + rect[2] <= right


class TwoMonitors(unittest.TestCase):
    def setUp(self):
        self.scratch = scratch_folder()
        self.folder = self.scratch.name
        self.addCleanup(self.scratch.cleanup)
        # The seam runs through a picture of another program's.
        self.picture = pattern(1000, 400, seed=3)
        viewer = show_picture(self.picture, self.folder, MONITOR[0] - 400, 500)
        self.addCleanup(viewer.kill)
        xdotool("mousemove", str(MONITOR[0] // 2), str(MONITOR[1] // 2))
        self.program = Program(EXECUTABLE, self.folder)
        self.addCleanup(self.program.close)
        self.frame = self.program.frame()

    def capture(self, name):
        shot = os.path.join(self.folder, name)
        self.program.type_into(self.program.find("text", window="Glimmerbox"), shot)
        self.program.click_button("キャプチャ開始")
        wait_for_file(shot)
        with Image.open(shot) as taken:
            return taken.convert("RGB")

    def test_the_frame_crosses_the_seam_and_captures_there(self):
        frame, window = outer_geometry(self.frame), outer_geometry(self.program.window)
        self.assertTrue(within(frame, 0, MONITOR[0]) and within(window, 0, MONITOR[0]),
                        f"not on the first monitor: frame {frame}, main window {window}")
        origin = find_picture(screen_picture(self.folder), self.picture)
        # Straddling the seam, then wholly on the second monitor.
        for place, hole_left in (("straddling", MONITOR[0] - 100), ("beyond", MONITOR[0] + 60)):
            with self.subTest(place):
                x, y, w, h = geometry(self.frame)
                hole = (x + BORDER, y + BORDER + CAPTION)
                target = (hole_left, origin[1] + 30)
                drag((x + 40, y + BORDER + CAPTION // 2),
                     (target[0] - hole[0], target[1] - hole[1]), steps=12)
                moved = (x + target[0] - hole[0], y + target[1] - hole[1], w, h)
                wait_until(lambda: geometry(self.frame) == moved,
                           f"the frame at {moved}, not {geometry(self.frame)}", timeout=5)
                taken = self.capture(f"{place}.bmp")
                self.assertEqual(taken.size, (w - 2 * BORDER, h - 2 * BORDER - CAPTION - BAND))
                # The picture's pixels from where the hole's corner lies on it.
                left, top = target[0] - origin[0], target[1] - origin[1]
                expected = self.picture.crop((left, top, left + taken.width, top + taken.height))
                self.assertEqual(taken.tobytes(), expected.tobytes())

    def test_the_desktop_source_takes_both_monitors(self):
        program = self.program
        program.activate()
        program.click_tab("入力")
        program.click(program.find("combo box"))
        time.sleep(0.5)  # the list opens
        xdotool("key", "Down", "Return")
        wait_until(lambda: not program.windows("Display Capture Window"), "the frame to go")
        program.click_tab("メイン")
        taken = self.capture("desktop.bmp")
        self.assertEqual(taken.size, (2 * MONITOR[0], MONITOR[1]))
        origin = find_picture(taken, self.picture)
        self.assertEqual(origin, find_picture(screen_picture(self.folder), self.picture))
        self.assertEqual(taken.crop((origin[0], origin[1], origin[0] + 1000, origin[1] + 400))
                         .tobytes(), self.picture.tobytes())


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    # Two monitors on the one screen, as RandR gives them; the window manager learns of them.
    run("xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "screen")
    run("xrandr", "--setmonitor", "right", "1920/508x1080/286+1920+0", "none")
    subprocess.run(["openbox", "--reconfigure"], capture_output=True)
    time.sleep(0.5)
    enable_accessibility()
    unittest.main(verbosity=2)
