"""The settings file as the program leaves it, read back by Python's own INI parser."""

import configparser
import os
import signal
import sys
import unittest

from glimmerbox_session import Glimmerbox, copy_program, scratch_folder

EXECUTABLE = None

DEFAULT_LINES = [
    "[TabPage2]", "StillCapTarget=0", "StillCapInterval=10", "StillCapTimer=5", "CheckCursorCap=0",
    "[TabPage3]", "CheckSeqStillFile=0", "SeqStillFileDir=", "CheckStillFileSubDir=0",
    "SeqStillFilePrefix=", "SeqStillFileCount=0", "SeqStillFileType=0", "JpegQuality=75",
]


def read_ini(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str  # keys keep their letter case
    with open(path, encoding="utf-8", newline="") as f:
        parser.read_file(f)
    return parser


class SettingsFile(unittest.TestCase):
    def run_and_close(self, folder, keys, env=None, user=None):
        program = Glimmerbox(EXECUTABLE, folder, env=env, user=user)
        try:
            program.press(keys)
            self.assertEqual(program.wait_for_exit(), 0)
        finally:
            program.close()

    def test_each_way_of_closing_writes_the_defaults(self):
        for keys in ["Escape", "alt+F4"]:
            with self.subTest(keys=keys), scratch_folder() as folder:
                self.run_and_close(folder, keys)
                with open(os.path.join(folder, "Glimmerbox.ini"), "rb") as f:
                    self.assertEqual(f.read(), "".join(l + "\r\n" for l in DEFAULT_LINES).encode())
                ini = read_ini(os.path.join(folder, "Glimmerbox.ini"))
                self.assertEqual(ini["TabPage2"]["StillCapInterval"], "10")
                self.assertEqual(ini["TabPage3"]["JpegQuality"], "75")

    def test_being_told_to_end_saves_too(self):
        for sig in [signal.SIGTERM, signal.SIGINT]:
            with self.subTest(signal=sig.name), scratch_folder() as folder:
                program = Glimmerbox(EXECUTABLE, folder)
                try:
                    program.process.send_signal(sig)
                    self.assertEqual(program.wait_for_exit(), 0)
                finally:
                    program.close()
                with open(os.path.join(folder, "Glimmerbox.ini"), "rb") as f:
                    self.assertEqual(f.read(), "".join(l + "\r\n" for l in DEFAULT_LINES).encode())

    def test_values_and_foreign_lines_survive(self):
        with scratch_folder() as folder:
            path = os.path.join(folder, "Glimmerbox.ini")
            before = ("; kept\r\n[Other]\r\nname = value\r\n\r\n[TabPage2]\r\nStillCapTarget=2\r\n"
                      "StillCapInterval=30\r\n[TabPage3]\r\nSeqStillFileDir=/tmp/写真\r\n"
                      "SeqStillFilePrefix=img\r\nSeqStillFileCount=41\r\n"
                      "SeqStillFileType=-1\r\nJpegQuality=90\r\nCheckSeqStillFile=yes\r\n")
            with open(path, "wb") as f:
                f.write(before.encode())
            self.run_and_close(folder, "Escape")
            ini = read_ini(path)
            self.assertEqual(ini["Other"]["name"], "value")
            self.assertEqual(dict(ini["TabPage2"]), {"StillCapTarget": "2", "StillCapInterval": "30",
                                                     "StillCapTimer": "5", "CheckCursorCap": "0"})
            self.assertEqual(dict(ini["TabPage3"]), {
                "SeqStillFileDir": "/tmp/写真", "SeqStillFilePrefix": "img",
                "SeqStillFileCount": "41", "SeqStillFileType": "-1", "JpegQuality": "90",
                "CheckSeqStillFile": "1", "CheckStillFileSubDir": "0"})
            with open(path, "rb") as f:
                self.assertTrue(f.read().startswith(b"; kept\r\n[Other]\r\nname = value\r\n\r\n"))

    def test_unwritable_program_folder_uses_the_configuration_folder(self):
        with scratch_folder() as folder:
            program_folder = os.path.join(folder, "bin")
            home = os.path.join(folder, "home")
            os.makedirs(program_folder)
            os.makedirs(home)
            user = None
            if os.geteuid() == 0:
                # Root may write anywhere; an unprivileged user sees the folder as installed.
                user = 65534
                os.chown(home, user, user)
                os.chmod(folder, 0o755)
            env = {"HOME": home, "XDG_CONFIG_HOME": ""}
            copy_program(EXECUTABLE, os.path.join(program_folder, "glimmerbox"))
            os.chmod(program_folder, 0o555)
            try:
                self.run_and_close(program_folder, "Escape", env=env, user=user)
            finally:
                os.chmod(program_folder, 0o755)
            self.assertFalse(os.path.exists(os.path.join(program_folder, "Glimmerbox.ini")))
            saved = os.path.join(home, ".config", "glimmerbox", "Glimmerbox.ini")
            self.assertEqual(read_ini(saved)["TabPage3"]["JpegQuality"], "75")


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
