"""A capture as a user takes one: Start clicked with the mouse, the file read by Pillow."""

import os
import subprocess
import sys
import unittest

from PIL import Image

from glimmerbox_session import Glimmerbox, find_pattern, pattern_picture, scratch_folder

EXECUTABLE = None

class Capture(unittest.TestCase):
    def test_start_writes_the_screen_and_the_counter_is_kept(self):
        with scratch_folder() as folder:
            shots = os.path.join(folder, "shots")
            # A picture of known pixels on the screen, shown by a program that is not ours.
            pattern = pattern_picture()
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
                written = os.path.join(shots, "e2e000007.bmp")
                self.assertTrue(program.take_picture(folder, written), "no file was written")
                self.assertEqual(program.close_with_escape(), 0)
            finally:
                program.close()

            with Image.open(written) as shot:
                self.assertIsNotNone(find_pattern(shot.convert("RGB"), pattern),
                                     "the pattern is not in the picture")
            with open(os.path.join(folder, "Glimmerbox.ini"), "rb") as f:
                self.assertIn(b"SeqStillFileCount=8\r\n", f.read())


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
