"""Hostile cases against the whole program: one table of rows, each an attack, how it is set up
and driven, and the outcome that must follow; one runner that plays every row against the real
executable on the X server of $DISPLAY. Rows marked with a depth run only on a screen of that
depth (the runner is started once per depth)."""

import ctypes
import os
import resource
import signal
import stat
import subprocess
import sys
import time
import unittest
from collections import namedtuple

from PIL import Image

from glimmerbox_session import Glimmerbox, copy_program, scratch_folder, screen_picture, wait_for_file

EXECUTABLE = None
PEER = None  # the second Qt program that owns the clipboard in the tests

NOT_SAVED = "設定を保存できませんでした。"
NOT_WRITTEN = "ファイルを保存できませんでした。"
NO_FOLDER = "フォルダを作成できませんでした。"
NO_NAME = "キャプチャファイル名が指定されていません。"
NOT_CAPTURED = "画像をキャプチャできませんでした。"
COPIES_LOST = "クリップボードから消えたため保存できなかった画像があります。"
NOBODY = 65534

Case = namedtuple("Case", "attack setup expect depth", defaults=(24,))


# ---- Driving the program.

class Run:
    """One row's program, its folder and what the row set up."""

    def __init__(self, test, folder):
        self.test = test
        self.folder = folder
        self.ini = os.path.join(folder, "Glimmerbox.ini")
        self.shots = os.path.join(folder, "shots")
        self.program = None
        self.owners = []

    def start(self, env=None, user=None, preexec=None):
        self.program = Glimmerbox(EXECUTABLE, self.folder, env=env, user=user, preexec=preexec)
        return self.program

    def boxes(self):
        """The program's message boxes on view: its windows titled as it is, but the main one."""
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(self.program.process.pid), "--name", "^Glimmerbox$"],
                               capture_output=True, text=True).stdout.split()
        return [w for w in found if w != self.program.window and subprocess.run(
            ["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
            == "Glimmerbox"]

    def wait_for_box(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            boxes = self.boxes()
            if boxes:
                return boxes
            if self.program.process.poll() is not None:
                return []
            time.sleep(0.1)
        return []

    def answer_boxes(self):
        """Answers each box on view with Enter, as often as one comes."""
        answered = 0
        while True:
            boxes = self.wait_for_box(timeout=3)
            if not boxes:
                return answered
            for box in boxes:
                # Typed on the keyboard, press and release alike: xdotool sends a key for a named
                # window as a real one only while that window has the focus, so a release after the
                # box has closed would be a mere message, and Return would stay down on the server,
                # repeating into the windows of the rows that follow.
                subprocess.run(["xdotool", "windowactivate", "--sync", box, "key", "Return"],
                               capture_output=True)
                answered += 1
            time.sleep(0.2)

    def close(self, keys="Escape"):
        """Closes the window as a user does; returns how many boxes the close raised."""
        self.program.press(keys)
        answered = 0
        while self.program.process.poll() is None:
            answered += self.answer_boxes()
            if self.program.process.poll() is None:
                time.sleep(0.1)
            if answered > 20:
                break
        self.test.assertEqual(self.program.wait_for_exit(), 0)
        return answered

    def copy(self, path, kind):
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", kind, "-i",
                                  path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.owners.append(owner)
        return owner

    def peer(self, *args):
        owner = subprocess.Popen([PEER, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 text=True)
        self.owners.append(owner)
        return owner

    def end(self):
        for owner in self.owners:
            owner.kill()
            owner.wait()
        if self.program:
            self.program.close()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def settings(**values):
    """A settings file of the two sections with the given keys."""
    tab2 = [k for k in ("StillCapTarget", "StillCapInterval", "StillCapTimer", "CheckCursorCap")
            if k in values]
    lines = ["[TabPage2]"] + [f"{k}={values[k]}" for k in tab2] + ["[TabPage3]"]
    lines += [f"{k}={v}" for k, v in values.items() if k not in tab2]
    return ("\r\n".join(lines) + "\r\n").encode()


def clipboard_settings(run, **more):
    return settings(StillCapTarget=3, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                    SeqStillFilePrefix="clip", SeqStillFileCount=0, SeqStillFileType=0, **more)


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def wait_for_files(folder, count, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and len(files_in(folder)) < count:
        time.sleep(0.1)
    return files_in(folder)


def picture_file(run, name, picture, **save):
    path = os.path.join(run.folder, name)
    picture.save(path, **save)
    return path


def pattern(width, height, shade):
    picture = Image.new("RGB", (width, height))
    for y in range(height):
        for x in range(width):
            picture.putpixel((x, y), (shade, (x * 11 + shade) % 256, (y * 13) % 256))
    return picture


def past_the_guard():
    time.sleep(1.0)  # the half second after the join, in which changes are let pass


def full_disk(limit):
    """A child that may not grow any file beyond limit bytes; the write that crosses it fails."""
    def limit_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limit_files


# ---- The window's answers to a window manager's ping, through Xlib: the event loop turning.

class Pinger:
    """Pings a window (_NET_WM_PING) and says how long its answer took."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        pass

    Event._fields_ = [("type", ctypes.c_int), ("message", ClientMessage),
                      ("pad", ctypes.c_long * 24)]

    def __init__(self, window):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        self.root = self.x.XDefaultRootWindow(self.display)
        self.window = int(window)
        self.protocols = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping = self.x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        # Answers go to the root, to those that listen for its structure.
        self.x.XSelectInput(self.display, self.root, 1 << 17)  # StructureNotifyMask
        self.sent = 0

    def round_trip(self, timeout):
        """Seconds until the window answered one ping; None when it did not within timeout."""
        self.sent += 1
        event = self.Event()
        event.message.type = 33  # ClientMessage
        event.message.window = self.window
        event.message.message_type = self.protocols
        event.message.format = 32
        event.message.data[:] = [self.ping, self.sent, self.window, 0, 0]
        start = time.monotonic()
        self.x.XSendEvent(self.display, self.window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)
        while time.monotonic() - start < timeout:
            while self.x.XPending(self.display):
                answer = self.Event()
                self.x.XNextEvent(self.display, ctypes.byref(answer))
                m = answer.message
                if answer.type == 33 and m.data[0] == self.ping and m.data[1] == self.sent:
                    return time.monotonic() - start
            time.sleep(0.005)
        return None

    def close(self):
        self.x.XCloseDisplay(self.display)


class NewWindows:
    """The windows that one program creates on the X server from now on, as the server announces
    them to those that listen on the root; a window shown for an instant counts too. Qt's helper
    of one pixel, which it makes as it lets go of the server, is none."""

    class CreateWindowEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong),
                    ("x", ctypes.c_int), ("y", ctypes.c_int),
                    ("width", ctypes.c_int), ("height", ctypes.c_int)]

    class Event(ctypes.Union):
        pass

    Event._fields_ = [("type", ctypes.c_int), ("create", CreateWindowEvent),
                      ("pad", ctypes.c_long * 24)]

    def __init__(self, window_of_the_program):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display),
                            1 << 19)  # SubstructureNotifyMask
        self.x.XSync(self.display, 0)
        # The server hands each client a range of ids: the top bits name the client.
        self.client = int(window_of_the_program) >> 21

    def created(self):
        self.x.XSync(self.display, 0)
        found = []
        while self.x.XPending(self.display):
            event = self.Event()
            self.x.XNextEvent(self.display, ctypes.byref(event))
            made = event.create
            if event.type == 16 and made.window >> 21 == self.client and (  # CreateNotify
                    made.width * made.height > 1):
                found.append((made.window, made.width, made.height))
        self.x.XCloseDisplay(self.display)
        return found


def keys_held():
    """The keycodes the X server holds down now; a key left down repeats into later windows."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    keymap = ctypes.create_string_buffer(32)
    x.XQueryKeymap(display, keymap)
    x.XCloseDisplay(display)
    return [code for code in range(256) if keymap.raw[code // 8] & (1 << code % 8)]


# ---- The rows' setups and expectations.

def told(expect, *lines):
    """expect, and then the causes that the program told on its standard error: these lines and
    no more, {folder}, {shots} and {ini} standing for the row's places."""
    def check(run, before):
        expect(run, before)
        run.test.assertEqual(run.program.failures_told(),
                             [line.format(folder=run.folder, shots=run.shots, ini=run.ini)
                              for line in lines])
    return check


def unsaved_and_untouched(kind_check):
    """The save message at the close, and what stood there left as it was."""
    def expect(run, before):
        test = run.test
        test.assertGreaterEqual(run.close(), 1, "no message that the settings were not saved")
        kind_check(run, before)
    return expect


def fifo(run):
    os.mkfifo(run.ini)
    run.start()


def fifo_through_a_link(run):
    os.mkfifo(os.path.join(run.folder, "pipe"))
    os.symlink("pipe", run.ini)
    run.start()


def still_a_fifo(run, _):
    run.test.assertTrue(stat.S_ISFIFO(os.stat(run.ini).st_mode))


def unreadable_file(run):
    write(run.ini, settings(JpegQuality=33) + b"[Mine]\r\nkeep=1\r\n")
    os.chmod(run.ini, 0o200)
    # Root reads anything: the program runs as a user to whom the folder and the file belong.
    for path in (run.folder, run.ini):
        os.chown(path, NOBODY, NOBODY)
    os.chmod(run.folder, 0o755)
    run.start(user=NOBODY, env={"HOME": run.folder})
    return read(run.ini)


def file_kept(run, before):
    run.test.assertEqual(read(run.ini), before)


def beyond_the_bound(run):
    data = settings(JpegQuality=33) + b"[Mine]\r\n" + b"x" * (17 << 20) + b"\r\n"
    write(run.ini, data)
    run.start()
    return data


def link_elsewhere(run):
    os.makedirs(os.path.join(run.folder, "elsewhere"))
    target = os.path.join(run.folder, "elsewhere", "real.ini")
    write(target, b"[Mine]\r\nkeep=1\r\n" + settings(JpegQuality=33))
    os.symlink(target, run.ini)
    run.start()


def saved_through_the_link(run, _):
    run.test.assertEqual(run.close(), 0)
    target = os.path.join(run.folder, "elsewhere", "real.ini")
    run.test.assertTrue(os.path.islink(run.ini))
    data = read(target)
    run.test.assertTrue(data.startswith(b"[Mine]\r\nkeep=1\r\n"), data)
    run.test.assertIn(b"JpegQuality=33\r\n", data)
    run.test.assertIn(b"StillCapTimer=5\r\n", data)
    run.test.assertEqual(files_in(os.path.dirname(target)), ["real.ini"])


def locked_folder(run):
    folder = os.path.join(run.folder, "bin")
    os.makedirs(folder)
    run.folder_of_program = folder
    write(os.path.join(folder, "Glimmerbox.ini"), settings(JpegQuality=33) + b"; " + b"x" * 3000)
    for path in (folder, os.path.join(folder, "Glimmerbox.ini")):
        os.chown(path, NOBODY, NOBODY)
    os.chmod(os.path.join(folder, "Glimmerbox.ini"), 0o644)
    copy_program(EXECUTABLE, os.path.join(folder, "glimmerbox"))
    os.chmod(folder, 0o555)
    os.chmod(run.folder, 0o755)
    run.folder = folder
    run.ini = os.path.join(folder, "Glimmerbox.ini")
    inode = os.stat(run.ini).st_ino
    run.start(user=NOBODY, env={"HOME": run.folder, "XDG_CONFIG_HOME": ""})
    return inode


def rewritten_in_place(run, inode):
    run.test.assertEqual(run.close(), 0)
    run.test.assertEqual(os.stat(run.ini).st_ino, inode, "not the same file")
    data = read(run.ini)
    run.test.assertIn(b"JpegQuality=33\r\n; " + b"x" * 3000 + b"\r\nCheckSeqStillFile=0", data)
    run.test.assertTrue(data.startswith(b"[TabPage2]\r\nStillCapTimer") or
                        data.startswith(b"[TabPage2]\r\nStillCapTarget"), data[:40])
    run.test.assertTrue(data.endswith(b"SeqStillFileType=0\r\n"), data[-40:])


def stale_temporaries(run):
    write(run.ini, settings(JpegQuality=33))
    for name in ("Glimmerbox.ini.saving-Ab3dE9", "Glimmerbox.ini.backup"):
        write(os.path.join(run.folder, name), b"[TabPage3]\r\nJpegQ")
    run.start()


def temporaries_gone(run, _):
    run.test.assertNotIn("Glimmerbox.ini.saving-Ab3dE9", os.listdir(run.folder))
    run.test.assertIn("Glimmerbox.ini.backup", os.listdir(run.folder))
    run.test.assertEqual(run.close(), 0)


def foreign_names(run):
    write(run.ini, b"[TabPage3]\r\nCheckSeqStillFile=1\r\nSeqStillFileDir=/srv/\x8e\xca\x90^\r\n"
                   b"SeqStillFilePrefix=\xff\xfe_\r\n")
    run.start()


def names_kept_as_bytes(run, _):
    run.test.assertEqual(run.close(), 0)
    data = read(run.ini)
    run.test.assertIn(b"SeqStillFileDir=/srv/\x8e\xca\x90^\r\n", data)
    run.test.assertIn(b"SeqStillFilePrefix=\xff\xfe_\r\n", data)


def quoted_values(run):
    write(run.ini, settings(StillCapInterval='"7"', SeqStillFileDir='"/home/me/my shots"',
                            JpegQuality="'90'"))
    run.start()


def read_without_quotes(run, _):
    # A quoted 7 out of range would be reported at once: no box.
    run.test.assertEqual(run.boxes(), [])
    run.test.assertEqual(run.close(), 0)
    data = read(run.ini)
    for line in (b"StillCapInterval=7\r\n", b"SeqStillFileDir=/home/me/my shots\r\n",
                 b"JpegQuality=90\r\n"):
        run.test.assertIn(line, data)


def profile_values(data):
    """The settings file as the platform's profile functions read it, by a reader of this test's
    own: lines end in CR LF, LF or CR, a UTF-8 mark at the start is skipped, the first section and
    the first key of a name count, a value loses the blanks at its ends and then one pair of
    enclosing quotes."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    sections, current = {}, None
    for line in data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n"):
        text = line.strip(b" \t")
        if text.startswith(b"[") and b"]" in text:
            name = text[1:text.index(b"]")].strip(b" \t").decode().lower()
            current = None if name in sections else sections.setdefault(name, {})
        elif b"=" in line and current is not None:
            key, value = line.split(b"=", 1)
            value = value.split(b"\0")[0].strip(b" \t")
            if len(value) >= 2 and value[:1] in (b'"', b"'") and value[-1:] == value[:1]:
                value = value[1:-1]
            current.setdefault(key.strip(b" \t").decode().lower(), value.decode())
    return sections


def blanks_in_quotes(run):
    """A folder and a prefix whose blanks at their ends are kept by quotes, as a user may write
    them by hand; the next run takes its picture with them."""
    folder = run.shots + " "
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=f'"{folder}"',
                            SeqStillFilePrefix='" img "'))
    run.start()
    return folder


def blanks_kept(run, folder):
    run.test.assertEqual(run.close(), 0)
    saved = read(run.ini)
    values = profile_values(saved)["tabpage3"]
    run.test.assertEqual((values["seqstillfiledir"], values["seqstillfileprefix"]),
                         (folder, " img "), saved)
    # The next run reads what this one saved, and its picture lies where the file says.
    run.program.close()
    run.start()
    run.program.click_start(run.folder)
    run.test.assertTrue(wait_for_file(os.path.join(folder, " img 000000.bmp")))
    run.test.assertEqual(files_in(run.shots), [])
    run.test.assertEqual(run.close(), 0)
    values = profile_values(read(run.ini))["tabpage3"]
    run.test.assertEqual((values["seqstillfiledir"], values["seqstillfileprefix"],
                          values["seqstillfilecount"]), (folder, " img ", "1"))


# A mark at the start would hide the first section's header from a reader that took it for text.
HAND_WRITTEN = ["[TabPage2]", "StillCapTimer=8", "", "[TabPage3]", "JpegQuality=33",
                "SeqStillFilePrefix=p", "", "[Mine]", "k = v"]
# What a save makes of it: the keys in their places, the missing ones after the last line of
# their section that is not blank.
HAND_WRITTEN_SAVED = [
    "[TabPage2]", "StillCapTimer=8", "StillCapTarget=0", "StillCapInterval=10", "CheckCursorCap=0",
    "", "[TabPage3]", "JpegQuality=33", "SeqStillFilePrefix=p", "CheckSeqStillFile=0",
    "SeqStillFileDir=", "CheckStillFileSubDir=0", "SeqStillFileCount=0", "SeqStillFileType=0", "",
    "[Mine]", "k = v"]


def hand_written_file(end, mark=b""):
    def setup(run):
        write(run.ini, mark + b"".join(line.encode() + end for line in HAND_WRITTEN))
        run.start()
        return mark + b"".join(line.encode() + end for line in HAND_WRITTEN_SAVED)
    return setup


def saved_in_its_own_form(run, expected):
    """Every line with the file's own line end, the mark kept, each key once and in its place,
    the values read; a second run reads it so and saves it unchanged."""
    run.test.assertEqual(run.close(), 0)
    run.test.assertEqual(read(run.ini), expected)
    run.program.close()
    run.start()
    run.test.assertEqual(run.close(), 0)
    run.test.assertEqual(read(run.ini), expected)


def folder_of_600_bytes(run):
    folder = os.path.join(run.shots, *(c * 190 for c in "abc"))
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=folder,
                            SeqStillFilePrefix="long"))
    run.start()
    run.program.click_start(run.folder)
    return folder


def written_in_the_whole_folder(run, folder):
    run.test.assertGreater(len(folder.encode()), 600)
    run.test.assertTrue(wait_for_file(os.path.join(folder, "long000000.bmp")))
    run.test.assertEqual(run.close(), 0)
    run.test.assertEqual(profile_values(read(run.ini))["tabpage3"]["seqstillfiledir"], folder)


def prefix_beyond_an_edit(run):
    """A prefix longer than the page's edit takes: the edit shows it cut."""
    prefix = "p" * 40000
    write(run.ini, settings(SeqStillFilePrefix=prefix, JpegQuality=33))
    run.start()
    return prefix


def prefix_kept_whole(run, prefix):
    run.test.assertEqual(run.close(), 0)
    values = profile_values(read(run.ini))["tabpage3"]
    run.test.assertEqual((values["seqstillfileprefix"], values["jpegquality"]), (prefix, "33"))


def garbage_file(run):
    data = bytes(range(256)) * 64 + b"\x00[TabPage2]\x00\r\nStillCapTarget=1\r\n\x00\n\r"
    write(run.ini, data)
    run.start()
    return data


def garbage_kept(run, before):
    run.test.assertEqual(run.close(), 0)
    run.test.assertTrue(read(run.ini).startswith(before[:16384]))


def cut_short_on_the_clipboard(fmt, **save):
    def setup(run):
        write(run.ini, clipboard_settings(run))
        whole = read(picture_file(run, "whole." + fmt, pattern(120, 90, 7), **save))
        cut = os.path.join(run.folder, "cut." + fmt)
        write(cut, whole[:len(whole) // 2])
        run.start()
        past_the_guard()
        run.copy(cut, {"jpg": "image/jpeg", "bmp": "image/bmp"}[fmt])
    return setup


def rle8_cut_short(run):
    write(run.ini, clipboard_settings(run))
    png = picture_file(run, "few.png", pattern(120, 90, 7).quantize(16))
    whole = os.path.join(run.folder, "rle.bmp")
    subprocess.run(["/usr/bin/convert", png, "-compress", "RLE", "bmp3:" + whole], check=True)
    cut = os.path.join(run.folder, "cut.bmp")
    write(cut, read(whole)[:len(read(whole)) // 2])
    run.start()
    past_the_guard()
    run.copy(cut, "image/bmp")


def not_captured_and_no_file(run, _):
    run.test.assertTrue(run.wait_for_box(), "no message")
    run.test.assertEqual(files_in(run.shots), [])
    run.answer_boxes()
    run.test.assertEqual(run.close(), 0)


def capture_on_a_full_disk(file_type):
    def setup(run):
        write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                                SeqStillFilePrefix="full", SeqStillFileType=file_type))
        run.start(preexec=full_disk(4096))
        run.program.click_start(run.folder)
    return setup


def continuous_on_a_full_disk(run):
    """A continuous run whose every capture fails, started three times."""
    write(run.ini, settings(StillCapTarget=1, StillCapInterval=1, CheckSeqStillFile=1,
                            SeqStillFileDir=run.shots, SeqStillFilePrefix="full"))
    run.start(preexec=full_disk(4096))
    run.program.click_continuous_and_start(run.folder)
    for _ in range(2):
        run.test.assertTrue(run.wait_for_box(), "no message")
        run.answer_boxes()
        run.program.click_start(run.folder)


def folder_under_a_file(run):
    write(os.path.join(run.folder, "plain"), b"a file, not a folder")
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1,
                            SeqStillFileDir=os.path.join(run.folder, "plain", "shots"),
                            SeqStillFilePrefix="f"))
    run.start()
    run.program.click_start(run.folder)


def copies_of(pictures):
    def setup(run):
        write(run.ini, clipboard_settings(run))
        run.start()
        past_the_guard()
        for i, picture in enumerate(pictures):
            run.copy(picture_file(run, f"copy{i}.png", picture), "image/png")
            # Each copy is saved before the next comes: every copy counts.
            run.test.assertEqual(len(wait_for_files(run.shots, i + 1)), i + 1, f"copy {i}")
    return setup


def palette(shade):
    picture = Image.new("P", (40, 20))
    picture.putpalette([shade, 255 - shade, 40] * 256)
    return picture


def files_saved(count):
    def expect(run, _):
        time.sleep(0.5)
        run.test.assertEqual(len(files_in(run.shots)), count)
        run.test.assertEqual(run.boxes(), [])
        run.test.assertEqual(run.close(), 0)
    return expect


def dead_owners(run):
    write(run.ini, clipboard_settings(run))
    run.start(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    past_the_guard()
    pinger = Pinger(run.program.window)
    longest = 0.0
    try:
        for _ in range(5):
            owner = run.peer("hang")
            owner.stdout.readline()  # "ready"
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                answer = pinger.round_trip(timeout=5)
                run.test.assertIsNotNone(answer, "the window did not answer")
                longest = max(longest, answer)
                time.sleep(0.05)
    finally:
        pinger.close()
    return longest


def window_kept_answering(run, longest):
    # A read on the window's own thread would hold it three seconds for each owner.
    run.test.assertLess(longest, 1.0, "seconds for the window to answer")
    # Each owner but the last was still being waited for when the next took the clipboard: a
    # message for the first, and one for those replaced before they could be asked, within it.
    every_box_answered(run, accessible_program(run.program.process.pid))
    run.test.assertEqual(run.close(), 0)


def boxes_alike(run):
    """How many boxes on view are of one size, as boxes of one message are."""
    sizes = [subprocess.run(["xdotool", "getwindowgeometry", box], capture_output=True,
                            text=True).stdout.split("Geometry:")[-1].strip()
             for box in run.boxes()]
    return max((sizes.count(size) for size in sizes), default=0)


def failing_copies(run):
    # No file name: each copy fails with the same message. A copy missed meanwhile would be
    # said in a box of its own.
    write(run.ini, settings(StillCapTarget=3, CheckSeqStillFile=0))
    run.start(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    past_the_guard()
    burst = run.peer("burst", "300", "2")
    most = 0
    for _ in range(15):
        most = max(most, boxes_alike(run))
        time.sleep(0.1)
    for line in burst.stdout:
        if line.strip() == "done":
            break
    return max(most, boxes_alike(run))


def one_box_and_the_window_closes(run, most):
    run.test.assertLessEqual(most, 1, "boxes of the same message at once")
    every_box_answered(run, accessible_program(run.program.process.pid))
    run.test.assertEqual(run.close(), 0)
    # Each cause told once, however the failures and the missed copies took turns.
    told = run.program.failures_told()
    run.test.assertIn(f"glimmerbox: {NO_NAME}", told)
    run.test.assertEqual(sorted(told), sorted(set(told)), "a cause told twice")
    run.test.assertLessEqual(set(told), {f"glimmerbox: {NO_NAME}", f"glimmerbox: {COPIES_LOST}: "
                                         "copies left the clipboard before their pictures were read"})


def same_as_pattern(run, path, width, height, shade):
    with Image.open(path) as shot:
        run.test.assertEqual(shot.convert("RGB").tobytes(), pattern(width, height, shade).tobytes(),
                             os.path.basename(path))


def shade_in(path):
    with Image.open(path) as shot:
        return shot.convert("RGB").getpixel((0, 0))[0]


def settled_files(folder, quiet=2.0, timeout=120):
    """The files once no new one has come for quiet seconds."""
    deadline = time.monotonic() + timeout
    names = files_in(folder)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = files_in(folder)
        if now == names:
            break
        names = now
    return names


LARGE = (16384, 12000)
SMALL_SHADES = [10 + 40 * i for i in range(6)]


def copies_during_a_large_save(run):
    """A picture that takes the window seconds to save, and six small ones copied meanwhile."""
    write(run.ini, clipboard_settings(run))
    large = picture_file(run, "large.png", Image.new("RGB", LARGE, (40, 90, 160)),
                         compress_level=1)
    small = [picture_file(run, f"small{s}.png", pattern(30, 20, s)) for s in SMALL_SHADES]
    run.start()
    past_the_guard()
    run.copy(large, "image/png")
    # The window is busy once the large picture's file is begun.
    deadline = time.monotonic() + 60
    while not files_in(run.shots) and time.monotonic() < deadline:
        time.sleep(0.02)
    for path in small:
        run.copy(path, "image/png")
        time.sleep(0.25)


def each_copy_saved_in_order(run, _):
    names = settled_files(run.shots)
    run.test.assertEqual(names, [f"clip{n:06d}.bmp" for n in range(7)])
    with open(os.path.join(run.shots, names[0]), "rb") as f:
        header = f.read(54)
        run.test.assertEqual((int.from_bytes(header[18:22], "little"),
                              abs(int.from_bytes(header[22:26], "little", signed=True))), LARGE)
        f.seek(int.from_bytes(header[10:14], "little"))
        run.test.assertEqual(tuple(f.read(3)), (160, 90, 40))  # blue, green, red
    for name, shade in zip(names[1:], SMALL_SHADES):
        same_as_pattern(run, os.path.join(run.shots, name), 30, 20, shade)
    run.test.assertEqual(run.boxes(), [])
    run.test.assertEqual(run.close(), 0)


FLOOD = 1000


def a_flood_of_copies(run):
    write(run.ini, clipboard_settings(run))
    run.start(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    past_the_guard()
    flood = run.peer("burst", str(FLOOD), "3")
    for line in flood.stdout:
        if line.strip() == "done":
            break


def each_saved_in_order_or_the_loss_said(run, _):
    names = settled_files(run.shots)
    numbers = [int(name[4:10]) for name in names]
    run.test.assertEqual(names, [f"clip{n:06d}.bmp" for n in numbers])
    run.test.assertEqual(numbers, sorted(set(numbers)))
    # A copy that was answered takes its number, a missed one none: a number without its file is a
    # capture that failed (an owner too busy to answer in time), and said so.
    if names and numbers[-1] + 1 > len(names):
        run.test.assertIn(f"glimmerbox: {NOT_CAPTURED}: the clipboard's owner gave no picture: no "
                          "answer within 3 s, a refusal or too many bytes",
                          run.program.failures_told())
    # The shade tells a copy's number but for multiples of 256: each file is a later copy.
    copy = -1
    for name in names:
        shade = shade_in(os.path.join(run.shots, name))
        copy += (shade - copy - 1) % 256 + 1
        same_as_pattern(run, os.path.join(run.shots, name), 21, 13, shade)
    run.test.assertLess(copy, FLOOD, "saved twice or out of order")
    if len(names) < FLOOD:
        app = accessible_program(run.program.process.pid)
        if (numbers[-1] + 1 if numbers else 0) < FLOOD:
            control(app, "label", COPIES_LOST)
        every_box_answered(run, app)
    run.test.assertEqual(run.close(), 0)


def copies_behind_an_owner_that_never_answers(run):
    """The reader waits on an owner that never hands its picture over; meanwhile one copy comes
    and is replaced by the next before it can be read."""
    write(run.ini, clipboard_settings(run))
    run.start(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    past_the_guard()
    hang = run.peer("hang")
    hang.stdout.readline()  # "ready"
    run.copy(picture_file(run, "gone.png", pattern(30, 20, 60)), "image/png")
    time.sleep(0.5)
    run.copy(picture_file(run, "kept.png", pattern(30, 20, 200)), "image/png")


def the_replaced_copy_said(run, _):
    app = accessible_program(run.program.process.pid)
    control(app, "label", COPIES_LOST)
    names = settled_files(run.shots)
    # The owner that never answered had the first number, and its message.
    run.test.assertEqual(names, ["clip000001.bmp"])
    same_as_pattern(run, os.path.join(run.shots, names[0]), 30, 20, 200)
    every_box_answered(run, app)
    run.test.assertEqual(run.close(), 0)


def link_on_the_sequential_path(in_the_thousands_folder):
    """A foreign file reached through a link where the next sequential name lies: the name itself,
    or the thousands folder that it lies in."""
    def setup(run):
        os.makedirs(run.shots)
        if in_the_thousands_folder:
            elsewhere = os.path.join(run.folder, "elsewhere")
            os.makedirs(elsewhere)
            foreign = os.path.join(elsewhere, "seq000003.bmp")
            os.symlink(elsewhere, os.path.join(run.shots, "000K"))
        else:
            foreign = os.path.join(run.folder, "foreign")
            os.symlink(foreign, os.path.join(run.shots, "seq000003.bmp"))
        write(foreign, b"someone else's")
        write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                                CheckStillFileSubDir=int(in_the_thousands_folder),
                                SeqStillFilePrefix="seq", SeqStillFileCount=3))
        run.start()
        run.program.click_start(run.folder)
        return foreign
    return setup


def not_written_through(run, foreign):
    run.test.assertTrue(run.wait_for_box(), "no message")
    run.test.assertEqual(read(foreign), b"someone else's")
    run.answer_boxes()
    run.test.assertEqual(run.close(), 0)


def desktop_capture(run):
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                            SeqStillFilePrefix="deep", SeqStillFileType=0))
    viewer = subprocess.Popen(["/usr/bin/display", "-geometry", "+40+40", "-title", "pattern",
                               picture_file(run, "pattern.png", pattern(97, 61, 200))])
    run.owners.append(viewer)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^pattern"],
                   check=True, capture_output=True, timeout=20)
    run.start()
    run.program.activate()
    # The screen as ImageMagick's import reads it, with the window still: 16 bits a channel,
    # of which Pillow keeps the top 8.
    time.sleep(0.5)
    run.program.click_start(run.folder)
    run.test.assertEqual(wait_for_files(run.shots, 1), ["deep000000.bmp"])
    return screen_picture(run.folder)


def exact_against_import(run, screen):
    time.sleep(0.3)
    with Image.open(os.path.join(run.shots, "deep000000.bmp")) as shot:
        shot = shot.convert("RGB")
        run.test.assertEqual(shot.size, screen.size)
        # The program's own window may repaint between the two; the pattern's may not.
        box = (40, 40, 40 + 97 + 20, 40 + 61 + 40)
        run.test.assertEqual(shot.crop(box).tobytes(), screen.crop(box).tobytes())
    run.test.assertEqual(run.close(), 0)


def held_long_path(run):
    folder = os.path.join(run.folder, *(["d" * 60] * 5))
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=folder,
                            SeqStillFilePrefix="p" * 20))
    run.start()
    run.program.click_start(run.folder)
    return os.path.join(folder, "p" * 20 + "000000.bmp")


def written_at_the_long_path(run, path):
    run.test.assertTrue(wait_for_file(path))
    run.test.assertEqual(run.close(), 0)


def large_text(run):
    write(run.ini, clipboard_settings(run))
    text = os.path.join(run.folder, "text")
    write(text, b"words " * ((50 << 20) // 6))
    run.start()
    past_the_guard()
    run.copy(text, "UTF8_STRING")
    time.sleep(2)
    run.copy(picture_file(run, "after.png", pattern(9, 4, 77)), "image/png")


def only_the_picture_after(run, _):
    run.test.assertEqual(wait_for_files(run.shots, 1), ["clip000000.bmp"])
    run.test.assertEqual(run.boxes(), [])
    run.test.assertEqual(run.close(), 0)


def counter_at_the_end(run):
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                            SeqStillFilePrefix="w", SeqStillFileCount=999999))
    # The first number's picture stands there, written since the counter was saved: until the
    # wrap a sequential name passes it by, after the wrap's notice it is replaced.
    os.makedirs(run.shots)
    first = os.path.join(run.shots, "w000000.bmp")
    write(first, b"an earlier round")
    saved = time.time() - 60
    os.utime(run.ini, (saved, saved))
    os.utime(first, (saved + 30, saved + 30))
    run.start()
    run.program.click_start(run.folder)


def wrapped_once(run, _):
    run.test.assertTrue(run.wait_for_box(), "no notice of the wrap")
    run.answer_boxes()
    run.test.assertEqual(files_in(run.shots), ["w000000.bmp", "w999999.bmp"])
    run.program.click_start(run.folder)
    deadline = time.monotonic() + 20
    while read(os.path.join(run.shots, "w000000.bmp")) == b"an earlier round":
        run.test.assertLess(time.monotonic(), deadline, "the first number's picture not replaced")
        time.sleep(0.1)
    run.test.assertEqual(run.boxes(), [])
    run.test.assertEqual(files_in(run.shots), ["w000000.bmp", "w999999.bmp"])
    run.test.assertEqual(run.close(), 0)
    run.test.assertIn(b"SeqStillFileCount=1\r\n", read(run.ini))


def saved_with(run, quality):
    """The settings file written again whole: the defaults beside what it held."""
    data = read(run.ini)
    run.test.assertIn(f"JpegQuality={quality}\r\n".encode(), data)
    run.test.assertIn(b"StillCapTimer=5\r\n", data)


def an_end_asked_while_a_message_is_open(signal_number):
    """A signal that asks the program to end, while the first range message of the start waits
    and the main window is still being made: the output page's range message would follow."""
    def setup(run):
        write(run.ini, settings(StillCapInterval=99, JpegQuality=33, SeqStillFileCount=1234567))
        run.start()
        time.sleep(1.0)  # the message is up, and nobody answers it

    def expect(run, _):
        windows = NewWindows(run.program.window)
        asked = time.monotonic()
        run.program.process.send_signal(signal_number)
        run.test.assertEqual(run.program.wait_for_exit(timeout=5), 0)
        run.test.assertLess(time.monotonic() - asked, 1.0, "the end waited")
        run.test.assertEqual(windows.created(), [], "windows shown after the end was asked")
        saved_with(run, 33)
    return setup, expect


def continuous_run(run):
    write(run.ini, settings(StillCapTarget=1, StillCapInterval=1, CheckSeqStillFile=1,
                            SeqStillFileDir=run.shots, SeqStillFilePrefix="run",
                            SeqStillFileCount=5))
    run.start()
    run.program.click_continuous_and_start(run.folder)
    run.test.assertGreaterEqual(len(wait_for_files(run.shots, 2)), 2, "no continuous run")


def ended_with_every_capture_kept(run, _):
    asked = time.monotonic()
    run.program.process.send_signal(signal.SIGTERM)
    run.test.assertEqual(run.program.wait_for_exit(timeout=5), 0)
    run.test.assertLess(time.monotonic() - asked, 1.0, "the end waited")
    names = files_in(run.shots)
    run.test.assertEqual(names, [f"run{n:06d}.bmp" for n in range(5, 5 + len(names))])
    for name in names:
        with Image.open(os.path.join(run.shots, name)) as shot:
            shot.load()  # whole, not cut short by the end
            run.test.assertEqual(shot.size, (1280, 1024))
    # The next run goes on after the last capture, and overwrites none of them.
    run.test.assertIn(f"SeqStillFileCount={5 + len(names)}\r\n".encode(), read(run.ini))
    run.test.assertIn(b"StillCapInterval=1\r\n", read(run.ini))


def killed_in_the_middle_of_a_picture(run):
    """Three small pictures saved whole, then a 4K one, in whose write the program is killed."""
    write(run.ini, clipboard_settings(run))
    run.start()
    past_the_guard()
    for i in range(3):
        run.copy(picture_file(run, f"small{i}.png", pattern(30, 20, 40 * i)), "image/png")
        run.test.assertEqual(len(wait_for_files(run.shots, i + 1)), i + 1, f"copy {i}")
    time.sleep(0.3)
    whole = {name: read(os.path.join(run.shots, name)) for name in files_in(run.shots)}
    run.copy(picture_file(run, "large.png", Image.new("RGB", (3840, 2160), (90, 30, 150))),
             "image/png")
    # The moment anything new stands in the folder, a temporary file or the picture's own name,
    # its write is under way.
    deadline = time.monotonic() + 20
    while set(files_in(run.shots)) <= set(whole):
        run.test.assertLess(time.monotonic(), deadline, "no write under way")
    run.program.process.kill()
    run.program.process.wait()
    return whole


def none_cut_and_none_replaced(run, whole):
    test = run.test
    killed = [name for name in files_in(run.shots) if not name.startswith(".")]
    for name in killed:
        try:
            with Image.open(os.path.join(run.shots, name)) as shot:
                shot.load()
        except OSError as error:
            test.fail(f"a cut picture under its own name, {name}: {error}")
    kept = {name: read(os.path.join(run.shots, name)) for name in killed}
    # The next run starts from the counter saved before the killed one, and passes its pictures by.
    run.program.close()
    run.start()
    past_the_guard()
    run.copy(picture_file(run, "after.png", pattern(30, 20, 222)), "image/png")
    deadline = time.monotonic() + 20
    while len([name for name in files_in(run.shots) if not name.startswith(".")]) <= len(killed):
        test.assertLess(time.monotonic(), deadline, "the next run saved nothing")
        time.sleep(0.1)
    time.sleep(0.3)
    for name, data in {**whole, **kept}.items():
        test.assertEqual(read(os.path.join(run.shots, name)), data, f"{name} replaced")
    # What the killed write left is cleared away by the next picture into the folder.
    test.assertEqual(len(files_in(run.shots)), len(killed) + 1, files_in(run.shots))
    test.assertEqual([name for name in files_in(run.shots) if name.startswith(".")], [])
    test.assertEqual(run.close(), 0)


def two_copies_on_one_folder(run):
    """Two copies of the program on one settings file, each saving every copied picture."""
    write(run.ini, clipboard_settings(run))
    run.start()
    second = Glimmerbox(EXECUTABLE, run.folder)
    run.owners.append(second.process)
    past_the_guard()
    pictures = [pattern(30, 20, 40 * i + 5) for i in range(5)]
    for i, picture in enumerate(pictures):
        run.copy(picture_file(run, f"copy{i}.png", picture), "image/png")
        wait_for_files(run.shots, 2 * (i + 1), timeout=10)
    time.sleep(0.5)
    return second, pictures


def every_capture_a_file(run, started):
    second, pictures = started
    test = run.test
    count = 2 * len(pictures)
    test.assertEqual(files_in(run.shots), [f"clip{n:06d}.bmp" for n in range(count)])
    saved = []
    for name in files_in(run.shots):
        with Image.open(os.path.join(run.shots, name)) as shot:
            saved.append(shot.convert("RGB").tobytes())
    for i, picture in enumerate(pictures):
        test.assertEqual(saved.count(picture.tobytes()), 2, f"copy {i}")
    for program in (run.program, second):
        program.process.send_signal(signal.SIGTERM)
        test.assertEqual(program.wait_for_exit(timeout=5), 0)
    second.close()
    # Whichever ended last, the next run goes on after every picture of both.
    test.assertIn(f"SeqStillFileCount={count}\r\n".encode(), read(run.ini))


def planted_at_the_next_name(kind):
    """A pipe with a reader that never reads, or a device that swallows what is written, where
    the next sequential picture goes."""
    def setup(run):
        os.makedirs(run.shots)
        planted = os.path.join(run.shots, "seq000003.bmp")
        reader = None
        if kind == "pipe":
            os.mkfifo(planted)
            reader = os.open(planted, os.O_RDONLY | os.O_NONBLOCK)
        else:
            os.mknod(planted, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                                SeqStillFilePrefix="seq", SeqStillFileCount=3, JpegQuality=44))
        run.start()
        run.program.click_start(run.folder)
        return planted, reader
    return setup


def refused_and_the_window_answers(run, planted):
    path, reader = planted
    test = run.test
    try:
        test.assertTrue(run.wait_for_box(), "no message")
        pinger = Pinger(run.program.window)
        try:
            test.assertIsNotNone(pinger.round_trip(timeout=5), "the window did not answer")
        finally:
            pinger.close()
        mode = os.lstat(path).st_mode
        test.assertTrue(stat.S_ISFIFO(mode) or stat.S_ISCHR(mode), "what stood there is gone")
        test.assertEqual(files_in(run.shots), ["seq000003.bmp"])
        asked = time.monotonic()
        run.program.process.send_signal(signal.SIGTERM)
        test.assertEqual(run.program.wait_for_exit(timeout=5), 0)
        test.assertLess(time.monotonic() - asked, 1.0, "the end waited")
        saved_with(run, 44)
    finally:
        if reader is not None:
            os.close(reader)


def on_a_wayland_compositor(run):
    """The program with Qt on Wayland, a headless compositor of its own, no X server at all;
    driven through the accessibility bus, as nothing types on such a screen."""
    write(run.ini, settings(StillCapTarget=1, CheckSeqStillFile=1, SeqStillFileDir=run.shots,
                            SeqStillFilePrefix="w", JpegQuality=33))
    # The compositor refuses to run as root.
    os.chmod(run.folder, 0o755)
    place = os.path.join(run.folder, "compositor")
    os.mkdir(place, 0o700)
    os.chown(place, NOBODY, NOBODY)
    write(os.path.join(place, "config"), b"")
    run.owners.append(subprocess.Popen(
        ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "sway", "-c",
         os.path.join(place, "config")],
        env={**os.environ, "XDG_RUNTIME_DIR": place, "HOME": place, "WLR_BACKENDS": "headless",
             "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"},
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    socket = os.path.join(place, "wayland-1")
    deadline = time.monotonic() + 20
    while not os.path.exists(socket):
        run.test.assertLess(time.monotonic(), deadline, "no compositor")
        time.sleep(0.05)
    copy_program(EXECUTABLE, os.path.join(run.folder, "glimmerbox"))
    # Without decorations of its own, Qt does not start the GPU's EGL to draw them: Mesa's EGL
    # leaks at its start, which the leak checker of a sanitizer build would take for ours.
    program = subprocess.Popen(
        [os.path.join(run.folder, "glimmerbox")],
        env={**os.environ, "QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket, "DISPLAY": "",
             "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_WAYLAND_DISABLE_WINDOWDECORATION": "1"},
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run.owners.append(program)
    return program


def accessible_program(pid):
    """The program on the accessibility bus. Its reader is loaded here: no other row needs it."""
    import gi
    gi.require_version("Atspi", "2.0")
    import pyatspi
    from gi.repository import Atspi
    # A press is answered only once the box it opened is closed: the call may give up long before.
    Atspi.set_timeout(1000, -1)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            found = desktop.getChildAtIndex(i)
            try:
                if found is not None and found.get_process_id() == pid:
                    return found
            except Exception:
                continue
        time.sleep(0.1)
    raise AssertionError("the program is not on the accessibility bus")


def control(root, role, name, timeout=20):
    """The first control of this role and name under root, once there is one."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        stack = [root]
        while stack:
            node = stack.pop()
            try:
                if node.getRoleName() == role and node.name == name:
                    return node
                stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:
                continue
        time.sleep(0.1)
    raise AssertionError(f"no {role} {name}")


def every_box_answered(run, app):
    """Presses OK on each box through the accessibility bus, the boxes within boxes too: a box
    shown while another is open keeps the keyboard from the one beneath it."""
    deadline = time.monotonic() + 30
    while run.boxes() and time.monotonic() < deadline:
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                if node.getRoleName() == "push button" and node.name == "OK":
                    press(node)
                stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:
                continue
        time.sleep(0.3)
    run.test.assertEqual(run.boxes(), [], "boxes left open")


def press(accessible):
    from gi.repository import GLib
    try:
        accessible.queryAction().doAction(0)
    except GLib.Error:
        pass  # no answer until the box it opened is closed


def no_capture_without_x(run, program):
    app = accessible_program(program.pid)
    press(control(app, "push button", "キャプチャ開始"))
    message = control(app, "label", "画像をキャプチャできませんでした。")
    run.test.assertIsNone(program.poll(), "the program ended")
    run.test.assertEqual(files_in(run.shots), [])
    press(control(message.parent, "push button", "OK"))
    run.test.assertIsNone(program.poll(), "the program ended")
    program.terminate()
    run.test.assertEqual(program.wait(timeout=5), 0)
    saved_with(run, 33)


def display_killed(run):
    """The program on an X server of its own, which then goes away."""
    write(run.ini, settings(JpegQuality=44))
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                               "640x480x24"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True)
    run.owners.append(server)
    shared = os.environ["DISPLAY"]
    os.environ["DISPLAY"] = ":" + server.stdout.readline().strip()
    try:
        run.start()
    finally:
        os.environ["DISPLAY"] = shared
    return server


def saved_when_the_display_went(run, server):
    server.kill()
    server.wait()
    server.stdout.close()
    run.program.wait_for_exit(timeout=10)
    saved_with(run, 44)


def expect_unsaved(check):
    return unsaved_and_untouched(check)


# ---- The command line: the launcher run once from the row's folder.

def folder_files(folder):
    """Every file and link under folder, by its path relative to it."""
    found = set()
    for top, folders, files in os.walk(folder):
        for name in files + [f for f in folders if os.path.islink(os.path.join(top, f))]:
            found.add(os.path.relpath(os.path.join(top, name), folder))
    return found


def command_line(*args, prepare=None):
    """Runs the launcher with args, "{folder}" in them standing for the row's folder."""
    def setup(run):
        launcher = os.path.join(run.folder, "glimmerbox")
        copy_program(EXECUTABLE, launcher)
        if prepare:
            prepare(run)
        before = folder_files(run.folder)
        done = subprocess.run([launcher, *(a.format(folder=run.folder) for a in args)],
                              capture_output=True, timeout=60)
        return done, before
    return setup


def ended(status, said, written=(), check=None):
    """The launcher ended with status, its first line on standard error was said, and of files
    only those written (pictures, relative to the folder) are new; a usage error also shows the
    usage and writes nothing on standard output."""
    def expect(run, before):
        done, files_before = before
        stderr = done.stderr.decode()
        run.test.assertEqual(done.returncode, status, stderr)
        run.test.assertEqual(stderr.splitlines()[:1], [said.format(folder=run.folder)] if said
                             else [])
        if status == 2:
            run.test.assertTrue(stderr.splitlines()[1].startswith("使い方: glimmerbox "), stderr)
            run.test.assertEqual(done.stdout, b"")
        run.test.assertEqual(folder_files(run.folder) - files_before, set(written))
        for name in written:
            with Image.open(os.path.join(run.folder, name)) as picture:
                picture.load()
            run.test.assertEqual(done.stdout.decode(), os.path.join(run.folder, name) + "\n")
        if check:
            check(run)
    return expect


def file_there(run):
    write(os.path.join(run.folder, "file"), b"kept")


def link_to_a_picture_elsewhere(run):
    os.makedirs(os.path.join(run.folder, "elsewhere"))
    write(os.path.join(run.folder, "elsewhere", "target.jpg"), b"old")
    os.symlink(os.path.join(run.folder, "elsewhere", "target.jpg"),
               os.path.join(run.folder, "out.jpg"))


def written_through_the_link(run):
    run.test.assertTrue(os.path.islink(os.path.join(run.folder, "out.jpg")))
    with Image.open(os.path.join(run.folder, "elsewhere", "target.jpg")) as picture:
        run.test.assertEqual((picture.format, picture.size), ("JPEG", (1280, 1024)))


def still_the_device(run):
    run.test.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))


def bad_value(option, value):
    return f"glimmerbox: {option} の値が正しくありません: {value}"



CASES = [
    # The settings file.
    Case("a FIFO named Glimmerbox.ini", fifo, told(
        expect_unsaved(still_a_fifo), f"glimmerbox: {NOT_SAVED}: {{ini}}: not a regular file")),
    Case("a FIFO through a link", fifo_through_a_link, told(expect_unsaved(
        lambda run, _: run.test.assertTrue(os.path.islink(run.ini))),
        f"glimmerbox: {NOT_SAVED}: {{ini}}: not a regular file")),
    Case("a file that cannot be read", unreadable_file, told(
        expect_unsaved(file_kept), f"glimmerbox: {NOT_SAVED}: {{ini}}: Permission denied")),
    Case("a file of more than 16 MiB", beyond_the_bound, told(
        expect_unsaved(file_kept), f"glimmerbox: {NOT_SAVED}: {{ini}}: larger than 16 MiB")),
    Case("Glimmerbox.ini a link to a file elsewhere", link_elsewhere, saved_through_the_link),
    Case("a writable file in a folder that cannot be written", locked_folder, rewritten_in_place),
    Case("temporaries a killed save left", stale_temporaries, temporaries_gone),
    Case("a folder and prefix that are no UTF-8", foreign_names, names_kept_as_bytes),
    Case("values in quotes", quoted_values, read_without_quotes),
    Case("a folder and a prefix with blanks at their ends, in quotes", blanks_in_quotes,
         blanks_kept),
    Case("a file with LF line ends", hand_written_file(b"\n"), saved_in_its_own_form),
    Case("a file with CR line ends", hand_written_file(b"\r"), saved_in_its_own_form),
    Case("a file that begins with a UTF-8 mark", hand_written_file(b"\r\n", b"\xef\xbb\xbf"),
         saved_in_its_own_form),
    Case("a folder of 600 bytes", folder_of_600_bytes, written_in_the_whole_folder),
    Case("a prefix of 40000 bytes", prefix_beyond_an_edit, prefix_kept_whole),
    Case("garbage and NUL bytes", garbage_file, garbage_kept),
    # Pictures.
    Case("a baseline JPEG cut in half on the clipboard", cut_short_on_the_clipboard("jpg"),
         told(not_captured_and_no_file, f"glimmerbox: {NOT_CAPTURED}: the clipboard's picture "
                                        "does not decode whole, or is too large")),
    Case("a progressive JPEG cut in half on the clipboard",
         cut_short_on_the_clipboard("jpg", progressive=True), not_captured_and_no_file),
    Case("an RLE8 BMP cut in half on the clipboard", rle8_cut_short, not_captured_and_no_file),
    Case("a BMP capture on a full disk", capture_on_a_full_disk(0), told(
        not_captured_and_no_file, f"glimmerbox: {NOT_WRITTEN}: {{shots}}/full000000.bmp: "
                                  "File too large")),
    Case("a JPEG capture on a full disk", capture_on_a_full_disk(1), told(
        not_captured_and_no_file, f"glimmerbox: {NOT_WRITTEN}: {{shots}}/full000000.jpg: "
                                  "File too large")),
    Case("a continuous run on a full disk, started three times", continuous_on_a_full_disk,
         told(not_captured_and_no_file, f"glimmerbox: {NOT_WRITTEN}: {{shots}}/full000000.bmp: "
                                        "File too large")),
    Case("a sequential folder under a file", folder_under_a_file, told(
        not_captured_and_no_file, f"glimmerbox: {NO_FOLDER}: {{folder}}/plain/shots: "
                                  "Not a directory")),
    Case("a sequential name that is a link to a foreign file", link_on_the_sequential_path(False),
         not_written_through),
    Case("a sequential name whose thousands folder is a link to a foreign folder",
         link_on_the_sequential_path(True), not_written_through),
    Case("a screen of depth 30", desktop_capture, exact_against_import, depth=30),
    Case("a capture with Qt on Wayland, no X server", on_a_wayland_compositor,
         no_capture_without_x),
    Case("a path of 300 bytes", held_long_path, written_at_the_long_path),
    Case("a kill in the middle of a 4K picture, then the next run",
         killed_in_the_middle_of_a_picture, none_cut_and_none_replaced),
    Case("two copies of the program on one folder", two_copies_on_one_folder,
         every_capture_a_file),
    Case("a pipe with a reader at the next sequential name", planted_at_the_next_name("pipe"),
         refused_and_the_window_answers),
    Case("the null device at the next sequential name", planted_at_the_next_name("device"),
         refused_and_the_window_answers),
    # Owners of the clipboard.
    Case("the same picture copied three times", copies_of([pattern(30, 20, 5)] * 3),
         files_saved(3)),
    Case("four pictures that differ only in their palette",
         copies_of([palette(s) for s in (10, 80, 150, 220)]), files_saved(4)),
    Case("five dead owners in a row", dead_owners, window_kept_answering),
    Case("a burst of failing copies", failing_copies, one_box_and_the_window_closes),
    Case("50 MB of text, then a picture", large_text, only_the_picture_after),
    Case("copies made while a large copy is being saved", copies_during_a_large_save,
         each_copy_saved_in_order),
    Case("a flood of copies", a_flood_of_copies, each_saved_in_order_or_the_loss_said),
    Case("copies behind an owner that never answers", copies_behind_an_owner_that_never_answers,
         the_replaced_copy_said),
    # The command line's hostile options.
    Case("a delay of a hundred years", command_line("--capture", "desktop", "--delay",
                                                    "3153600000"),
         ended(2, bad_value("--delay", "3153600000"))),
    Case("a negative delay", command_line("--capture", "desktop", "--delay", "-1"),
         ended(2, bad_value("--delay", "-1"))),
    Case("a delay that is no number", command_line("--capture", "desktop", "--delay", "soon"),
         ended(2, bad_value("--delay", "soon"))),
    Case("a quality beyond 64 bits", command_line("--capture", "desktop", "--quality",
                                                  "99999999999999999999999"),
         ended(2, bad_value("--quality", "99999999999999999999999"))),
    Case("a negative quality", command_line("--capture", "desktop", "--quality", "-5"),
         ended(2, bad_value("--quality", "-5"))),
    Case("a quality that is no number", command_line("--capture", "desktop", "--quality", "0x40"),
         ended(2, bad_value("--quality", "0x40"))),
    Case("an option given twice", command_line("--capture", "desktop", "--output",
                                               "{folder}/a.jpg", "--output", "{folder}/b.jpg"),
         ended(2, "glimmerbox: --output が2回指定されています。")),
    Case("a region off every monitor", command_line("--capture", "region=1280,0,10,10",
                                                    "--output", "{folder}/r.jpg"),
         ended(1, f"glimmerbox: {NOT_CAPTURED}: the region lies off the screen")),
    Case("a region of size 0", command_line("--capture", "region=10,10,0,5", "--output",
                                            "{folder}/r.jpg"),
         ended(1, f"glimmerbox: {NOT_CAPTURED}: the region lies off the screen")),
    Case("an output into a missing folder, which is made as the window makes it",
         command_line("--capture", "desktop", "--output", "{folder}/miss/ing/x.jpg"),
         ended(0, "", ["miss/ing/x.jpg"])),
    Case("an output under a file", command_line("--capture", "desktop", "--output",
                                                "{folder}/file/x.jpg", prepare=file_there),
         ended(1, f"glimmerbox: {NOT_WRITTEN}: {{folder}}/file/x.jpg: Not a directory")),
    Case("an output that is a folder", command_line("--capture", "desktop", "--output",
                                                    "{folder}"),
         ended(1, f"glimmerbox: {NOT_WRITTEN}: {{folder}}: File exists")),
    Case("an output through a link", command_line("--capture", "region=0,0,1280,1024",
                                                  "--output", "{folder}/out.jpg",
                                                  prepare=link_to_a_picture_elsewhere),
         ended(0, "", check=written_through_the_link)),
    Case("an output to /dev/full", command_line("--capture", "desktop", "--output",
                                                "/dev/full"),
         ended(1, f"glimmerbox: {NOT_WRITTEN}: /dev/full: File exists", check=still_the_device)),
    # Ends of runs.
    Case("the counter at its end", counter_at_the_end, wrapped_once),
    *[Case(f"{name} while a message is open", *an_end_asked_while_a_message_is_open(number))
      for name, number in (("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT),
                           ("SIGHUP", signal.SIGHUP), ("SIGQUIT", signal.SIGQUIT))],
    Case("SIGTERM during a continuous run", continuous_run, ended_with_every_capture_kept),
    Case("the X server gone", display_killed, saved_when_the_display_went),
]


class HostileCases(unittest.TestCase):
    def test_each_case_has_its_outcome(self):
        depth = int(subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
                    .split("depth of root window:")[1].split()[0])
        for case in CASES:
            if case.depth != depth:
                continue
            with self.subTest(case.attack), scratch_folder() as folder:
                run = Run(self, folder)
                started = time.monotonic()
                try:
                    before = case.setup(run)
                    case.expect(run, before)
                finally:
                    run.end()
                # What a row leaves on the server reaches every row after it.
                self.assertEqual(keys_held(), [], "keys left down on the X server")
                print(f"  {case.attack}: {time.monotonic() - started:.1f} s", file=sys.stderr)


if __name__ == "__main__":
    PEER = os.path.abspath(sys.argv.pop(2))
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
