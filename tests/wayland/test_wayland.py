"""The whole program on a Wayland desktop: started as a user starts it, inside a headless compositor
whose screen only the desktop's screen-sharing service may read. Driven through the accessibility
bus, since the desktop has no input device: a pointer of the tests' own drags and clicks, and keys
reach the active window through XWayland's keyboard. Results read from outside: the compositor's
own screenshot tool, the files, XWayland's window geometry, the status bar on the bus.

    test_wayland.py SCENARIO GLIMMERBOX PICTURE_WINDOW

Run inside on_wayland_desktop.sh, as the desktop's user."""

import io
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from PIL import Image, ImageChops, ImageStat  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_user import (accessible_application, copy_program, descendants, pattern,  # noqa: E402
                          showing, wait_until)

FRAME_TITLE = "Display Capture Window"
NOT_CAPTURED = "画像をキャプチャできませんでした。"
START = "キャプチャ開始"
SCENARIO, EXECUTABLE, PICTURE_WINDOW = sys.argv[1:4]
STAND_IN_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                               "stand_in_portal.py")
FRAME, DESKTOP, ACTIVE_WINDOW, CLIPBOARD = range(4)


def whole_picture(path):
    """The picture in the file, once the writer has finished it; None before."""
    try:
        with Image.open(path) as picture:
            return picture.convert("RGB")
    except (OSError, SyntaxError, ValueError):
        return None


def screenshot(folder):
    """The compositor's picture of its whole screen, by its own tool: an oracle we did not write."""
    path = os.path.join(folder, f"grim-{time.monotonic_ns()}.png")
    subprocess.run(["grim", path], check=True, timeout=20)
    with Image.open(path) as shot:
        return shot.convert("RGB")


def outputs():
    """Each output's logical place and scale, as the compositor says."""
    import json
    answer = json.loads(subprocess.run(["swaymsg", "-t", "get_outputs", "-r"], check=True,
                                       capture_output=True, text=True).stdout)
    return [(o["rect"]["x"], o["rect"]["y"], o["rect"]["width"], o["rect"]["height"], o["scale"])
            for o in answer if o.get("active")]


def x_geometry(title):
    """An XWayland window's client area in X's (the compositor's logical) coordinates."""
    window = wait_until(lambda: subprocess.run(
        ["xdotool", "search", "--all", "--onlyvisible", "--name", f"^{title}$"],
        capture_output=True, text=True).stdout.split(), f"the window {title}")[-1]
    info = subprocess.run(["xwininfo", "-id", window], check=True, capture_output=True,
                          text=True).stdout
    value = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return tuple(int(value[k].strip()) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                  "Width", "Height"))


def settled_geometry(title):
    """x_geometry once two reads a moment apart agree: a window just shown may still be placed by
    the compositor, or moved by the program to where its settings put it."""
    previous = x_geometry(title)
    for _ in range(40):
        time.sleep(0.25)
        now = x_geometry(title)
        if now == previous:
            return now
        previous = now
    raise AssertionError(f"the window {title} never came to rest")


def stable_screen(folder):
    """The screen once two screenshots a moment apart agree: nothing is still being drawn."""
    previous = screenshot(folder)
    for _ in range(40):
        time.sleep(0.25)
        now = screenshot(folder)
        if ImageChops.difference(previous, now).getbbox() is None:
            return now
        previous = now
    raise AssertionError("the screen never came to rest")


class Desktop:
    """What a test shows on the desktop, and the program it starts; all ended at the end."""

    def __init__(self, test):
        self.test = test
        self.folder = tempfile.mkdtemp(prefix="glimmerbox-wayland-")
        self.shots = os.path.join(self.folder, "shots")
        os.mkdir(self.shots)
        self.owned = []
        self.program = None
        test.addCleanup(self.end)

    def end(self):
        for process in reversed(self.owned):
            if process.poll() is None:
                process.kill()
                process.wait()
        if self.program is not None and self.program.returncode not in (0, -signal.SIGKILL):
            # What the program said before it ended on its own.
            with open(os.path.join(self.folder, "program.log")) as log:
                print(f"the program ended with {self.program.returncode}:\n{log.read()}",
                      file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)

    def show(self, picture, title, native, redrawn=None):
        """Shows picture in a window of its own: a native Wayland one, or one on XWayland; the
        native one drawn again every redrawn milliseconds if given, the same pixels each time."""
        path = os.path.join(self.folder, f"{title}.png")
        picture.save(path)
        if native:
            command = [PICTURE_WINDOW, path, title] + ([str(redrawn)] if redrawn else [])
            env = {**os.environ, "QT_QPA_PLATFORM": "wayland"}
        else:
            command = ["/usr/bin/display", "-title", title, "-borderwidth", "0", path]
            env = dict(os.environ)
        viewer = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.owned.append(viewer)
        wait_until(lambda: title in subprocess.run(["swaymsg", "-t", "get_tree"],
                                                   capture_output=True, text=True).stdout,
                   f"the window {title}")
        return viewer

    def start(self, target, file_type=0, cursor=0):
        """The program from a folder of its own with its settings there, as scripts/run starts it
        (Qt on XWayland, the default)."""
        place = os.path.join(self.folder, "program")
        os.mkdir(place)
        with open(os.path.join(place, "Glimmerbox.ini"), "wb") as ini:
            ini.write((f"[TabPage2]\r\nStillCapTarget={target}\r\nCheckCursorCap={cursor}\r\n"
                       f"[TabPage3]\r\nCheckSeqStillFile=1\r\nSeqStillFileDir={self.shots}\r\n"
                       f"SeqStillFilePrefix=w\r\nSeqStillFileType={file_type}\r\n").encode())
        copy_program(EXECUTABLE, os.path.join(place, "glimmerbox"))
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        self.log = open(os.path.join(self.folder, "program.log"), "w")
        self.program = subprocess.Popen([os.path.join(place, "glimmerbox")],
                                        env={**env, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"},
                                        stdout=self.log, stderr=self.log)
        self.owned.append(self.program)
        self.app = self.accessible()
        return self.program

    def accessible(self):
        # A press is answered only once the box it opened is closed: the call may give up first.
        Atspi.set_timeout(1000, -1)
        return accessible_application(self.program)

    def control(self, role, name, root=None, timeout=20):
        def search():
            found = descendants(root or self.app,
                                lambda a: a.getRoleName() == role and a.name == name)
            return found[0] if found else None
        return wait_until(search, f"a {role} {name}", timeout)

    @staticmethod
    def press(accessible):
        try:
            accessible.queryAction().doAction(0)
        except GLib.Error:
            pass  # no answer until the box it opened is closed

    def stop(self):
        """Ends the program as the session does, its folder put aside for the next start; its
        exit status."""
        self.program.terminate()
        status = self.program.wait(timeout=10)
        self.owned.remove(self.program)
        place = os.path.join(self.folder, "program")
        os.rename(place, f"{place}-{time.monotonic_ns()}")
        return status

    def files(self):
        return sorted(os.listdir(self.shots))

    def command_line(self, *arguments, settings=None):
        """The program run from a script, as a desktop's shortcut runs it, from a folder of its
        own with the settings given there; the finished process, its output as text. The
        libraries that its processes load are in its standard error (LD_DEBUG)."""
        place = tempfile.mkdtemp(prefix="command-line-", dir=self.folder)
        if settings is not None:
            with open(os.path.join(place, "Glimmerbox.ini"), "wb") as ini:
                ini.write(settings)
        copy_program(EXECUTABLE, os.path.join(place, "glimmerbox"))
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        return subprocess.run([os.path.join(place, "glimmerbox"), *arguments],
                              env={**env, "LD_DEBUG": "libs"}, capture_output=True, text=True,
                              timeout=60), place

    def capture(self):
        """Presses Start and waits for the next file; its picture."""
        before = len(self.files())
        self.press(self.control("push button", START))
        names = wait_until(lambda: len(self.files()) > before and self.files(), "a file")
        return wait_until(lambda: whole_picture(os.path.join(self.shots, names[-1])),
                          "the whole file")

    def refused(self):
        """Presses Start; the message comes up and no file is written."""
        before = self.files()
        self.press(self.control("push button", START))
        box = self.message_box()
        time.sleep(0.5)
        self.test.assertEqual(self.files(), before)
        self.test.assertIsNone(self.program.poll(), "the program ended")
        self.press(self.control("push button", "OK", root=box))
        wait_until(lambda: self.message_box(timeout=0) is None, "the message closed")

    def message_box(self, timeout=20):
        """The open window that shows the capture's message, or None once there is none."""
        def search():
            for i in range(self.app.childCount):
                window = self.app.getChildAtIndex(i)
                try:
                    if window is not None and showing(window) and self.control("label", NOT_CAPTURED, root=window,
                                                        timeout=0):
                        return window
                except (AssertionError, GLib.Error):
                    continue
            return None
        if timeout == 0:
            return search()
        return wait_until(search, "the message", timeout)

    def capture_hole(self, what="the hole"):
        """A capture of the frame's hole, checked against the compositor's picture of the still
        screen just before: a picture of the patterns, pixel for pixel; the picture."""
        shot = stable_screen(self.folder)
        captured = self.capture()
        assert_not_flat(self.test, captured, what)
        assert_same(self.test, captured, crop(shot, self.hole(), outputs()[0][4]), what)
        return captured

    def status_text(self, part):
        """The status bar's part, as the lowest two labels of the main window, left to right."""
        main = wait_until(lambda: [w for w in (self.app.getChildAtIndex(i)
                                               for i in range(self.app.childCount))
                                   if w is not None and w.getRoleName() == "dialog"],
                          "the main window")[0]
        labels = [a for a in descendants(main, lambda a: a.getRoleName() == "label")
                  if showing(a)]

        def extents(a):
            return a.queryComponent().getExtents(Atspi.CoordType.SCREEN)
        labels.sort(key=lambda a: extents(a).y)
        return sorted(labels[-2:], key=lambda a: extents(a).x)[part].name

    def hole(self):
        """The frame's hole, in logical coordinates: below its caption, above its status band."""
        x, y, width, height = settled_geometry(FRAME_TITLE)
        border, caption, band = 4, 18, 22
        return x + border, y + border + caption, width - 2 * border, height - 2 * border - caption - band


def key(name):
    """A key pressed on XWayland's keyboard, for the window that the compositor made active."""
    subprocess.run(["xdotool", "key", name], check=True, timeout=20)


class Mouse:
    """A pointer of the test's own on the desktop, which has no input device of its own."""

    def __init__(self, desktop):
        x, y, width, height = outputs()[0][:4]
        self.process = subprocess.Popen([os.environ["GLIMMERBOX_VIRTUAL_POINTER"], str(x + width),
                                         str(y + height)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        desktop.owned.append(self.process)

    def step(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "ok", "the pointer's step not taken"

    def move(self, point):
        self.step(f"{point[0]} {point[1]}")

    def click(self, point):
        self.move((point[0] - 1, point[1] - 1))  # the window entered at the first motion
        self.move(point)
        self.step("down")
        self.step("up")

    def drag(self, start, delta, steps=10):
        """Presses at start and moves by delta in even steps before letting go, as a hand does."""
        # Two motions, as a hand makes many: XWayland places the pointer on the window it
        # entered only at the first motion inside.
        self.move((start[0] - 1, start[1] - 1))
        self.move(start)
        time.sleep(0.1)
        self.step("down")
        time.sleep(0.3)  # the window asks the compositor to take the drag over
        for i in range(1, steps + 1):
            self.move((start[0] + delta[0] * i // steps, start[1] + delta[1] * i // steps))
            time.sleep(0.03)
        time.sleep(0.1)
        self.step("up")


class PortalTalk:
    """What the program and the desktop's screen-sharing service say to each other, as the bus's
    own monitor shows it: each choice of sources the program asks for, and each answer."""

    def __init__(self, desktop):
        self.path = os.path.join(desktop.folder, "bus.log")
        with open(self.path, "w") as log:
            monitor = subprocess.Popen(
                ["dbus-monitor", "--session",
                 "type='method_call',interface='org.freedesktop.portal.ScreenCast',"
                 "member='SelectSources'",
                 "type='signal',interface='org.freedesktop.portal.Request',member='Response'"],
                stdout=log, stderr=subprocess.DEVNULL)
        desktop.owned.append(monitor)
        # It names itself on the bus once it listens.
        wait_until(lambda: os.path.getsize(self.path) > 0, "the bus's monitor")

    def messages(self, kind):
        with open(self.path) as log:
            return [m for m in re.split(r"^(?=\S)", log.read(), flags=re.M) if m.startswith(kind)]

    @staticmethod
    def value(message, key, kind):
        found = re.search(rf'string "{key}"\s+variant\s+{kind} "?([^"\s]*)"?', message)
        return found and found.group(1)

    def cursor_modes(self):
        """The pointer mode of each choice asked for."""
        return [int(self.value(m, "cursor_mode", "uint32")) for m in self.messages("method call")]

    def tokens_sent(self):
        """The restore token of each choice asked for that had one."""
        return [t for t in (self.value(m, "restore_token", "string")
                            for m in self.messages("method call")) if t]

    def tokens_handed_out(self):
        """The restore token of each answer that had one."""
        return [t for t in (self.value(m, "restore_token", "string")
                            for m in self.messages("signal")) if t]

    def stream_sizes(self):
        """The size each answer that granted streams told for its first stream."""
        return [tuple(int(v) for v in found.groups()) for found in (
            re.search(r'string "size"\s+variant\s+struct {\s+int32 (\d+)\s+int32 (\d+)', m)
            for m in self.messages("signal") if '"streams"' in m) if found]


def token_path():
    """Where the program keeps the desktop's token."""
    return os.path.join(os.environ["XDG_STATE_HOME"], "glimmerbox", "screencast-token")


def kept_token():
    """The desktop's token as the program keeps it."""
    with open(token_path()) as f:
        return f.read().strip()


def media_servers():
    """The pids of the desktop's media server: the pipewire processes of its runtime folder."""
    runtime = os.environ["XDG_RUNTIME_DIR"].encode()
    found = []
    for pid in (p for p in os.listdir("/proc") if p.isdigit()):
        try:
            with open(f"/proc/{pid}/comm") as comm, open(f"/proc/{pid}/environ", "rb") as env:
                if comm.read().strip() == "pipewire" and \
                        b"XDG_RUNTIME_DIR=" + runtime + b"\0" in env.read():
                    found.append(int(pid))
        except OSError:
            continue
    return found


def choices_shown():
    """How often the desktop's chooser asked its user which screen to share (--chooser-counts)."""
    try:
        with open(os.path.join(os.environ["XDG_RUNTIME_DIR"], "choices")) as log:
            return len(log.read().splitlines())
    except FileNotFoundError:
        return 0


def loaded_libraries(ld_debug):
    """The libraries the dynamic loader started in the processes whose LD_DEBUG=libs output this
    is."""
    return set(re.findall(r"calling init: (\S+)", ld_debug))


def told(ld_debug):
    """What a process said on standard error, without the loader's notes."""
    return "\n".join(line for line in ld_debug.splitlines()
                     if not re.match(r"\s*\d+:", line) and line.strip())


def crop(shot, rect, scale):
    x, y, width, height = (round(v * scale) for v in rect)
    return shot.crop((x, y, x + width, y + height))


def assert_same(test, captured, expected, what):
    test.assertEqual(captured.size, expected.size, what)
    difference = ImageChops.difference(captured, expected).getbbox()
    test.assertIsNone(difference, f"{what}: pixels differ within {difference}")


def assert_not_flat(test, picture, what):
    """A picture of the patterns, not a black or single-coloured one."""
    test.assertGreater(len(set(picture.getdata())), 50, f"{what} shows no pattern")


def stand_in_screen(desktop, offer, layout, width, height):
    """The stand-in producer of GPU buffers ($GLIMMERBOX_GPU_PRODUCER) offering offer in layout,
    and the stand-in screen-sharing service that grants its stream; both end with the desktop."""
    producer = subprocess.Popen([os.environ["GLIMMERBOX_GPU_PRODUCER"], offer, layout,
                                 f"{width}x{height}"], stdout=subprocess.PIPE, text=True)
    desktop.owned.append(producer)
    ready = producer.stdout.readline().split()
    assert ready[:1] == ["node"], f"the producer said {ready}"
    service = subprocess.Popen([STAND_IN_PORTAL, ready[1], str(width), str(height)],
                               stdout=subprocess.PIPE, text=True)
    desktop.owned.append(service)
    assert service.stdout.readline().strip() == "ready", "the stand-in service did not start"


def producer_picture(width, height):
    """The stand-in producer's picture, worked out here from its rule (TestPattern)."""
    rows = bytearray()
    for y in range(height):
        rows += bytes(channel for x in range(width)
                      for channel in ((x * 4 + y) % 256, (y * 6 + 1) % 256,
                                      (255 - x * 3 - y * 2) % 256))
    return Image.frombytes("RGB", (width, height), bytes(rows))


class OnWayland(unittest.TestCase):

    def scale(self):
        return outputs()[0][4]

    def test_frame_and_desktop(self):
        """The frame's hole and the whole desktop, pixel for pixel as the compositor shows them,
        over a native Wayland window and an XWayland one; a later capture sees the screen as it is
        then."""
        desktop = Desktop(self)
        scale = self.scale()
        x, y, width, height = outputs()[0][:4]
        desktop.show(pattern(640, 720, 1), "native pattern", native=True)
        if scale == 1:
            desktop.show(pattern(640, 720, 2), "x pattern", native=False)
        desktop.start(FRAME)
        hole = desktop.hole()
        captured = desktop.capture_hole()
        self.assertEqual(captured.size, (round(hole[2] * scale), round(hole[3] * scale)))

        # The screen changes under the frame; the next capture shows it. The new window is drawn
        # a moment after it is known, and the others are laid out again.
        desktop.show(pattern(640, 720, 3), "changed pattern", native=True)
        wait_until(lambda: ImageChops.difference(crop(screenshot(desktop.folder), hole, scale),
                                                 captured).getbbox(), "the screen changed")
        later = desktop.capture_hole("the changed hole")
        self.assertIsNotNone(ImageChops.difference(later, captured).getbbox(), "the same picture")

    def test_nudged_frame(self):
        """The nudge buttons ask the compositor to move and size the frame, which it may refuse;
        whatever it did, the capture takes the hole where the frame really is."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 9), "native pattern", native=True)
        desktop.start(FRAME)
        arrows = descendants(desktop.app, lambda a: a.getRoleName() == "push button" and
                             a.name in ("↑", "↓", "←", "→"))
        self.assertEqual(len(arrows), 8)
        granted = {}
        for arrow in arrows:
            before = x_geometry(FRAME_TITLE)
            for _ in range(10):  # ten pixels' worth, so that a change shows beyond doubt
                desktop.press(arrow)
            time.sleep(0.3)
            after = x_geometry(FRAME_TITLE)
            granted.setdefault(arrow.name, []).append(
                "x %+d y %+d width %+d height %+d" % tuple(a - b for a, b in zip(after, before)))
        # Which of the window's own moves and resizes the compositor let through, for the notes.
        print(f"nudges on this compositor: {granted}", file=sys.stderr)
        desktop.capture_hole()

    def test_dragged_frame(self):
        """The user drags the frame by its caption and sizes it by its grip with a mouse (a
        virtual one); each capture takes the hole where the frame then is."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 11), "native pattern", native=True)
        desktop.start(FRAME)
        mouse = Mouse(desktop)
        # Near the caption's left end and at the grip: the compositor puts the main window over
        # the middle of the frame.
        for what, grab, delta in (("caption", lambda g: (g[0] + 12, g[1] + 10), (-60, -20)),
                                  ("grip", lambda g: (g[0] + g[2] - 6, g[1] + g[3] - 6),
                                   (50, 20))):
            with self.subTest(what):
                before = x_geometry(FRAME_TITLE)
                mouse.drag(grab(before), delta)
                moved = wait_until(lambda: x_geometry(FRAME_TITLE) != before and
                                   x_geometry(FRAME_TITLE), f"the frame dragged by its {what}")
                # By the drag, within the pixel a scaled compositor may round the pointer to.
                change = [a - b for a, b in zip(moved, before)]
                expected = [*delta, 0, 0] if what == "caption" else [0, 0, *delta]
                self.assertLessEqual(max(abs(c - e) for c, e in zip(change, expected)), 1,
                                     f"moved by {change}, dragged by {delta}")
                mouse.move((5, 5))  # out of the way of the hole
                desktop.capture_hole()

    def test_pointer_option(self):
        """With the pointer option the desktop draws the pointer into the stream, and nothing is
        drawn over it: the pointer in the hole is in the picture as on the screen. (This
        compositor draws its pointer into every frame, so the option's absence shows only in what
        is asked: test_pointer_mode_asked.)"""
        desktop = Desktop(self)
        scale = self.scale()
        desktop.show(pattern(640, 720, 10), "native pattern", native=True)
        desktop.start(FRAME, cursor=1)
        without = stable_screen(desktop.folder)
        hole = desktop.hole()
        without = crop(without, hole, scale)
        mouse = Mouse(desktop)
        mouse.move((hole[0] + hole[2] // 2 - 1, hole[1] + hole[3] // 2 - 1))
        mouse.move((hole[0] + hole[2] // 2, hole[1] + hole[3] // 2))
        shot = stable_screen(desktop.folder)
        self.assertIsNotNone(ImageChops.difference(crop(shot, hole, scale), without).getbbox(),
                             "no pointer on the screen")
        captured = desktop.capture()
        assert_not_flat(self, captured, "the hole")
        self.assertEqual(desktop.hole(), hole, "the frame moved")
        assert_same(self, captured, crop(shot, hole, scale), "the hole with the pointer")

    def test_pointer_mode_asked(self):
        """The pointer option asks the desktop to leave the pointer out of the stream or to draw
        it in; turned on mid-run, the next capture asks again. (This compositor draws its pointer
        into every frame whatever it is asked, so only the question shows the option off.)"""
        hidden, embedded = 1, 2
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 11), "native pattern", native=True)
        questions = PortalTalk(desktop)
        desktop.start(FRAME, cursor=0)
        desktop.capture()
        self.assertEqual(questions.cursor_modes(), [hidden])
        desktop.press(desktop.control("page tab", "入力"))
        desktop.press(desktop.control("check box", "マウスカーソルのキャプチャ"))
        desktop.press(desktop.control("page tab", "メイン"))  # where Start is; the page is read
        assert_not_flat(self, desktop.capture(), "the hole")
        self.assertEqual(questions.cursor_modes(), [hidden, embedded])
        desktop.capture()
        self.assertEqual(questions.cursor_modes(), [hidden, embedded], "asked once per mode")

    def test_still_screen(self):
        """Captures of a screen that does not change between them are one file, byte for byte,
        and it is what the compositor shows; once a window changes what the hole shows, the next
        capture shows that, as the compositor does."""
        desktop = Desktop(self)
        scale = self.scale()
        desktop.show(pattern(640, 720, 17), "native pattern", native=True)
        desktop.start(FRAME)
        # The main window out of sight, in the compositor's scratchpad: its preview changes with
        # every capture, and over the hole (where the compositor puts it) a change it is.
        # Once the compositor knows the window: it may be mapped a moment after the program
        # answers on the accessibility bus.
        wait_until(lambda: subprocess.run(
            ["swaymsg", f'[pid={desktop.program.pid} title="^(?!{FRAME_TITLE}$)"] '
             "move scratchpad"], capture_output=True, timeout=20).returncode == 0,
            "the main window in the scratchpad")
        hole = desktop.hole()
        shot = stable_screen(desktop.folder)
        pictures = [desktop.capture() for _ in range(3)]
        contents = {open(os.path.join(desktop.shots, name), "rb").read()
                    for name in desktop.files()}
        self.assertEqual(len(contents), 1, "a still screen's files differ")
        assert_same(self, pictures[0], crop(shot, hole, scale), "the still hole")

        desktop.show(pattern(640, 720, 18), "changed pattern", native=True)
        wait_until(lambda: ImageChops.difference(crop(screenshot(desktop.folder), hole, scale),
                                                 pictures[0]).getbbox(), "the screen changed")
        changed = stable_screen(desktop.folder)
        after = desktop.capture()
        assert_same(self, after, crop(changed, desktop.hole(), scale), "the changed hole")

    def test_second_run(self):
        """The program started again on the same desktop, whose service has already sent the
        still screen to the first run, captures it too."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 12), "native pattern", native=True)
        desktop.start(FRAME)
        first = desktop.capture()
        self.assertEqual(desktop.stop(), 0)
        for name in desktop.files():
            os.remove(os.path.join(desktop.shots, name))
        desktop.start(FRAME)
        again = desktop.capture_hole()
        self.assertEqual(again.size, first.size)

    def test_start_and_stop_from_the_command_line(self):
        """--start and --stop reach the window on the desktop over the session's bus and do what
        its buttons do: a continuous run of the desktop, read through the screen-sharing service,
        until --stop; and --capture is taken by the window under its counter."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 8), "native pattern", native=True)
        desktop.start(DESKTOP)
        toggle = desktop.control("check box", "連続キャプチャON/OFF").queryAction()
        toggle.doAction([toggle.getName(i) for i in range(toggle.nActions)].index("Toggle"))
        launcher = os.path.join(desktop.folder, "program", "glimmerbox")

        def command(option):
            done = subprocess.run([launcher, option], capture_output=True, text=True, timeout=30)
            return done.returncode, done.stderr.strip()
        self.assertEqual(command("--start"), (0, ""))
        names = wait_until(lambda: [n for n in desktop.files() if not n.startswith(".")],
                           "the run's first file")
        assert_not_flat(self, wait_until(lambda: whole_picture(
            os.path.join(desktop.shots, names[0])), "the whole file"), "the desktop")
        wait_until(lambda: desktop.status_text(0) == "連続キャプチャ中", "the run's status")
        start = desktop.control("push button", START)
        self.assertFalse(start.getState().contains(Atspi.StateType.ENABLED))
        self.assertEqual(command("--start"), (1, "glimmerbox: キャプチャ中です。"))
        self.assertEqual(command("--stop"), (0, ""))
        wait_until(lambda: desktop.status_text(0) == "", "the idle status")
        self.assertTrue(start.getState().contains(Atspi.StateType.ENABLED))
        self.assertEqual(command("--stop"), (1, "glimmerbox: キャプチャ中ではありません。"))
        # A capture under sequential names is the window's too: its counter names the file.
        taken = [n for n in desktop.files() if not n.startswith(".")]
        done = subprocess.run([launcher, "--capture", "desktop"], capture_output=True, text=True,
                              timeout=30)
        self.assertEqual((done.returncode, done.stderr.strip()), (0, ""))
        self.assertEqual(done.stdout.strip(),
                         os.path.join(desktop.shots, f"w{len(taken):06d}.bmp"))
        assert_not_flat(self, whole_picture(done.stdout.strip()), "the window's capture")
        self.assertEqual(desktop.stop(), 0)

    def test_desktop(self):
        """The desktop source gives every output: what the compositor shows, where it has a
        stream for it, and black where it has none."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 4), "native pattern", native=True)
        desktop.start(DESKTOP)
        shot = stable_screen(desktop.folder)
        captured = desktop.capture()
        assert_not_flat(self, captured, "the desktop")
        first = outputs()[0]
        scale = first[4]
        everything = [o[:4] for o in outputs()]
        right = max(o[0] + o[2] for o in everything)
        bottom = max(o[1] + o[3] for o in everything)
        self.assertEqual(captured.size, (round(right * scale), round(bottom * scale)))
        assert_same(self, crop(captured, first[:4], scale), crop(shot, first[:4], scale),
                    "the first output")

    def test_active_window_and_clipboard(self):
        """The active window is not known on Wayland: the message, no file. A picture copied by
        an XWayland program is saved through XWayland's clipboard."""
        desktop = Desktop(self)
        desktop.start(ACTIVE_WINDOW)
        desktop.refused()
        desktop.stop()

        desktop.start(CLIPBOARD)
        time.sleep(1.0)  # past the half second after the start in which changes are let pass
        copied = pattern(97, 61, 5)
        path = os.path.join(desktop.folder, "copied.png")
        copied.save(path)
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i",
                                  path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.owned.append(owner)
        names = wait_until(desktop.files, "the copied picture saved")
        saved = wait_until(lambda: whole_picture(os.path.join(desktop.shots, names[0])),
                           "the whole file")
        assert_same(self, saved, copied, "the copied picture")

    def test_active_window_greyed_out(self):
        """The active window, which the desktop cannot give, is greyed out among the sources: the
        keyboard passes over it, from the desktop down to the clipboard and up again. (The
        accessibility bus tells every item enabled, so the keys' effect is read instead.)"""
        desktop = Desktop(self)
        desktop.start(DESKTOP)
        desktop.press(desktop.control("page tab", "入力"))
        sources = desktop.control("combo box", "デスクトップウィンドウ")
        # A click opens the list and gives the window the keyboard; Escape leaves the focus on
        # the closed box, as a user's Tab would. On a busy machine the release may come late
        # enough to choose the item under the pointer, the current one, and close the list
        # again: the box has the keyboard either way.
        # Where the box is once the window has been placed; a click that a busy desktop lost
        # is given again, as a user would.
        def extents():
            box = sources.queryComponent().getExtents(Atspi.CoordType.SCREEN)
            return box.x, box.y, box.width, box.height

        def settled():
            before = extents()
            time.sleep(0.25)
            return extents() == before and before
        box = wait_until(settled, "the window placed")
        mouse = Mouse(desktop)
        for attempt in range(2):
            mouse.click((box[0] + box[2] // 2, box[1] + box[3] // 2))
            try:
                state = wait_until(lambda: {Atspi.StateType.EXPANDED, Atspi.StateType.FOCUSED} &
                                   set(sources.getState().get_states()), "the list open",
                                   timeout=10 if attempt == 0 else 20)
                break
            except AssertionError:
                if attempt == 1:
                    raise
        if Atspi.StateType.EXPANDED in state:
            key("Escape")
        wait_until(lambda: sources.getState().contains(Atspi.StateType.FOCUSED),
                   "the sources focused")
        self.assertEqual(desktop.status_text(1), "デスクトップウィンドウ")
        for pressed, name in (("Down", "クリップボード経由"), ("Up", "デスクトップウィンドウ")):
            key(pressed)
            wait_until(lambda: desktop.status_text(1) == name, f"{name} after {pressed}",
                       timeout=5)

    def test_stream_ends(self):
        """The media server goes away mid-run: the next capture gives the message, no file."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 6), "native pattern", native=True)
        desktop.start(FRAME)
        desktop.capture()
        for pid in media_servers():
            os.kill(pid, signal.SIGKILL)
        desktop.refused()

    def test_server_stopped(self):
        """The media server stops mid-run (SIGSTOP) while the screen is still, so that no frame
        comes: the next capture gives the message and no file, not the frame held from before,
        and the program goes on answering. Once the server runs again, a capture takes the screen
        as it is."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 13), "native pattern", native=True)
        desktop.start(FRAME)
        desktop.capture_hole()
        servers = media_servers()
        self.assertTrue(servers, "no media server found")
        for pid in servers:
            os.kill(pid, signal.SIGSTOP)
        try:
            desktop.refused()
        finally:
            for pid in servers:
                os.kill(pid, signal.SIGCONT)
        desktop.capture_hole("the hole once the server runs again")

    def test_refused(self):
        """No service, or the user cancels: the message, no file. The service's answer is told
        on standard error, once for the two refusals."""
        desktop = Desktop(self)
        desktop.start(FRAME)
        desktop.refused()
        desktop.refused()  # asked again at the next capture, and refused again
        desktop.log.flush()
        with open(desktop.log.name, encoding="utf-8", errors="replace") as log:
            told = [line for line in log.read().splitlines() if line.startswith("glimmerbox: ")]
        self.assertEqual(len(told), 1, told)
        self.assertTrue(told[0].startswith(
            f"glimmerbox: {NOT_CAPTURED}: the screen-sharing service: "), told)

    def test_token_kept(self):
        """The first run asks and keeps the token the desktop handed out in the state folder,
        not the settings."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 7), "native pattern", native=True)
        talk = PortalTalk(desktop)
        desktop.start(FRAME)
        desktop.capture()
        self.assertEqual(talk.tokens_sent(), [])
        handed_out = talk.tokens_handed_out()
        self.assertTrue(handed_out, "no token handed out")
        self.assertEqual(kept_token(), handed_out[-1])
        with open(os.path.join(desktop.folder, "program", "Glimmerbox.ini"), "rb") as ini:
            self.assertNotIn(b"token", ini.read().lower())

    def test_token_restores(self):
        """After a restart of the desktop, whose chooser now cancels every question, the kept
        token brings the grant back without asking, and the desktop's newest token is kept."""
        kept = kept_token()
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 8), "native pattern", native=True)
        talk = PortalTalk(desktop)
        desktop.start(FRAME)
        desktop.capture_hole()
        self.assertEqual(talk.tokens_sent(), [kept])
        handed_out = talk.tokens_handed_out()
        self.assertEqual(kept_token(), handed_out[-1] if handed_out else kept)
        print(f"a new token handed out at the restore: {bool(handed_out) and handed_out[-1] != kept}",
              file=sys.stderr)

    def test_gpu_buffers(self):
        """A desktop whose compositor hands out its screen in GPU buffers, or in shared memory in
        another pixel layout than the real one here, stood in for by a producer and a
        screen-sharing service of the tests' own: buffers of the linear layout and shared memory
        are captured pixel for pixel in each layout; tiled ones, and a stream whose first frame
        never comes, only give the message, and no file."""
        width, height = outputs()[0][2:4]
        for offer, layout, captured in (("linear", "RGBx", True), ("linear", "BGRA", True),
                                        ("shared", "RGBA", True), ("shared", "xRGB", True),
                                        ("tiled", "RGBx", False), ("silent", "BGRx", False)):
            with self.subTest(offer=offer, layout=layout):
                desktop = Desktop(self)
                try:
                    stand_in_screen(desktop, offer, layout, width, height)
                    desktop.start(DESKTOP)
                    if captured:
                        assert_same(self, desktop.capture(), producer_picture(width, height),
                                    f"{offer} {layout}")
                    else:
                        desktop.refused()
                finally:
                    desktop.end()  # the service's name free for the next one

    def test_each_new_token_kept(self):
        """A desktop whose tokens are good for one restore only, stood in for by the tests' own
        service: a new stream (the pointer option turned on) sends the token kept, and the
        newest one handed out is kept."""
        width, height = outputs()[0][2:4]
        if os.path.exists(token_path()):
            os.remove(token_path())  # kept by an earlier test on this desktop
        desktop = Desktop(self)
        stand_in_screen(desktop, "shared", "BGRx", width, height)
        talk = PortalTalk(desktop)
        desktop.start(DESKTOP)
        desktop.capture()
        self.assertEqual(kept_token(), "token-1")
        desktop.press(desktop.control("page tab", "入力"))
        desktop.press(desktop.control("check box", "マウスカーソルのキャプチャ"))
        desktop.press(desktop.control("page tab", "メイン"))
        desktop.capture()
        self.assertEqual(talk.tokens_sent(), ["token-1"])
        self.assertEqual(talk.tokens_handed_out(), ["token-1", "token-2"])
        self.assertEqual(kept_token(), "token-2")

    def test_pipe_in_the_token_place(self):
        """A pipe where the token is kept, which nobody writes: the program neither waits on it
        nor keeps a token in it, and captures as it does without a token."""
        width, height = outputs()[0][2:4]
        if os.path.lexists(token_path()):
            os.remove(token_path())
        os.makedirs(os.path.dirname(token_path()), mode=0o700, exist_ok=True)
        os.mkfifo(token_path(), 0o600)
        self.addCleanup(os.remove, token_path())
        desktop = Desktop(self)
        stand_in_screen(desktop, "shared", "BGRx", width, height)
        talk = PortalTalk(desktop)
        desktop.start(DESKTOP)
        assert_same(self, desktop.capture(), producer_picture(width, height), "a pipe for a token")
        self.assertEqual(talk.tokens_sent(), [])
        self.assertTrue(stat.S_ISFIFO(os.lstat(token_path()).st_mode), "the pipe replaced")

    def assert_refused(self, run, what):
        """A command-line capture that failed: the window's message, status 1, no file."""
        result, place = run
        self.assertEqual(result.returncode, 1, f"{what}: {told(result.stderr)}")
        self.assertIn(NOT_CAPTURED, told(result.stderr), what)
        self.assertEqual(result.stdout, "", what)
        self.assertEqual(sorted(os.listdir(place)),
                         sorted(["glimmerbox", "glimmerbox-window", "glimmerbox-portal-capture"]),
                         f"{what}: a file left")

    def test_command_line_capture(self):
        """Once the window has been allowed to share the screen, the command line captures the
        desktop and a region with no question to the user: each file pixel for pixel what the
        compositor shows, its path printed, status 0, no GUI library loaded. With no output
        named the settings' folder, prefix and counter name the file. The active window, which
        the desktop does not give, is the window's message, status 1, no file."""
        desktop = Desktop(self)
        # Drawn again four times a second, as a desktop's clock is: this desktop sends a new
        # session nothing until the screen changes, once it has shared the screen before.
        desktop.show(pattern(640, 720, 14), "native pattern", native=True, redrawn=250)
        desktop.start(DESKTOP)
        desktop.capture()
        self.assertEqual(choices_shown(), 1, "the window was not asked once")
        desktop.stop()

        x, y, width, height, scale = outputs()[0]
        # A region is in the coordinates that the service tells its streams' places and sizes in:
        # the compositor's, where each monitor has its logical size, or the monitor's own pixels
        # where the service tells those for its size (the wlroots one does).
        talk = PortalTalk(desktop)
        for what, target, rect in (("the desktop", "desktop", (x, y, width, height)),
                                   ("a region", "region=37,51,301,203", (37, 51, 301, 203))):
            with self.subTest(what):
                shot = stable_screen(desktop.folder)
                output = os.path.join(desktop.folder, f"{target}.bmp")
                result, _ = desktop.command_line("--capture", target, "--output", output)
                self.assertEqual(result.returncode, 0, told(result.stderr))
                self.assertEqual(result.stdout, output + "\n")
                captured = whole_picture(output)
                assert_not_flat(self, captured, what)
                fineness = round(width * scale) / talk.stream_sizes()[-1][0]
                if target == "desktop":
                    assert_same(self, captured, crop(shot, rect, scale), what)
                else:
                    assert_same(self, captured, crop(shot, rect, fineness), what)
                self.assertEqual(choices_shown(), 1, f"{what}: the user asked again")
                gui = [lib for lib in loaded_libraries(result.stderr)
                       if re.search(r"libQt6(Gui|Widgets|WaylandClient|XcbQpa)", lib)]
                self.assertEqual(gui, [], f"{what}: GUI libraries loaded")
                self.assertTrue(any("libQt6DBus" in lib for lib in loaded_libraries(result.stderr)),
                                f"{what}: not through the portal's process")

        # The other two formats of the desktop: PNG as exact as BMP, JPEG of the same size and
        # close to the screen.
        for name in ("desktop.png", "desktop.jpg"):
            with self.subTest(name):
                shot = stable_screen(desktop.folder)
                output = os.path.join(desktop.folder, name)
                result, _ = desktop.command_line("--capture", "desktop", "--output", output)
                self.assertEqual(result.returncode, 0, told(result.stderr))
                captured = whole_picture(output)
                expected = crop(shot, (x, y, width, height), scale)
                if name.endswith(".png"):
                    assert_same(self, captured, expected, name)
                else:
                    # As far from the screen as another encoder's JPEG of it at the same quality.
                    self.assertEqual(captured.size, expected.size, name)
                    theirs = io.BytesIO()
                    expected.save(theirs, "JPEG", quality=75)
                    with Image.open(theirs) as decoded:
                        baseline = ImageChops.difference(decoded.convert("RGB"), expected)
                    worst = max(ImageStat.Stat(ImageChops.difference(captured, expected)).mean)
                    self.assertLess(worst, max(ImageStat.Stat(baseline).mean) + 1,
                                    f"{name}: far from the screen")

        with self.subTest("named by the settings"):
            settings = (f"[TabPage3]\r\nSeqStillFileDir={desktop.shots}\r\n"
                        "SeqStillFilePrefix=cl\r\nSeqStillFileType=0\r\nSeqStillFileCount=41\r\n"
                        ).encode()
            before = set(desktop.files())
            result, place = desktop.command_line("--capture", "region=0,0,64,48",
                                                 settings=settings)
            self.assertEqual(result.returncode, 0, told(result.stderr))
            named = sorted(set(desktop.files()) - before)
            self.assertEqual(named, ["cl000041.bmp"])
            self.assertEqual(result.stdout, os.path.join(desktop.shots, named[0]) + "\n")
            self.assertEqual(whole_picture(os.path.join(desktop.shots, named[0])).size,
                             (round(64 * fineness), round(48 * fineness)))
            with open(os.path.join(place, "Glimmerbox.ini"), "rb") as ini:
                self.assertIn(b"SeqStillFileCount=42\r\n", ini.read())

        with self.subTest("the pointer"):
            # Asked for drawn into the stream, in the one question of the capture, for the desktop
            # and for a region, whose streams are opened ahead.
            self.assertEqual(set(talk.cursor_modes()), {1}, "asked for without --pointer")
            for target in ("desktop", "region=10,10,50,50"):
                asked = len(talk.cursor_modes())
                output = os.path.join(desktop.folder, "pointer.bmp")
                result, _ = desktop.command_line("--capture", target, "--pointer", "--output",
                                                 output)
                self.assertEqual(result.returncode, 0, told(result.stderr))
                self.assertEqual(talk.cursor_modes()[asked:], [2], target)

        self.assert_refused(desktop.command_line("--capture", "window", "--output",
                                                 os.path.join(desktop.folder, "window.bmp")),
                            "the active window")
        self.assertFalse(os.path.exists(os.path.join(desktop.folder, "window.bmp")))
        self.assertEqual(choices_shown(), 1)

    def test_command_line_asked_once(self):
        """With no permission kept the command line asks the user, once: the next capture, and
        the window's, are let through by the token it kept where the window keeps it."""
        if os.path.lexists(token_path()):
            os.remove(token_path())
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 15), "native pattern", native=True, redrawn=250)
        talk = PortalTalk(desktop)
        asked = choices_shown()
        for run in range(2):
            output = os.path.join(desktop.folder, f"run{run}.bmp")
            result, _ = desktop.command_line("--capture", "desktop", "--output", output)
            self.assertEqual(result.returncode, 0, told(result.stderr))
            assert_not_flat(self, whole_picture(output), f"run {run}")
            self.assertEqual(choices_shown(), asked + 1, f"asked again at run {run}")
        self.assertEqual(kept_token(), talk.tokens_handed_out()[-1])
        self.assertEqual(talk.tokens_sent(), [kept_token()])
        desktop.start(DESKTOP)
        desktop.capture()
        self.assertEqual(choices_shown(), asked + 1, "the window asked again")

    def test_command_line_shared_outputs(self):
        """The command line's desktop is the monitors the service shares, as it tells them: on a
        desktop of two outputs whose service shares the first, that output, pixel for pixel."""
        desktop = Desktop(self)
        desktop.show(pattern(640, 720, 16), "native pattern", native=True, redrawn=250)
        first = outputs()[0]
        self.assertGreater(len(outputs()), 1, "one output only")
        shot = stable_screen(desktop.folder)
        output = os.path.join(desktop.folder, "desktop.bmp")
        result, _ = desktop.command_line("--capture", "desktop", "--output", output)
        self.assertEqual(result.returncode, 0, told(result.stderr))
        captured = whole_picture(output)
        assert_not_flat(self, captured, "the desktop")
        assert_same(self, captured, crop(shot, first[:4], first[4]), "the shared output")

    def test_command_line_refused(self):
        """No screen-sharing service, or the user cancels its question: the window's message on
        standard error with the service's answer, status 1, and no file, for the desktop and a
        region alike."""
        desktop = Desktop(self)
        for target in ("desktop", "region=0,0,100,100"):
            with self.subTest(target):
                output = os.path.join(desktop.folder, "refused.bmp")
                run = desktop.command_line("--capture", target, "--output", output)
                self.assert_refused(run, target)
                self.assertFalse(os.path.exists(output))
                self.assertIn(f"glimmerbox: {NOT_CAPTURED}: the screen-sharing service",
                              told(run[0].stderr))


SCENARIOS = {
    "capture": ["test_frame_and_desktop", "test_nudged_frame", "test_dragged_frame",
                "test_pointer_option", "test_pointer_mode_asked", "test_still_screen", "test_second_run",
                "test_desktop",
                "test_start_and_stop_from_the_command_line",
                "test_active_window_and_clipboard", "test_active_window_greyed_out",
                "test_server_stopped",
                "test_stream_ends"],
    "outputs": ["test_desktop", "test_command_line_shared_outputs"],
    "refused": ["test_refused", "test_command_line_refused"],
    "command-line": ["test_command_line_capture", "test_command_line_asked_once"],
    "token-kept": ["test_token_kept"],
    "token-restores": ["test_token_restores"],
    "gpu": ["test_gpu_buffers", "test_each_new_token_kept", "test_pipe_in_the_token_place"],
}

if __name__ == "__main__":
    suite = unittest.TestSuite(OnWayland(name) for name in SCENARIOS[SCENARIO])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
