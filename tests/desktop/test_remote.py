"""The running window as the command line reaches it over the session bus: --start and --stop do
what the window's buttons do and are refused where the buttons are, a capture with sequential
names is taken under the window's own counter, and a second start brings the first window forward
instead of opening another, which would be a second writer of the settings."""

import os
import subprocess
import sys
import time
import unittest

import pyatspi
from PIL import Image

from desktop_user import (Program, descendants, enable_accessibility, read_ini, run,
                          scratch_folder, showing, wait_until)
from program_copy import copy_program

EXECUTABLE = None
SCREEN = None
NO_WINDOW = "Glimmerbox のウィンドウが起動していません。"


def launcher(folder, *args, env=None):
    """The command as a script or a desktop shortcut runs it, beside the window's copy: its exit
    status, what it printed and what it said on standard error."""
    done = subprocess.run([os.path.join(folder, "glimmerbox"), *args], capture_output=True,
                          text=True, timeout=30, env={**os.environ, **(env or {})})
    return done.returncode, done.stdout.strip(), done.stderr.strip()


def active_window():
    return int(run("xprop", "-root", "_NET_ACTIVE_WINDOW").split("#")[1].split(",")[0], 16)


def main_windows():
    """Every main window on the screen, whichever process shows it."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Glimmerbox$"],
                           capture_output=True, text=True).stdout.split()
    return [w for w in found if subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                               text=True).stdout.strip() == "Glimmerbox"]


class Remote(unittest.TestCase):
    def start(self, ini):
        self.scratch = scratch_folder()
        self.folder = self.scratch.name
        self.addCleanup(self.scratch.cleanup)
        self.shots = os.path.join(self.folder, "shots")
        self.program = Program(EXECUTABLE, self.folder, ini.format(shots=self.shots))
        self.addCleanup(self.program.close)
        self.program.activate()
        return self.program

    def files(self):
        """The pictures written whole: one being written has a hidden name of its own."""
        names = os.listdir(self.shots) if os.path.isdir(self.shots) else []
        return sorted(n for n in names if not n.startswith("."))

    def command(self, name):
        return self.program.find("push button", name)

    def enabled(self, accessible):
        return accessible.getState().contains(pyatspi.STATE_ENABLED)

    def controls(self):
        """Start, Stop, the continuous toggle and the run's status text, as the bus reads them."""
        main = [w for w in self.program.accessible_windows() if w.getRoleName() == "dialog"][0]
        labels = [a for a in descendants(main, lambda a: a.getRoleName() == "label")
                  if showing(a)]
        labels.sort(key=lambda a: a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)
        status = min(labels[-2:], key=lambda a: a.queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS).x).name
        toggle = self.program.find("check box", "連続キャプチャON/OFF")
        return (self.enabled(self.command("キャプチャ開始")),
                self.enabled(self.command("キャプチャ停止")), self.enabled(toggle), status)

    def close_and_read(self):
        self.program.activate()
        self.program.press("Escape")
        self.assertEqual(self.program.wait_for_exit(), 0)
        return read_ini(self.program.ini)

    def test_start_and_stop_do_what_the_buttons_do(self):
        program = self.start("[TabPage2]\nStillCapTarget=1\nStillCapInterval=1\n"
                             "[TabPage3]\nCheckSeqStillFile=1\nSeqStillFileDir={shots}\n"
                             "SeqStillFilePrefix=run\nSeqStillFileCount=7\n")
        # The window's own mode: continuous capture, ticked as a user ticks it.
        program.click(program.find("check box", "連続キャプチャON/OFF"))
        self.assertEqual(self.controls(), (True, False, True, ""))

        self.assertEqual(launcher(self.folder, "--start"), (0, "", ""))
        wait_until(lambda: len(self.files()) >= 2, "continuous captures")
        self.assertEqual(self.files()[0], "run000007.bmp")
        with Image.open(os.path.join(self.shots, "run000007.bmp")) as shot:
            self.assertEqual(shot.size, SCREEN)
        wait_until(lambda: self.controls() == (False, True, False, "連続キャプチャ中"),
                   "the run's buttons")

        # Where the buttons are disabled, the command is refused in the window's words.
        self.assertEqual(launcher(self.folder, "--start"), (1, "", "glimmerbox: キャプチャ中です。"))
        self.assertEqual(launcher(self.folder, "--stop"), (0, "", ""))
        wait_until(lambda: self.controls() == (True, False, True, ""), "the idle buttons")
        stopped = self.files()
        time.sleep(1.5)
        self.assertEqual(self.files(), stopped, "captures went on after --stop")
        self.assertEqual(launcher(self.folder, "--stop"),
                         (1, "", "glimmerbox: キャプチャ中ではありません。"))

        # The counter the window saves at its close is past every file of the run.
        self.assertEqual(self.close_and_read()["TabPage3"]["SeqStillFileCount"],
                         str(7 + len(stopped)))

    def test_a_refused_start_says_why(self):
        idle, disabled = (True, False, True, ""), (False, False, False, "")
        cases = [
            # The Start button shows its message in the window; the command line says it too.
            ("no folder", "[TabPage2]\nStillCapTarget=1\n[TabPage3]\nCheckSeqStillFile=1\n",
             "キャプチャフォルダ名が指定されていません。", True, idle),
            ("no file name", "[TabPage2]\nStillCapTarget=1\n",
             "キャプチャファイル名が指定されていません。", True, idle),
            # The button is disabled: nothing is shown.
            ("clipboard source", "[TabPage2]\nStillCapTarget=3\n",
             "入力がクリップボードのときは開始できません。", False, disabled),
        ]
        for name, ini, message, shown, controls in cases:
            with self.subTest(name):
                program = self.start(ini)
                self.assertEqual(launcher(self.folder, "--start"),
                                 (1, "", f"glimmerbox: {message}"))
                if shown:
                    alert = program.find("alert")
                    self.assertIn(message, [a.name for a in descendants(alert, lambda a: True)])
                    program.press("Return")
                    wait_until(lambda: not [w for w in program.accessible_windows()
                                            if w.getRoleName() == "alert"], "the box to close")
                else:
                    time.sleep(0.5)
                    self.assertFalse([w for w in program.accessible_windows()
                                      if w.getRoleName() == "alert"])
                self.assertEqual(self.files(), [])
                self.assertEqual(self.controls(), controls)
                self.close_and_read()

    def test_a_start_from_another_tab_checks_its_page_first(self):
        program = self.start("[TabPage2]\nStillCapTarget=1\n[TabPage3]\nCheckSeqStillFile=1\n"
                             "SeqStillFileDir={shots}\nSeqStillFilePrefix=tab\n")
        program.click_tab("入力")
        main = [w for w in program.accessible_windows() if w.getRoleName() == "dialog"][0]
        edits = descendants(main, lambda a: a.getRoleName() == "text" and showing(a))
        interval = min(edits, key=lambda a: a.queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS).y)
        # As a click on the Main tab does, the page is checked first: its message, no run.
        program.type_into(interval, "61")
        message = "1 から 60 までの整数を入力してください。"
        self.assertEqual(launcher(self.folder, "--start"), (1, "", f"glimmerbox: {message}"))
        alert = program.find("alert")
        self.assertIn(message, [a.name for a in descendants(alert, lambda a: True)])
        program.click(program.find("push button", "OK", window="Glimmerbox"))
        wait_until(lambda: not [w for w in program.accessible_windows()
                                if w.getRoleName() == "alert"], "the box to close")
        self.assertEqual(self.files(), [])
        # A value in range: the Main tab comes forward and the run goes as its Start button's.
        program.type_into(interval, "5")
        self.assertEqual(launcher(self.folder, "--start"), (0, "", ""))
        wait_until(lambda: self.files() == ["tab000000.bmp"], "the capture")
        self.assertTrue(showing(self.command("キャプチャ開始")))
        self.assertEqual(self.close_and_read()["TabPage2"]["StillCapInterval"], "5")

    def test_start_and_stop_with_no_window(self):
        self.scratch = scratch_folder()
        self.addCleanup(self.scratch.cleanup)
        self.folder = self.scratch.name
        copy_program(EXECUTABLE, os.path.join(self.folder, "glimmerbox"))
        for env in ({}, {"DBUS_SESSION_BUS_ADDRESS": ""}):
            for option in ("--start", "--stop"):
                with self.subTest(option, bus=bool(env)):
                    self.assertEqual(launcher(self.folder, option, env=env),
                                     (1, "", f"glimmerbox: {NO_WINDOW}"))
        self.assertNotIn("Glimmerbox.ini", os.listdir(self.folder),
                         "no window was opened and no settings written")

    def test_a_capture_is_named_by_the_windows_counter(self):
        program = self.start("[TabPage2]\nStillCapTarget=1\n"
                             "[TabPage3]\nCheckSeqStillFile=1\nSeqStillFileDir={shots}\n"
                             "SeqStillFilePrefix=run\nSeqStillFileCount=41\n")
        code, printed, said = launcher(self.folder, "--capture", "desktop")
        self.assertEqual((code, said), (0, ""))
        self.assertEqual(printed, os.path.join(self.shots, "run000041.bmp"))
        with Image.open(printed) as shot:
            self.assertEqual((shot.format, shot.size), ("BMP", SCREEN))
        code, printed, said = launcher(self.folder, "--capture", "region=10,20,30,40",
                                       "--format", "jpeg")
        self.assertEqual((code, printed, said),
                         (0, os.path.join(self.shots, "run000042.jpg"), ""))
        with Image.open(printed) as shot:
            self.assertEqual((shot.format, shot.size), ("JPEG", (30, 40)))
        # The output page, whose field is the window's counter, shows it advanced.
        program.click_tab("出力")
        page = [w for w in program.accessible_windows() if w.getRoleName() == "dialog"][0]

        def number():
            edits = descendants(page, lambda a: a.getRoleName() == "text" and showing(a))
            place = [(e.queryComponent().getExtents(pyatspi.DESKTOP_COORDS), e) for e in edits]
            place.sort(key=lambda p: (p[0].y, p[0].x))
            return place[2][1].queryText().getText(0, -1)
        self.assertEqual(int(wait_until(number, "the output page's number")), 43)
        # The window's own next capture goes on from there.
        program.click_tab("メイン")
        program.click(self.command("キャプチャ開始"))
        wait_until(lambda: "run000043.bmp" in self.files(), "the window's own capture")
        self.assertEqual(self.files(), ["run000041.bmp", "run000042.jpg", "run000043.bmp"])
        self.assertEqual(self.close_and_read()["TabPage3"]["SeqStillFileCount"], "44")

    def test_a_second_start_brings_the_first_forward(self):
        program = self.start("[TabPage2]\nStillCapTarget=1\n")
        other = subprocess.Popen(["xmessage", "-geometry", "500x400+0+0", "another program"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        ours = int(program.window)
        for way in ("covered", "minimised"):
            with self.subTest(way):
                if way == "minimised":
                    run("xdotool", "windowminimize", program.window)
                else:
                    viewer = run("xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^xmessage$").split()[0]
                    program.activate(viewer)
                wait_until(lambda: active_window() != ours, "another window active")
                with open(program.ini, "rb") as f:
                    before = f.read()
                began = time.monotonic()
                self.assertEqual(launcher(self.folder), (0, "", ""))
                self.assertLess(time.monotonic() - began, 10)
                wait_until(lambda: active_window() == ours, "the first window forward")
                self.assertEqual(main_windows(), [program.window], "a second window opened")
                with open(program.ini, "rb") as f:
                    self.assertEqual(f.read(), before, "the second start wrote the settings")
        self.assertIsNone(program.process.poll())
        self.close_and_read()


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    enable_accessibility()
    width, height = (int(v) for v in run("xdpyinfo").split("dimensions:")[1].split()[0].split("x"))
    SCREEN = (width, height)
    unittest.main(verbosity=2)
