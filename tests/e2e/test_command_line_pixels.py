"""The command line's capture against the window's: the same screen, taken by the window's Start
button and then by `glimmerbox --capture desktop`, gives a BMP of the same bytes and a JPEG that
decodes to the same pixels, everywhere but where the window itself shows (its preview shows the
picture it has just taken). The command line's JPEG is compressed in bands side by side, one
restart marker between each two, where the machine has more than one processor."""

import os
import subprocess
import sys
import unittest

from PIL import Image, ImageDraw

from glimmerbox_session import Glimmerbox, pattern_picture, scratch_folder

EXECUTABLE = None
DJPEG = "/usr/bin/djpeg"
# Around the window: its frame, and a JPEG's blocks of 16 pixels with the neighbours that the
# decoder's chroma smoothing reads.
MARGIN = 48


def window_box(window):
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], check=True,
                              capture_output=True, text=True).stdout
    place = {k: int(v) for k, v in (line.split("=") for line in geometry.split())}
    return (place["X"] - MARGIN, place["Y"] - MARGIN, place["X"] + place["WIDTH"] + MARGIN,
            place["Y"] + place["HEIGHT"] + MARGIN)


def without(picture, box):
    """The picture with box painted black."""
    picture = picture.convert("RGB")
    ImageDraw.Draw(picture).rectangle(box, fill=(0, 0, 0))
    return picture


def djpeg(path, folder):
    out = os.path.join(folder, os.path.basename(path) + ".ppm")
    subprocess.run([DJPEG, "-pnm", "-outfile", out, path], check=True)
    return Image.open(out)


def restart_markers(path):
    data = open(path, "rb").read()
    scan = data.index(b"\xff\xda")
    return sum(1 for i in range(scan, len(data) - 1)
               if data[i] == 0xFF and 0xD0 <= data[i + 1] <= 0xD7)


class CommandLineAgainstWindow(unittest.TestCase):
    def capture_both(self, folder, file_type, extension):
        """The window's sequential picture of the desktop, then the command line's of the same
        screen while the window still shows; their paths and the window's box."""
        shots = os.path.join(folder, "shots")
        with open(os.path.join(folder, "Glimmerbox.ini"), "wb") as f:
            f.write(("[TabPage2]\r\nStillCapTarget=1\r\nCheckCursorCap=0\r\n[TabPage3]\r\n"
                     f"CheckSeqStillFile=1\r\nSeqStillFileDir={shots}\r\n"
                     f"SeqStillFilePrefix=w\r\nSeqStillFileCount=0\r\n"
                     f"SeqStillFileType={file_type}\r\nJpegQuality=75\r\n").encode())
        program = Glimmerbox(EXECUTABLE, folder)
        try:
            windows = os.path.join(shots, f"w000000.{extension}")
            self.assertTrue(program.take_picture(folder, windows), "the window wrote nothing")
            box = window_box(program.window)
            ours = os.path.join(folder, f"command-line.{extension}")
            done = subprocess.run([program.exe, "--capture", "desktop", "--output", ours],
                                  capture_output=True, text=True, timeout=20)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout.strip(), ours)
            self.assertEqual(program.close_with_escape(), 0)
        finally:
            program.close()
        return windows, ours, box

    def setUp(self):
        # A picture of many colours on the screen, shown by a program that is not ours.
        self.folder = scratch_folder()
        pattern = pattern_picture().resize((388, 244))
        pattern_path = os.path.join(self.folder.name, "pattern.png")
        pattern.save(pattern_path)
        viewer = subprocess.Popen(["/usr/bin/display", "-geometry", "+0+0", "-title", "pattern",
                                   pattern_path])
        self.addCleanup(viewer.kill)
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^pattern"],
                       check=True, capture_output=True, timeout=20)

    def tearDown(self):
        self.folder.cleanup()

    def test_bmp_has_the_windows_bytes(self):
        folder = self.folder.name
        windows, ours, box = self.capture_both(folder, 0, "bmp")
        with open(windows, "rb") as w, open(ours, "rb") as o:
            want, got = w.read(), o.read()
        self.assertEqual(len(got), len(want))
        self.assertEqual(got[:54], want[:54], "the headers differ")
        with Image.open(windows) as w, Image.open(ours) as o:
            self.assertEqual(without(o, box).tobytes(), without(w, box).tobytes())

    def test_jpeg_decodes_to_the_windows_pixels(self):
        folder = self.folder.name
        windows, ours, box = self.capture_both(folder, 1, "jpg")
        self.assertEqual(without(djpeg(ours, folder), box).tobytes(),
                         without(djpeg(windows, folder), box).tobytes())
        with Image.open(ours) as o, Image.open(windows) as w:
            self.assertEqual(o.size, w.size)
            self.assertEqual(without(o, box).tobytes(), without(w, box).tobytes(), "Pillow")
        self.assertEqual(restart_markers(windows), 0)
        if len(os.sched_getaffinity(0)) > 1:
            self.assertGreater(restart_markers(ours), 0, "compressed in one pass")


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
