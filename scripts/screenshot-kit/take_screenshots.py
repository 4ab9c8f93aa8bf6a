"""Takes the pictures of docs/ from the real program on the X server of $DISPLAY.

take_screenshots.py EXECUTABLE OUTPUT-FOLDER

Everything that shows in them is fixed here or by the caller: the screen, the fonts, the window
manager's theme, the settings, the places of the windows, the wallpaper; there is no clock and no
pointer in them. The same program thus gives the same pictures on every run.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

# The settings the pictures show: sequential names in a folder of pictures.
SETTINGS = ("[TabPage2]\r\nStillCapTarget=0\r\nStillCapInterval=10\r\nStillCapTimer=5\r\n"
            "CheckCursorCap=0\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
            "SeqStillFileDir=/home/user/Pictures\r\nCheckStillFileSubDir=0\r\n"
            "SeqStillFilePrefix=shot\r\nSeqStillFileCount=42\r\nSeqStillFileType=0\r\n"
            "JpegQuality=75\r\n")

MAIN_TITLE = "Glimmerbox"
FRAME_TITLE = "Display Capture Window"
VERSION_TITLE = "Glimmerboxのﾊﾞｰｼﾞｮﾝ情報"

# Where the windows stand on the screen (the top left corner of each one's client area).
MAIN_PLACE = (40, 60)
FRAME_PLACE = (360, 90)
VERSION_PLACE = (40, 500)
# The main window's size in dialog units and where its tab strip lies in them.
MAIN_UNITS = (149, 199)
TAB_STRIP = (5, 5, 140)
TAB_COUNT = 3


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=20).stdout


def wallpaper(path, size):
    """A quiet picture for the desktop, so that the frame's hollow inside shows something."""
    width, height = size
    picture = Image.new("RGB", size)
    pixels = picture.load()
    for y in range(height):
        for x in range(width):
            square = ((x // 32) + (y // 32)) % 2
            pixels[x, y] = (60 + x * 80 // width + 12 * square, 96 + y * 60 // height,
                            150 + 12 * square)
    picture.save(path)


def find_window(process, title):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(process.pid), "--name", title],
                               capture_output=True, text=True).stdout.split()
        for window in found:
            if run("xdotool", "getwindowname", window).strip() == title:
                return window
        if process.poll() is not None:
            raise SystemExit("the program ended at start-up")
        time.sleep(0.05)
    raise SystemExit(f"no window {title!r} appeared")


def client_rect(window):
    """The window's own area on the screen, as the X server has it."""
    info = {}
    for line in run("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def frame_rect(window):
    """The window with the window manager's decoration around it."""
    x, y, width, height = client_rect(window)
    extents = run("xprop", "-id", window, "-notype", "_NET_FRAME_EXTENTS")
    left = right = top = bottom = 0
    if "=" in extents:
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    return x - left, y - top, width + left + right, height + top + bottom


def place(window, where):
    """Moves the window until its client area's corner stands where asked. A window that placed
    itself is moved by its frame's corner, one that did not by its client area's: the request is
    corrected by what each move did."""
    deadline = time.monotonic() + 10
    request = list(where)
    while client_rect(window)[:2] != where:
        if time.monotonic() > deadline:
            raise SystemExit(f"window {window} does not move to {where}")
        run("xdotool", "windowmove", window, str(request[0]), str(request[1]))
        time.sleep(0.1)
        x, y = client_rect(window)[:2]
        request = [request[0] + where[0] - x, request[1] + where[1] - y]


def settled_screen(folder):
    """The screen once nothing on it changes any more: three grabs in a row, a quarter second
    apart, alike (a blinking text cursor would never settle)."""
    path = os.path.join(folder, "screen.png")
    grabs = []
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        run("import", "-window", "root", path)
        with Image.open(path) as grab:
            grabs.append(grab.convert("RGB"))
        if len(grabs) >= 3 and all(g.tobytes() == grabs[-1].tobytes() for g in grabs[-3:]):
            return grabs[-1]
        time.sleep(0.25)
    raise SystemExit("the screen never settled")


def save(picture, rect, margin, path):
    x, y, width, height = rect
    box = (x - margin, y - margin, x + width + margin, y + height + margin)
    picture.crop(box).save(path, optimize=True)


def union(a, b):
    left, top = min(a[0], b[0]), min(a[1], b[1])
    right, bottom = max(a[0] + a[2], b[0] + b[2]), max(a[1] + a[3], b[1] + b[3])
    return left, top, right - left, bottom - top


def click_tab(window, index):
    x, y, width, height = client_rect(window)
    left, top, strip = TAB_STRIP
    tab_x = x + width * (left + strip * (index + 0.5) / TAB_COUNT) / MAIN_UNITS[0]
    tab_y = y + height * top / MAIN_UNITS[1] + 10
    run("xdotool", "mousemove", str(round(tab_x)), str(round(tab_y)), "click", "1")


def park_pointer():
    """The pointer goes where it hovers over nothing that shows in a picture."""
    width, height = (int(v) for v in run("xdotool", "getdisplaygeometry").split())
    run("xdotool", "mousemove", str(width - 1), str(height - 1))


def main():
    executable, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="glimmerbox-screenshots-") as folder:
        width, height = (int(v) for v in run("xdotool", "getdisplaygeometry").split())
        backdrop = os.path.join(folder, "wallpaper.png")
        wallpaper(backdrop, (width, height))
        # ImageMagick's display sets the root window's background and then reports failure.
        subprocess.run(["display", "-window", "root", backdrop], capture_output=True, timeout=20)

        program_folder = os.path.join(folder, "program")
        os.makedirs(program_folder)
        shutil.copy(executable, os.path.join(program_folder, "glimmerbox"))
        # The launcher becomes the window program, which lies beside it.
        shutil.copy(os.path.join(os.path.dirname(executable), "glimmerbox-window"), program_folder)
        with open(os.path.join(program_folder, "Glimmerbox.ini"), "w", newline="") as f:
            f.write(SETTINGS)
        process = subprocess.Popen([os.path.join(program_folder, "glimmerbox")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            main_window = find_window(process, MAIN_TITLE)
            frame = find_window(process, FRAME_TITLE)
            place(main_window, MAIN_PLACE)
            place(frame, FRAME_PLACE)
            run("xdotool", "windowactivate", "--sync", main_window)
            park_pointer()

            screen = settled_screen(folder)
            with Image.open(backdrop) as expected:
                if screen.getpixel((width - 1, 0)) != expected.getpixel((width - 1, 0)):
                    raise SystemExit("the wallpaper is not on the screen")
            main_rect, frame_rect_ = frame_rect(main_window), frame_rect(frame)
            save(screen, union(main_rect, frame_rect_), 16, os.path.join(output, "glimmerbox.png"))
            save(screen, main_rect, 0, os.path.join(output, "main-tab.png"))
            save(screen, frame_rect_, 24, os.path.join(output, "capture-frame.png"))
            for index, name in ((1, "input-tab.png"), (2, "output-tab.png")):
                click_tab(main_window, index)
                park_pointer()
                save(settled_screen(folder), main_rect, 0, os.path.join(output, name))
            click_tab(main_window, 0)
            park_pointer()

            run("xdotool", "windowactivate", "--sync", main_window)
            run("xdotool", "key", "F1")
            version = find_window(process, VERSION_TITLE)
            place(version, VERSION_PLACE)
            run("xdotool", "windowactivate", "--sync", version)
            park_pointer()
            save(settled_screen(folder), frame_rect(version), 0,
                 os.path.join(output, "version-dialog.png"))
        finally:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
