"""The launcher as scripts and desktop shortcuts run it: its options and exit statuses, the files it
writes read by decoders we did not write, the settings file's counter, and the window it becomes."""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from glimmerbox_session import (copy_program, pattern_picture, scratch_folder,  # noqa: E402
                                screen_picture, xdotool)

EXECUTABLE = None
VERSION = None

NO_DISPLAY = ("glimmerbox: ディスプレイに接続できません。環境変数 DISPLAY (X11) も WAYLAND_DISPLAY "
              "(Wayland) も使えるディスプレイを指していません。")
NO_WINDOW = "glimmerbox: Glimmerbox のウィンドウが起動していません。"
NOT_CAPTURED = "glimmerbox: 画像をキャプチャできませんでした。"
NO_FOLDER_SET = "glimmerbox: キャプチャフォルダ名が指定されていません。"


def without_display(**more):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return {**env, **more}


class Launcher(unittest.TestCase):
    def setUp(self):
        scratch = scratch_folder()
        self.folder = scratch.name
        self.addCleanup(scratch.cleanup)
        # A copy of its own, whose settings file beside it is the test's.
        self.launcher = os.path.join(self.folder, "glimmerbox")
        copy_program(EXECUTABLE, self.launcher)
        self.ini = os.path.join(self.folder, "Glimmerbox.ini")
        self.shots = os.path.join(self.folder, "shots")

    def run_launcher(self, *args, env=None, timeout=60):
        return subprocess.run([self.launcher, *args], capture_output=True, timeout=timeout,
                              env=env if env is not None else os.environ)

    def files(self):
        return sorted(os.path.relpath(os.path.join(top, name), self.folder)
                      for top, _, names in os.walk(self.folder) for name in names
                      if not name.startswith("glimmerbox"))

    def test_help_and_version_need_no_display(self):
        for args in (["--help"], ["-h"]):
            with self.subTest(args):
                done = self.run_launcher(*args, env=without_display())
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                help_text = done.stdout.decode()
                self.assertTrue(help_text.startswith("使い方: glimmerbox [--capture "), help_text)
                for option in ("-h, --help", "-V, --version", "--capture", "--output", "--format",
                               "--quality", "--pointer", "--delay", "--start", "--stop"):
                    self.assertIn(option, help_text)
                self.assertIn("この説明を表示して終了します。", help_text)
        for args in (["--version"], ["-V"]):
            with self.subTest(args):
                done = self.run_launcher(*args, env=without_display())
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, f"Glimmerbox Version {VERSION}\n".encode(), b""))

    def test_usage_errors(self):
        usage = "使い方: glimmerbox [--capture desktop|window|region=X,Y,W,H] [--output FILE]"
        for args, reason in (
                (["--bogus"], "不明なオプションです: --bogus"),
                (["--capture"], "--capture には値が必要です。"),
                (["--capture", "all"], "--capture の値が正しくありません: all"),
                (["--start", "--stop"], "--start と --stop は同時に指定できません。"),
                (["--output", "x.jpg"], "--output は --capture と共に指定してください。"),
                (["--capture", "desktop", "--format", "png"], "この形式はまだ保存できません: png"),
                (["--capture", "desktop", "--format", "bmp", "--output", "x.jpg"],
                 "--format bmp はファイルの拡張子と合いません: x.jpg"),
                (["--capture", "desktop", "--quality", "9", "--format", "bmp"],
                 "--quality と --format bmp は同時に指定できません。")):
            with self.subTest(args):
                # Refused before any display is looked for.
                for env in (os.environ, without_display()):
                    done = self.run_launcher(*args, env=env)
                    self.assertEqual(done.returncode, 2)
                    self.assertEqual(done.stdout, b"")
                    lines = done.stderr.decode().splitlines()
                    self.assertEqual(lines[0], f"glimmerbox: {reason}")
                    self.assertTrue(lines[1].startswith(usage), lines)
                    self.assertEqual(len(lines), 2)
        self.assertEqual(self.files(), [])

    def test_no_display_is_said_and_nothing_aborts(self):
        for name, env in (("neither set", without_display()),
                          ("an X display that does not answer", without_display(DISPLAY=":987")),
                          ("a Wayland display that does not answer",
                           without_display(WAYLAND_DISPLAY="wayland-987",
                                           XDG_RUNTIME_DIR=self.folder))):
            for args, said in (([], NO_DISPLAY),
                               (["--capture", "desktop", "--output", "x.jpg"], NO_DISPLAY),
                               (["-platform", "xcb"], NO_DISPLAY),
                               (["--start"], NO_WINDOW), (["--stop"], NO_WINDOW)):
                with self.subTest(name=name, args=args):
                    done = self.run_launcher(*args, env=env)
                    self.assertEqual((done.returncode, done.stdout), (1, b""))
                    self.assertEqual(done.stderr.decode(), said + "\n")
        self.assertEqual(self.files(), [])

    def test_captures_read_by_other_decoders(self):
        pattern = pattern_picture()
        pattern_path = os.path.join(self.folder, "pattern.png")
        pattern.save(pattern_path)
        viewer = subprocess.Popen(["/usr/bin/display", "-geometry", "+40+40", "-title", "pattern",
                                   pattern_path])
        self.addCleanup(viewer.kill)
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^pattern"],
                       check=True, capture_output=True, timeout=20)
        xdotool("mousemove", "1000", "900")
        time.sleep(0.5)
        screen = screen_picture(self.folder)
        out = os.path.join(self.folder, "out")
        os.mkdir(out)
        for args, name, kind, box in (
                (["--capture", "desktop"], "d.jpg", "JPEG", (0, 0, 1280, 1024)),
                (["--capture", "region=30,35,200,100", "--format", "bmp"], "r", "BMP",
                 (30, 35, 230, 135)),
                (["--capture", "region=30,35,200,100"], "r.BMP", "BMP", (30, 35, 230, 135)),
                (["--capture", "region=1200,1000,200,100"], "edge.bmp", "BMP",
                 (1200, 1000, 1400, 1100)),
                (["--capture", "desktop", "--format", "jpeg", "--quality", "30"], "q30",
                 "JPEG", (0, 0, 1280, 1024))):
            with self.subTest(args):
                path = os.path.join(out, name)
                done = self.run_launcher(*args, "--output", path)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(done.stdout.decode(), path + "\n")
                with Image.open(path) as shot:
                    self.assertEqual(shot.format, kind)
                    self.assertEqual(shot.size, (box[2] - box[0], box[3] - box[1]))
                    picture = shot.convert("RGB")
                if kind == "BMP":
                    # Off the screen is black, as in the window's frame capture.
                    expected = Image.new("RGB", picture.size)
                    expected.paste(screen.crop((box[0], box[1], min(box[2], 1280),
                                                min(box[3], 1024))))
                    self.assertEqual(list(picture.getdata()), list(expected.getdata()))
                else:
                    djpeg = subprocess.run(["djpeg", "-pnm", path], capture_output=True)
                    self.assertEqual(djpeg.returncode, 0, djpeg.stderr)
                    quality = subprocess.run(["/usr/bin/identify", "-format", "%Q", path],
                                             capture_output=True, text=True).stdout
                    self.assertEqual(quality, "30" if name == "q30" else "75")

    def test_pointer_and_delay(self):
        xdotool("mousemove", "100", "100")
        region = ["--capture", "region=90,90,40,40", "--format", "bmp"]
        plain, shown = (os.path.join(self.folder, name) for name in ("plain", "shown"))
        self.assertEqual(self.run_launcher(*region, "--output", plain).returncode, 0)
        started = time.monotonic()
        done = self.run_launcher(*region, "--pointer", "--delay", "0.6", "--output", shown)
        took = time.monotonic() - started
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertGreaterEqual(took, 0.6)
        with Image.open(plain) as a, Image.open(shown) as b:
            changed = [(x, y) for y in range(40) for x in range(40)
                       if a.getpixel((x, y)) != b.getpixel((x, y))]
        self.assertTrue(changed, "no pointer in the picture")
        # The arrow stands at the pointer, (10, 10) in the region, its tip at its hot spot.
        left, top = min(x for x, _ in changed), min(y for _, y in changed)
        self.assertLessEqual(abs(left - 10) + abs(top - 10), 4, (left, top))

    def write_settings(self, count, sub_folder=0, file_type=1):
        text = (f"; my notes\r\n[TabPage2]\r\nStillCapTarget=2\r\n[TabPage3]\r\n"
                f"SeqStillFileDir = {self.shots}\r\nCheckStillFileSubDir={sub_folder}\r\n"
                f"SeqStillFilePrefix=\"shot \"\r\nSeqStillFileCount={count}\r\n"
                f"SeqStillFileType={file_type}\r\nJpegQuality=040\r\n[Other]\r\nkey=value\n")
        with open(self.ini, "wb") as f:
            f.write(text.encode())
        return text

    def assert_counter(self, before, count):
        with open(self.ini, "rb") as f:
            after = f.read().decode()
        self.assertEqual(after, re.sub(r"SeqStillFileCount=\d+", f"SeqStillFileCount={count}",
                                       before))

    def test_the_settings_name_the_file(self):
        before = self.write_settings(999, sub_folder=1)
        done = self.run_launcher("--capture", "desktop")
        path = os.path.join(self.shots, "000K", "shot 000999.jpg")
        self.assertEqual((done.returncode, done.stdout.decode(), done.stderr), (0, path + "\n", b""))
        quality = subprocess.run(["/usr/bin/identify", "-format", "%Q", path], capture_output=True,
                                 text=True).stdout
        self.assertEqual(quality, "40", "the settings' quality")
        self.assert_counter(before, 1000)
        done = self.run_launcher("--capture", "region=0,0,64,48", "--format", "bmp")
        path = os.path.join(self.shots, "001K", "shot 001000.bmp")
        self.assertEqual((done.returncode, done.stdout.decode()), (0, path + "\n"))
        with Image.open(path) as shot:
            self.assertEqual((shot.format, shot.size), ("BMP", (64, 48)))
        self.assert_counter(before, 1001)

    def test_no_folder_in_the_settings(self):
        for text in (None, "[TabPage3]\r\nSeqStillFileCount=4\r\n"):
            with self.subTest(text):
                if text is not None:
                    with open(self.ini, "wb") as f:
                        f.write(text.encode())
                done = self.run_launcher("--capture", "desktop")
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertEqual(done.stderr.decode(), NO_FOLDER_SET + "\n")
                self.assertEqual(self.files(), [] if text is None else ["Glimmerbox.ini"])

    def test_twenty_at_once(self):
        before = self.write_settings(41)
        runs = [subprocess.Popen([self.launcher, "--capture", "desktop"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) for _ in range(20)]
        paths = []
        for run in runs:
            out, err = run.communicate(timeout=60)
            self.assertEqual((run.returncode, err), (0, b""))
            paths.append(out.decode().strip())
        expected = [os.path.join(self.shots, f"shot {n:06d}.jpg") for n in range(41, 61)]
        self.assertEqual(sorted(paths), expected)
        for path in paths:
            with Image.open(path) as shot:
                shot.load()
        self.assertEqual(sorted(os.listdir(self.shots)), [os.path.basename(p) for p in expected])
        self.assert_counter(before, 61)

    def test_no_toolkit_is_loaded_for_a_capture(self):
        for args in (["--capture", "desktop"], ["--capture", "window"],
                     ["--capture", "desktop", "--pointer"]):
            with self.subTest(args):
                path = os.path.join(self.folder, "x.jpg")
                done = self.run_launcher(*args, "--output", path,
                                         env={**os.environ, "LD_DEBUG": "libs"})
                loaded = re.findall(r"calling init: (\S+)", done.stderr.decode())
                self.assertTrue(any("libxcb.so" in lib for lib in loaded), loaded)
                self.assertEqual([lib for lib in loaded if "Qt" in lib], [])

    def test_a_plain_start_becomes_the_window_with_the_same_pid(self):
        self.write_settings(7)
        for args in ([], ["-platform", "xcb"]):
            with self.subTest(args):
                output = tempfile.TemporaryFile()
                process = subprocess.Popen([self.launcher, *args], stdout=output,
                                           stderr=subprocess.STDOUT)
                try:
                    window = subprocess.run(
                        ["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                         str(process.pid), "--name", "^Glimmerbox$"],
                        capture_output=True, text=True, timeout=20).stdout.split()
                    self.assertTrue(window, "no window of the launcher's pid")
                    self.assertEqual(os.readlink(f"/proc/{process.pid}/exe"),
                                     os.path.join(self.folder, "glimmerbox-window"))
                    with open(f"/proc/{process.pid}/cmdline", "rb") as f:
                        self.assertEqual(f.read().split(b"\0")[:-1],
                                         [self.launcher.encode(), *(a.encode() for a in args)])
                    # A capture of the active window: the window's own, frame and all.
                    xdotool("windowactivate", "--sync", window[0])
                    path = os.path.join(self.folder, "w.bmp")
                    done = self.run_launcher("--capture", "window", "--output", path)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    geometry = xdotool("getwindowgeometry", "--shell", window[0])
                    size = dict(line.split("=") for line in geometry.split())
                    with Image.open(path) as shot:
                        self.assertGreaterEqual(shot.width, int(size["WIDTH"]))
                        self.assertGreaterEqual(shot.height, int(size["HEIGHT"]))
                    xdotool("windowactivate", "--sync", window[0], "key", "Escape")
                    process.wait(timeout=15)
                    self.assertEqual(process.returncode, 0)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
        # The window read the settings beside the launcher, and saved them there in its own way.
        with open(self.ini, "rb") as f:
            saved = f.read()
        self.assertIn(b"SeqStillFileCount=7\r\n", saved)
        self.assertIn(b"StillCapInterval=10\r\n", saved)

    def test_start_and_stop_with_no_window(self):
        for args in (["--start"], ["--stop"]):
            with self.subTest(args):
                done = self.run_launcher(*args)
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertEqual(done.stderr.decode(), NO_WINDOW + "\n")

    def test_installed_the_window_keeps_the_launchers_settings(self):
        # The layout that an install makes (the install test checks it): the launcher in bin, the
        # window program in its own folder under libexec.
        prefix = os.path.join(self.folder, "prefix")
        launcher = os.path.join(prefix, "bin", "glimmerbox")
        window_folder = os.path.join(prefix, "libexec", "glimmerbox")
        os.makedirs(os.path.dirname(launcher))
        os.makedirs(window_folder)
        shutil.copy(self.launcher, launcher)
        shutil.copy(os.path.join(self.folder, "glimmerbox-window"), window_folder)
        config = os.path.join(self.folder, "config")
        self.ini = os.path.join(config, "glimmerbox", "Glimmerbox.ini")
        os.makedirs(os.path.dirname(self.ini))
        before = self.write_settings(5, file_type=0)
        env = {**os.environ, "XDG_CONFIG_HOME": config}
        done = subprocess.run([launcher, "--capture", "desktop"], capture_output=True, env=env,
                              timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout.decode(), os.path.join(self.shots, "shot 000005.bmp") + "\n")
        self.assert_counter(before, 6)
        process = subprocess.Popen([launcher], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                     str(process.pid), "--name", "^Glimmerbox$"],
                                    capture_output=True, text=True, timeout=20).stdout.split()
            self.assertTrue(window, "no window")
            xdotool("windowactivate", "--sync", window[0], "key", "Escape")
            self.assertEqual(process.wait(timeout=15), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        with open(self.ini, "rb") as f:
            saved = f.read()
        self.assertIn(b"SeqStillFileCount=6\r\n", saved)
        self.assertIn(b"StillCapInterval=10\r\n", saved, "the window saved elsewhere")
        self.assertEqual(sorted(os.listdir(window_folder)), ["glimmerbox-window"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(launcher))), ["glimmerbox"])

    def test_wayland_capture_wants_its_own_program(self):
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(os.path.join(runtime, "wayland-5"))
        listener.listen(5)
        self.addCleanup(listener.close)
        done = self.run_launcher("--capture", "desktop", "--output", "x.jpg",
                                 env={**os.environ, "WAYLAND_DISPLAY": "wayland-5",
                                      "XDG_RUNTIME_DIR": runtime})
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(done.stderr.decode(),
                         "glimmerbox: 必要なプログラムが見つかりません。: glimmerbox-portal-capture\n")
        # Where it lies beside the launcher, the launcher becomes it, the arguments as they are.
        stand_in = os.path.join(self.folder, "glimmerbox-portal-capture")
        with open(stand_in, "w") as f:
            f.write('#!/bin/sh\necho "$$" "$0" "$@"\nexit 7\n')
        os.chmod(stand_in, 0o755)
        env = {**os.environ, "WAYLAND_DISPLAY": "wayland-5", "XDG_RUNTIME_DIR": runtime}
        process = subprocess.Popen([self.launcher, "--capture", "region=1,2,3,4", "--delay", "1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        out, err = process.communicate(timeout=60)
        self.assertEqual((process.returncode, err), (7, b""))
        self.assertEqual(out.decode(), f"{process.pid} {stand_in} --capture region=1,2,3,4 "
                                       "--delay 1\n")


if __name__ == "__main__":
    VERSION = sys.argv.pop(2)
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
