"""Each way of closing the program saves what the user set, and the process ends right after."""

import os
import signal
import sys
import time
import unittest

from desktop_user import (Program, enable_accessibility, outer_geometry, read_ini,
                          scratch_folder, wait_for_file, xdotool)

EXECUTABLE = None
END_WITHIN = float(os.environ.get("GLIMMERBOX_END_WITHIN", "0.3"))


def close_box(program):
    """The window manager's close button: the rightmost of the caption's buttons."""
    x, y, w, h = outer_geometry(program.window)
    xdotool("mousemove", str(x + w - 12), str(y + 11), "click", "1")


def key_on_the_tabs(key):
    def press(program):
        program.click(program.find("page tab", "メイン"))
        program.press(key)
    return press


WAYS = [
    ("the close box", close_box),
    ("Escape", key_on_the_tabs("Escape")),
    ("Enter on the tab control", key_on_the_tabs("Return")),
    ("SIGTERM", lambda program: program.process.send_signal(signal.SIGTERM)),
    ("SIGINT", lambda program: program.process.send_signal(signal.SIGINT)),
]


class Closing(unittest.TestCase):
    def test_each_way_saves_and_ends_at_once(self):
        for name, close in WAYS:
            with self.subTest(name), scratch_folder() as folder:
                program = Program(EXECUTABLE, folder)
                try:
                    program.activate()
                    # A capture with its shutter sound, then a setting changed on the Input tab.
                    shot = os.path.join(folder, "shot.bmp")
                    edit = program.find("text", window="Glimmerbox")
                    program.type_into(edit, shot)
                    program.click_button("キャプチャ開始")
                    wait_for_file(shot)
                    program.click_tab("入力")
                    interval = program.find("text", window="Glimmerbox")
                    program.type_into(interval, "7")
                    program.click_tab("メイン")
                    program.find("push button", "キャプチャ開始")
                    time.sleep(0.6)  # the shutter has been heard out

                    close(program)
                    while program.process.poll() is None:
                        time.sleep(0.002)
                    ended = time.time()
                    self.assertEqual(program.process.returncode, 0)
                    saved = os.stat(program.ini).st_mtime_ns / 1e9
                    self.assertLess(ended - saved, END_WITHIN, "the process lingered after the save")
                    settings = read_ini(program.ini)
                    self.assertEqual(settings["TabPage2"]["StillCapInterval"], "7")
                    self.assertEqual(settings["TabPage2"]["StillCapTarget"], "0")
                finally:
                    program.close()


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    enable_accessibility()
    unittest.main(verbosity=2)
