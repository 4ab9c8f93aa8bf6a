"""A capture as a user takes one: Start clicked with the mouse, the file read by Pillow."""

import os
import subprocess
import sys
import time
import unittest

from PIL import Image

from glimmerbox_session import Glimmerbox, scratch_folder

EXECUTABLE = None

class Capture(unittest.TestCase):
    def test_start_writes_the_screen_and_the_counter_is_kept(self):
        with scratch_folder() as folder:
            shots = os.path.join(folder, "shots")
            # A picture of known pixels on the screen, shown by a program that is not ours.
            pattern = Image.new("RGB", (97, 61))
            for y in range(61):
                for x in range(97):
                    pattern.putpixel((x, y), (x * 2, y * 4, (x + y) % 256))
            pattern_path = os.path.join(folder, "pattern.png")
            pattern.save(pattern_path)
            viewer = subprocess.Popen(["/usr/bin/display", "-geometry", "+40+40", "-title",
                                       "pattern", pattern_path])
            self.addCleanup(viewer.kill)
            with open(os.path.join(folder, "Glimmerbox.ini"), "wb") as f:
                f.write(("[TabPage2]\r\nStillCapTarget=1\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
                         f"SeqStillFileDir={shots}\r\nSeqStillFilePrefix=e2e\r\n"
                         "SeqStillFileCount=7\r\nSeqStillFileType=0\r\n").encode())
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^pattern"],
                           check=True, capture_output=True, timeout=20)
            program = Glimmerbox(EXECUTABLE, folder)
            try:
                program.click_start(folder)
                written = os.path.join(shots, "e2e000007.bmp")
                deadline = time.monotonic() + 20
                while not os.path.exists(written) and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertTrue(os.path.exists(written), "no file was written")
                time.sleep(0.5)
                program.press("Escape")
                self.assertEqual(program.wait_for_exit(), 0)
            finally:
                program.close()

            with Image.open(written) as shot:
                found = None
                # Where the viewer's window manager put the picture: find its first row.
                first = pattern.getpixel((1, 1))
                for y in range(shot.height - 61):
                    for x in range(shot.width - 97):
                        if shot.getpixel((x + 1, y + 1))[:3] == first and \
                                shot.getpixel((x + 96, y + 60))[:3] == pattern.getpixel((96, 60)):
                            found = (x, y)
                            break
                    if found:
                        break
                self.assertIsNotNone(found, "the pattern is not in the picture")
                for y in range(61):
                    for x in range(97):
                        self.assertEqual(shot.getpixel((found[0] + x, found[1] + y))[:3],
                                         pattern.getpixel((x, y)), (x, y))
            with open(os.path.join(folder, "Glimmerbox.ini"), "rb") as f:
                self.assertIn(b"SeqStillFileCount=8\r\n", f.read())


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
