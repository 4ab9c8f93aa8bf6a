"""The capture frame as a user has it while the main window is open: where it opens, dragged by its
caption, borders, corners and grip, nudged from the Input tab, clicked through, and captured."""

import os
import sys
import unittest

from PIL import Image

from desktop_user import (Program, descendants, enable_accessibility, geometry, outer_geometry, overlap,
                          pattern, run, scratch_folder, screen_picture, show_picture,
                          showing, wait_for_file, wait_until, xdotool)

EXECUTABLE = None
# The frame's own metrics: border, caption, and the band under the hole.
BORDER, CAPTION, BAND = 4, 18, 22


def drag(start, delta, steps=6):
    x, y = start
    # A person holds the button a moment before moving: the window manager takes the drag over.
    xdotool("mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.2")
    for step in range(1, steps + 1):
        xdotool("mousemove", str(x + delta[0] * step // steps), str(y + delta[1] * step // steps),
                "sleep", "0.03")
    xdotool("mouseup", "1")


def find_picture(screen, picture):
    """Where picture's top-left corner is on the screen."""
    first = picture.crop((0, 0, 16, 1)).tobytes()
    second = picture.crop((0, 1, 16, 2)).tobytes()
    rows = screen.tobytes()
    stride = screen.width * 3
    at = rows.find(first)
    while at >= 0:
        y, x = divmod(at, stride)
        if x % 3 == 0 and rows[at + stride:at + stride + len(second)] == second:
            return x // 3, y
        at = rows.find(first, at + 1)
    raise AssertionError("the picture is not on the screen")


class Frame(unittest.TestCase):
    def setUp(self):
        self.scratch = scratch_folder()
        self.folder = self.scratch.name
        self.addCleanup(self.scratch.cleanup)
        self.program = Program(EXECUTABLE, self.folder)
        self.addCleanup(self.program.close)
        self.frame = self.program.frame()

    def settled(self, window, expected):
        return wait_until(lambda: geometry(window) == expected and geometry(window),
                          f"the frame at {expected}, not {geometry(window)}", timeout=5)

    def test_opens_apart_from_the_main_window(self):
        self.assertEqual(overlap(outer_geometry(self.frame), outer_geometry(self.program.window)),
                         0, "the frame covers the main window")

    def test_drags_move_and_resize_it_while_the_main_window_is_open(self):
        # Where each drag starts, by the frame's own edges, and what it does to the geometry.
        cases = [
            ("caption", lambda w, h: (w // 2, BORDER + CAPTION // 2), (1, 1, 0, 0)),
            ("left border", lambda w, h: (1, h // 2), (1, 0, -1, 0)),
            ("right border", lambda w, h: (w - 2, h // 2), (0, 0, 1, 0)),
            ("top border", lambda w, h: (w // 2, 1), (0, 1, 0, -1)),
            ("bottom border", lambda w, h: (w // 2, h - 2), (0, 0, 0, 1)),
            ("top-left corner", lambda w, h: (1, 1), (1, 1, -1, -1)),
            ("top-right corner", lambda w, h: (w - 2, 1), (0, 1, 1, -1)),
            ("bottom-left corner", lambda w, h: (1, h - 2), (1, 0, -1, 1)),
            ("bottom-right corner", lambda w, h: (w - 2, h - 2), (0, 0, 1, 1)),
            ("size grip", lambda w, h: (w - BORDER - 8, h - BORDER - 8), (0, 0, 1, 1)),
        ]
        # Away from the main window: the window manager holds edges back where they meet others.
        dx, dy = -30, 20
        for name, where, (mx, my, mw, mh) in cases:
            with self.subTest(name):
                x, y, w, h = geometry(self.frame)
                px, py = where(w, h)
                drag((x + px, y + py), (dx, dy))
                self.settled(self.frame, (x + mx * dx, y + my * dy, w + mw * dx, h + mh * dy))
        # The main window took the focus meanwhile and answers at once.
        self.program.click_tab("入力")
        self.program.find("check box", "マウスカーソルのキャプチャ")

    def test_the_nudge_buttons_move_and_size_it_by_a_pixel(self):
        self.program.activate()
        self.program.click_tab("入力")
        arrows = self.program.find("label", "位置")  # the page is on view
        self.assertIsNotNone(arrows)
        buttons = [b for b in self.all_buttons() if b.name in ("↑", "↓", "←", "→")]
        self.assertEqual(len(buttons), 8)
        # Position first, then size, each in the order up, down, left, right.
        effects = [(0, -1, 0, 0), (0, 1, 0, 0), (-1, 0, 0, 0), (1, 0, 0, 0),
                   (0, 0, 0, -1), (0, 0, 0, 1), (0, 0, -1, 0), (0, 0, 1, 0)]
        by_name = {"↑": 0, "↓": 1, "←": 2, "→": 3}
        for group, start in (("position", 0), ("size", 4)):
            for button in buttons[start:start + 4]:
                with self.subTest(group=group, button=button.name):
                    x, y, w, h = geometry(self.frame)
                    ex, ey, ew, eh = effects[start + by_name[button.name]]
                    self.program.click(button)
                    self.settled(self.frame, (x + ex, y + ey, w + ew, h + eh))

    def all_buttons(self):
        return descendants(self.program.application(),
                           lambda a: a.getRoleName() == "push button" and showing(a))

    def test_the_hole_takes_no_clicks_and_its_pixels_are_captured(self):
        x, y, w, h = geometry(self.frame)
        picture = pattern(200, 150, seed=11)
        viewer = show_picture(picture, self.folder, 40, 60)
        self.addCleanup(viewer.kill)
        view = geometry(run("xdotool", "search", "--onlyvisible", "--name", "^pattern").split()[0])
        # Drag the frame by its caption so that its hole's corner lies on the picture.
        hole = (x + BORDER, y + BORDER + CAPTION)
        target = (view[0] + 25, view[1] + 35)
        drag((x + w // 2, y + BORDER + CAPTION // 2), (target[0] - hole[0], target[1] - hole[1]))
        self.settled(self.frame, (x + target[0] - hole[0], y + target[1] - hole[1], w, h))
        # A point of the hole belongs to the window beneath.
        xdotool("mousemove", str(target[0] + 50), str(target[1] + 50))
        under = dict(line.split("=") for line in
                     xdotool("getmouselocation", "--shell").split())["WINDOW"]
        self.assertNotEqual(under, self.frame)

        shot = os.path.join(self.folder, "hole.bmp")
        self.program.type_into(self.program.find("text", window="Glimmerbox"), shot)
        self.program.click_button("キャプチャ開始")
        wait_for_file(shot)
        screen = screen_picture(self.folder)
        with Image.open(shot) as taken:
            taken = taken.convert("RGB")
            self.assertEqual(taken.size, (w - 2 * BORDER, h - 2 * BORDER - CAPTION - BAND))
            # Exactly the screen under the hole, which shows the picture from (25, 35) on.
            expected = screen.crop((target[0], target[1], target[0] + taken.width,
                                    target[1] + taken.height))
            self.assertEqual(list(taken.getdata()), list(expected.getdata()))
            # And that is the picture's, from where the hole's corner lies on it.
            origin = find_picture(screen, picture)
            self.assertEqual(taken.crop((0, 0, 50, 50)).tobytes(),
                             picture.crop((target[0] - origin[0], target[1] - origin[1],
                                           target[0] - origin[0] + 50,
                                           target[1] - origin[1] + 50)).tobytes())


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    enable_accessibility()
    unittest.main(verbosity=2)
