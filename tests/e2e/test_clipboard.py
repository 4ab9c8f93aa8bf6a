"""Pictures copied by another program while the program runs with the clipboard as its source."""

import os
import signal
import subprocess
import sys
import time
import unittest

from PIL import Image

from glimmerbox_session import Glimmerbox, scratch_folder

EXECUTABLE = None


def copy_to_clipboard(path, kind):
    """xclip holds the file on the clipboard until it is ended or another program takes it."""
    return subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", kind, "-i", path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for_files(folder, count, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        if len(names) >= count:
            return names
        time.sleep(0.1)
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class Clipboard(unittest.TestCase):
    def test_each_copied_picture_is_saved_and_the_counter_kept(self):
        with scratch_folder() as folder:
            shots = os.path.join(folder, "shots")
            with open(os.path.join(folder, "Glimmerbox.ini"), "wb") as f:
                f.write(("[TabPage2]\r\nStillCapTarget=3\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
                         f"SeqStillFileDir={shots}\r\nSeqStillFilePrefix=clip\r\n"
                         "SeqStillFileCount=41\r\nSeqStillFileType=1\r\nJpegQuality=100\r\n")
                        .encode())
            pictures = []
            for shade in (40, 200):
                picture = Image.new("RGB", (67, 23), (shade, 255 - shade, 90))
                path = os.path.join(folder, f"copied{shade}.png")
                picture.save(path)
                pictures.append((picture, path))
            # There before the program starts: not a new picture.
            owners = [copy_to_clipboard(pictures[0][1], "image/png")]
            program = Glimmerbox(EXECUTABLE, folder)
            try:
                time.sleep(1.0)  # past the half second in which changes are let pass
                self.assertEqual(wait_for_files(shots, 1, timeout=1), [])
                owners.append(copy_to_clipboard(pictures[1][1], "image/png"))
                names = wait_for_files(shots, 1)
                self.assertEqual(names, ["clip000041.jpg"])
                time.sleep(0.5)
                self.assertEqual(len(os.listdir(shots)), 1, "saved more than once")
                program.process.send_signal(signal.SIGTERM)
                self.assertEqual(program.wait_for_exit(), 0)
            finally:
                program.close()
                for owner in owners:
                    owner.kill()
                    owner.wait()

            with Image.open(os.path.join(shots, "clip000041.jpg")) as shot:
                self.assertEqual(shot.size, (67, 23))
                # A flat colour survives JPEG at quality 100 within a step or two.
                for x, y in ((0, 0), (33, 11), (66, 22)):
                    for got, want in zip(shot.convert("RGB").getpixel((x, y)),
                                         pictures[1][0].getpixel((x, y))):
                        self.assertLessEqual(abs(got - want), 3, (x, y))
            with open(os.path.join(folder, "Glimmerbox.ini"), "rb") as f:
                self.assertIn(b"SeqStillFileCount=42\r\n", f.read())


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
