"""The capture frame as a user has it while the main window is open: where it opens, dragged by its
caption, borders, corners and grip, nudged from the Input tab, clicked through, and captured."""

import os
import sys
import time
import unittest

import pyatspi
from PIL import Image

from desktop_user import (FRAME_TITLE, Program, ask_to_close, descendants, enable_accessibility,
                          geometry, net_wm_state, outer_geometry, overlap, pattern, run,
                          scratch_folder, screen_picture, show_picture, showing, wait_for_file,
                          wait_until, xdotool)

EXECUTABLE = None
# The frame's own metrics: border, caption, and the band under the hole.
BORDER, CAPTION, BAND = 4, 18, 22
# What each nudge button of the Input page does to the frame: (x, y, width, height).
NUDGES = {("position", "↑"): (0, -1, 0, 0), ("position", "↓"): (0, 1, 0, 0),
          ("position", "←"): (-1, 0, 0, 0), ("position", "→"): (1, 0, 0, 0),
          ("size", "↑"): (0, 0, 0, -1), ("size", "↓"): (0, 0, 0, 1),
          ("size", "←"): (0, 0, -1, 0), ("size", "→"): (0, 0, 1, 0)}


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

    def label_size(self):
        width, height = self.program.frame_label().name.split("x")
        return int(width), int(height)

    def test_each_press_of_a_nudge_button_is_one_screen_pixel_however_quick(self):
        # At any scale the desktop runs at: the first hole is 320 x 240 of its own pixels, and each
        # press changes the window by one screen pixel and the label by one.
        scale = float(os.environ.get("QT_SCALE_FACTOR", "1"))
        first = (round(320 * scale), round(240 * scale))
        wait_until(lambda: self.label_size() == first,
                   f"the label at {first}, not {self.label_size()}", timeout=5)
        self.program.activate()
        self.program.click_tab("入力")
        self.program.find("label", "位置")
        buttons = [b for b in self.all_buttons() if b.name in ("↑", "↓", "←", "→")]
        self.assertEqual(len(buttons), 8)
        for group, button in zip(["position"] * 4 + ["size"] * 4, buttons):
            ex, ey, ew, eh = NUDGES[(group, button.name)]
            # One press, then ten with no wait between them.
            for presses in (1, 10):
                with self.subTest(group=group, button=button.name, presses=presses):
                    x, y, w, h = geometry(self.frame)
                    width, height = self.label_size()
                    cx, cy = self.program.centre(button)
                    xdotool("mousemove", str(cx), str(cy), *["mousedown", "1", "mouseup", "1"] * presses)
                    n = presses
                    self.settled(self.frame, (x + n * ex, y + n * ey, w + n * ew, h + n * eh))
                    wait_until(lambda: self.label_size() == (width + n * ew, height + n * eh),
                               f"the label at {width + n * ew}x{height + n * eh}, not "
                               f"{self.label_size()}", timeout=5)

    def test_a_click_on_the_caption_leaves_it_where_it_is(self):
        x, y, w, h = before = geometry(self.frame)
        for _ in range(5):
            with self.subTest(click=_):
                # A press and a release at once, then the pointer goes its way with no button down.
                xdotool("mousemove", str(x + w // 2), str(y + BORDER + CAPTION // 2),
                        "mousedown", "1", "mouseup", "1")
                time.sleep(0.3)
                for step in range(1, 6):
                    xdotool("mousemove", str(x + w // 2 + 20 * step), str(y + 300 + 10 * step),
                            "sleep", "0.05")
                time.sleep(0.3)
                now = geometry(self.frame)
                # A click elsewhere ends what a window manager may have started.
                xdotool("click", "1")
                self.assertEqual(now, before)

    def test_a_frame_lower_than_its_band_still_shows_its_label(self):
        x, y, w, h = geometry(self.frame)
        # The bottom border dragged up past the smallest height the frame allows.
        drag((x + w // 2, y + h - 2), (0, -h))
        self.settled(self.frame, (x, y, w, 2 * BORDER + CAPTION))
        label = self.program.frame_label()
        self.assertEqual(label.name, f"{w - 2 * BORDER}x{-CAPTION - BORDER}")
        # On view within the frame, and drawn: not one colour throughout.
        box = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertTrue(x <= box.x and box.x + box.width <= x + w and
                        y <= box.y and box.y + box.height <= y + 2 * BORDER + CAPTION,
                        f"the label at {box.x},{box.y} {box.width}x{box.height} is not on the frame")
        shown = screen_picture(self.folder).crop((box.x, box.y, box.x + box.width,
                                                  box.y + box.height))
        self.assertGreater(len(set(shown.getdata())), 2)

    def test_the_desktop_neither_lists_nor_closes_it(self):
        self.assertLessEqual({"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
                             net_wm_state(self.frame))
        ask_to_close(self.frame)
        time.sleep(1)  # the window manager hands the request on to the frame
        self.assertEqual(self.program.windows(FRAME_TITLE), [self.frame])
        # And the capture still takes the hole.
        x, y, w, h = geometry(self.frame)
        shot = os.path.join(self.folder, "after-close.bmp")
        self.program.type_into(self.program.find("text", window="Glimmerbox"), shot)
        self.program.click_button("キャプチャ開始")
        wait_for_file(shot)
        with Image.open(shot) as taken:
            self.assertEqual(taken.size, (w - 2 * BORDER, h - 2 * BORDER - CAPTION - BAND))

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
