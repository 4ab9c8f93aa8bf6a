"""The end of the desktop session, brought about by a session manager that speaks the real
protocol to the program: a logout must not lose the settings."""

import contextlib
import os
import queue
import subprocess
import sys
import threading
import unittest

from glimmerbox_session import Glimmerbox, scratch_folder

EXECUTABLE = None
PEER = None


class SessionManager:
    """The session manager the program registers with; it prints what the program answers."""

    def __init__(self):
        self.process = subprocess.Popen([PEER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.address = self.expect("listening ")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect(self, prefix, timeout=15):
        """The rest of the next line the program's doings make the manager print."""
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the session manager heard nothing, waiting for {prefix!r}")
        if not line.startswith(prefix):
            raise AssertionError(f"the session manager said {line!r}, not {prefix!r}")
        return line[len(prefix):]

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def settings_with(shots, target):
    return ("[TabPage2]\r\n"
            f"StillCapTarget={target}\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
            f"SeqStillFileDir={shots}\r\nSeqStillFilePrefix=out\r\nSeqStillFileCount=41\r\n"
            "SeqStillFileType=0\r\n").encode()


def counter_in(path):
    with open(path, "rb") as f:
        for line in f.read().split(b"\r\n"):
            if line.startswith(b"SeqStillFileCount="):
                return int(line.split(b"=")[1])
    return None


class SessionEnd(unittest.TestCase):
    def start(self, cleanups, folder, target):
        """The program in a session, with one picture taken: the counter moved from 41 to 42."""
        shots = os.path.join(folder, "shots")
        with open(os.path.join(folder, "Glimmerbox.ini"), "wb") as f:
            f.write(settings_with(shots, target))
        manager = SessionManager()
        cleanups.callback(manager.close)
        program = Glimmerbox(EXECUTABLE, folder, env={"SESSION_MANAGER": manager.address})
        cleanups.callback(program.close)
        manager.expect("registered ")
        self.take_picture(program, folder, os.path.join(shots, "out000041.bmp"))
        return manager, program

    def take_picture(self, program, folder, written):
        self.assertTrue(program.take_picture(folder, written), "no picture was taken")

    def test_logout_saves_before_the_program_is_told_to_end(self):
        # Either kind of save a logout asks for; with the capture frame on the screen or not.
        for save in ["global", "both"]:
            for target in [0, 1]:
                with self.subTest(save=save, target=target), scratch_folder() as folder, \
                        contextlib.ExitStack() as cleanups:
                    path = os.path.join(folder, "Glimmerbox.ini")
                    manager, program = self.start(cleanups, folder, target)
                    self.assertEqual(counter_in(path), 41)
                    manager.tell(f"save {save}")
                    self.assertEqual(manager.expect("save-done "), "1")
                    # Saved while the program still runs: a session that ends now loses nothing.
                    self.assertIsNone(program.process.poll())
                    self.assertEqual(counter_in(path), 42)
                    manager.tell("die")
                    self.assertEqual(program.wait_for_exit(), 0)
                    self.assertEqual(counter_in(path), 42)

    def test_cancelled_logout_leaves_the_program_working(self):
        with scratch_folder() as folder, contextlib.ExitStack() as cleanups:
            path = os.path.join(folder, "Glimmerbox.ini")
            manager, program = self.start(cleanups, folder, 1)
            manager.tell("save global")
            self.assertEqual(manager.expect("save-done "), "1")
            manager.tell("cancel")
            # The session goes on, and so does the program: another picture, then a close.
            self.take_picture(program, folder, os.path.join(folder, "shots", "out000042.bmp"))
            program.press("Escape")
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(counter_in(path), 43)


if __name__ == "__main__":
    PEER = os.path.abspath(sys.argv.pop(2))
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
