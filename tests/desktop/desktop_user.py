"""The whole program as a user has it: started as scripts/run starts it, driven by the real pointer
and keyboard (xdotool), read from outside: the accessibility bus, window geometry, screen
pixels, files and the saved settings."""

import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from program_copy import copy_program  # noqa: E402

FRAME_TITLE = "Display Capture Window"


def run(*command, timeout=20):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def xdotool(*args):
    return run("xdotool", *args)


def wait_until(condition, what, timeout=20):
    """condition's first true answer; fails the test after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def geometry(window):
    """The window's client area on the screen: x, y, width, height."""
    info = run("xwininfo", "-id", window)
    value = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def outer_geometry(window):
    """The window with the window manager's frame around it."""
    x, y, w, h = geometry(window)
    extents = run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    left, right, top, bottom = (0, 0, 0, 0)
    if "=" in extents:
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    return x - left, y - top, w + left + right, h + top + bottom


def net_wm_state(window):
    """The window's _NET_WM_STATE atoms by name, as the window manager keeps them."""
    held = run("xprop", "-id", window, "_NET_WM_STATE")
    return set(re.findall(r"_NET_WM_STATE_\w+", held))


def ask_to_close(window):
    """Asks the window manager to close the window, as a taskbar's or a pager's Close does: the
    EWMH close request, sent to the root window."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 24)]  # an XEvent is 24 longs at least
    display = xlib.XOpenDisplay(None)
    assert display, "no display"
    try:
        root = xlib.XDefaultRootWindow(display)
        message = ClientMessage(type=33, send_event=1, display=display, window=int(window),
                                message_type=xlib.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0),
                                format=32)
        message.data[1] = 2  # from a pager or taskbar
        substructure = (1 << 19) | (1 << 20)
        assert xlib.XSendEvent(display, root, 0, substructure, ctypes.byref(message))
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)


def overlap(a, b):
    width = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    height = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, width) * max(0, height)


def screen_picture(folder):
    """The whole screen as the X server holds it, taken by a program that is not ours."""
    path = os.path.join(folder, "screen.png")
    run("/usr/bin/import", "-window", "root", path)
    with Image.open(path) as picture:
        return picture.convert("RGB")


def show_picture(picture, folder, x, y, title="pattern"):
    """Shows picture at (x, y) in a viewer of ImageMagick's; returns the viewer's process."""
    path = os.path.join(folder, f"{title}.png")
    picture.save(path)
    viewer = subprocess.Popen(["/usr/bin/display", "-geometry", f"+{x}+{y}", "-title", title,
                               "-borderwidth", "0", path])
    run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}", timeout=20)
    return viewer


def pattern(width, height, seed=0):
    """A picture no two of whose neighbouring pixels are alike."""
    picture = Image.new("RGB", (width, height))
    picture.putdata([((x * 7 + seed) % 256, (y * 5 + seed) % 256, (x * y + seed) % 256)
                     for y in range(height) for x in range(width)])
    return picture


def wait_for_file(path, timeout=20):
    wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, path, timeout)
    time.sleep(0.2)  # the writer closes the file right after its last byte
    return path


def read_ini(path):
    """The saved settings as an independent reader sees them: {section: {key: value}}."""
    sections, current = {}, None
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8", errors="replace").splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.strip()] = value.strip()
    return sections


def enable_accessibility():
    """Turns the desktop's accessibility on, as a screen reader would, before a program starts."""
    run("gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
        "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
        "<true>")


def descendants(root, predicate):
    """Every control under root for which predicate holds, in the tree's order. Controls come and
    go while the program runs: one that went away on the way is passed over."""
    found, stack = [], [root]
    while stack:
        node = stack.pop()
        try:
            if node is not root and predicate(node):
                found.append(node)
            # A folder's files are many and none is a control the tests look for.
            if node.getRoleName() not in ("table", "tree table"):
                stack.extend(reversed([node.getChildAtIndex(i) for i in range(node.childCount)]))
        except Exception:
            continue
        stack = [n for n in stack if n is not None]
    return found


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def accessible_application(process):
    """The process's application on the accessibility bus, once it is there; fails the test if
    the process ends first."""
    def found():
        if process.poll() is not None:
            raise AssertionError("the program ended before it was on the accessibility bus")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == process.pid:
                    return app
            except Exception:
                continue
        return None
    return wait_until(found, "the program on the accessibility bus")


def scratch_folder():
    return tempfile.TemporaryDirectory(prefix="glimmerbox-desktop-")


class Program:
    """One run of the program from a copy of the executable in a folder of its own, where it keeps
    its settings."""

    def __init__(self, executable, folder, ini=None):
        self.folder = folder
        self.ini = os.path.join(folder, "Glimmerbox.ini")
        if ini is not None:
            with open(self.ini, "wb") as f:
                f.write(ini.replace("\n", "\r\n").encode())
        self.exe = os.path.join(folder, "glimmerbox")
        copy_program(executable, self.exe)
        # A home of its own: what Qt's dialogs remember of other runs stays out.
        self.process = subprocess.Popen([self.exe], env={**os.environ, "QT_QPA_PLATFORM": "xcb",
                                                         "HOME": folder},
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = self.top_level("Glimmerbox")

    # Windows

    def windows(self, title):
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", f"^{title}$"],
                               capture_output=True, text=True).stdout.split()
        # The search matches other names of a window too: keep those whose title is this one.
        return [w for w in found if subprocess.run(["xdotool", "getwindowname", w],
                                                   capture_output=True,
                                                   text=True).stdout.strip() == title]

    def top_level(self, title, timeout=20):
        def shown():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended before '{title}' appeared")
            found = self.windows(title)
            return found[-1] if found else None
        return wait_until(shown, f"the window '{title}'", timeout)

    def frame(self):
        return self.top_level(FRAME_TITLE)

    def frame_label(self):
        """The accessible label in the frame's status bar, once it is on view: "<width>x<height>"
        of the hole."""
        def found():
            labels = [a for root in self.accessible_windows() if root.name == FRAME_TITLE
                      for a in descendants(root, lambda a: a.getRoleName() == "label" and
                                           showing(a))]
            return next((a for a in labels if re.fullmatch(r"-?\d+x-?\d+", a.name)), None)
        return wait_until(found, "the frame's size label")

    def activate(self, window=None):
        window = window or self.window

        def active():
            if run("xdotool", "getactivewindow").strip() == window:
                return True
            subprocess.run(["xdotool", "windowactivate", window], capture_output=True)
            return False
        wait_until(active, "the focus")

    # Accessibility: where the controls are and which has the focus

    def application(self):
        return accessible_application(self.process)

    def find(self, role, name=None, timeout=20, window=None):
        """The first showing control of this role (and name) in the program, or in one window."""
        def search():
            roots = [self.application()]
            if window is not None:
                roots = [w for w in self.accessible_windows() if w.name == window]
            for root in roots:
                match = descendants(root, lambda a: a.getRoleName() == role and
                                    (name is None or a.name == name) and showing(a))
                if match:
                    return match[0]
            return None
        return wait_until(search, f"a {role} {name or ''}", timeout)

    def accessible_windows(self):
        app = self.application()
        return [app.getChildAtIndex(i) for i in range(app.childCount)]

    def names(self, role, window):
        """The names of every showing control of this role in the window of this title."""
        return [a.name for root in self.accessible_windows() if root.name == window
                for a in descendants(root, lambda a: a.getRoleName() == role and showing(a))]

    def focused(self, role):
        """The control of this role that has the keyboard focus, if one has."""
        found = descendants(self.application(), lambda a: a.getRoleName() == role and
                            a.getState().contains(pyatspi.STATE_FOCUSED))
        return found[-1] if found else None

    @staticmethod
    def centre(accessible):
        """The control's middle on the screen. Qt gives the bus its own, scaled, pixels."""
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        scale = float(os.environ.get("QT_SCALE_FACTOR", "1"))
        return round((box.x + box.width / 2) * scale), round((box.y + box.height / 2) * scale)

    def click(self, accessible):
        x, y = self.centre(accessible)
        xdotool("mousemove", str(x), str(y), "click", "1")

    def click_button(self, name, window=None):
        self.click(self.find("push button", name, window=window))

    def click_tab(self, name):
        self.click(self.find("page tab", name))

    def type_into(self, accessible, text):
        """Selects the edit's text and types text in its place."""
        self.click(accessible)
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", "5", text)

    def press(self, keys):
        xdotool("key", "--clearmodifiers", keys)

    # The end

    def wait_for_exit(self, timeout=15):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
