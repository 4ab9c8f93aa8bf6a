"""The Debian package installed for real on this machine, used, and purged again.

test_package.py PACKAGE.deb   (as root, on the X server of $DISPLAY)

apt-get installs the package; the program is started from its installed path as an unprivileged
user, shows its icon, captures the desktop into a file and keeps its settings in that user's
configuration folder, where its command line's capture advances the counter too, and started by root it keeps them in root's; apt-get purges the package. The machine is then as it was: the same
packages, and none of the package's files left.
"""

import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from glimmerbox_session import Glimmerbox, find_pattern, pattern_picture  # noqa: E402

DEB = None
USER = 65534  # nobody
PACKAGE = "glimmerbox"


def command(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=120,
                          **kwargs).stdout


def apt_get(*args):
    command("apt-get", "-y", *args, cwd=os.path.dirname(DEB),
            env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


def installed_packages():
    return set(command("dpkg-query", "-W", "-f", "${binary:Package} ${Version} ${db:Status-Abbrev}\n")
               .splitlines())


def is_installed(name):
    status = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", name],
                            capture_output=True, text=True).stdout
    return status.startswith("ii")


def package_paths():
    """Every path the package holds, folders included, as dpkg-deb lists them."""
    paths = []
    for line in command("dpkg-deb", "--contents", DEB).splitlines():
        path = line.split(None, 5)[5].split(" -> ")[0]
        path = "/" + path.lstrip("./").rstrip("/")
        if path != "/":
            paths.append(path)
    return paths


def window_property(window, name, *format_args):
    return command("xprop", "-id", window, "-notype", *format_args, name)


def window_icons(window):
    """_NET_WM_ICON's pictures by their width, each a list of (r, g, b, a)."""
    text = window_property(window, "_NET_WM_ICON", "-f", "_NET_WM_ICON", "32c", "=$0+")
    values = [int(v) for v in text.partition("=")[2].split(",") if v.strip()]
    icons, at = {}, 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        at += 2
        pixels = values[at:at + width * height]
        at += width * height
        icons[width] = [(v >> 16 & 255, v >> 8 & 255, v & 255, v >> 24 & 255) for v in pixels]
    return icons


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


class InstalledPackage(unittest.TestCase):
    def test_install_use_and_purge(self):
        before = installed_packages()
        paths = package_paths()
        existed = {path for path in paths if os.path.lexists(path)}
        print(f"The package holds {len(paths)} paths; {len(existed)} of them, folders, exist "
              "before it is installed.", flush=True)
        self.assertEqual([path for path in existed if not os.path.isdir(path)], [],
                         "files of the package are on the machine already")
        try:
            apt_get("install", f"./{os.path.basename(DEB)}")
            now = installed_packages()
            self.assertEqual({line.split()[0] for line in now - before}, {PACKAGE},
                             "installing the package installed other packages too")
            self.assertEqual(before - now, set(), "installing the package removed packages")
            listed = set(command("dpkg-query", "-L", PACKAGE).splitlines()) - {"/."}
            self.assertEqual(listed, set(paths))
            # What the package manager tells of the program: both desktops it runs on.
            told = command("dpkg-query", "-W", "-f", "${Description}", PACKAGE)
            for desktop in ("X11", "Wayland"):
                self.assertIn(desktop, told, "the package's description")
            self.assertEqual([path for path in paths if not os.path.lexists(path)], [])
            self.use_the_installed_program(paths)
        finally:
            if subprocess.run(["dpkg-query", "-W", PACKAGE], capture_output=True).returncode == 0:
                apt_get("purge", PACKAGE)
        self.assertEqual(installed_packages(), before, "the packages are not as they were")
        remaining = sorted(path for path in paths if os.path.lexists(path) and path not in existed)
        self.assertEqual(remaining, [], "paths of the package remain after the purge")
        self.assertEqual({path for path in paths if os.path.lexists(path)}, existed)
        print(f"After the purge none of the package's {len(paths) - len(existed)} own paths "
              "remains, and the packages are as they were.", flush=True)

    def use_the_installed_program(self, paths):
        entry = desktop_entry(next(path for path in paths
                                   if path.startswith("/usr/share/applications/")))
        executable = shutil.which(entry["Exec"], path="/usr/bin:/bin")
        self.assertEqual(executable, "/usr/bin/glimmerbox")
        with tempfile.TemporaryDirectory(prefix="glimmerbox-package-") as folder:
            os.chmod(folder, 0o755)
            home = os.path.join(folder, "home")
            config = os.path.join(home, "config")
            settings = os.path.join(config, "glimmerbox", "Glimmerbox.ini")
            shots = os.path.join(home, "shots")
            runtime = os.path.join(folder, "runtime")
            os.makedirs(os.path.dirname(settings))
            os.makedirs(runtime, mode=0o700)
            with open(settings, "wb") as f:
                f.write(("[TabPage2]\r\nStillCapTarget=1\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
                         f"SeqStillFileDir={shots}\r\nSeqStillFilePrefix=pkg\r\n"
                         "SeqStillFileCount=0\r\nSeqStillFileType=0\r\n").encode())
            os.chown(runtime, USER, USER)
            for top, folders, names in os.walk(home):
                for path in (top, *(os.path.join(top, name) for name in folders + names)):
                    os.chown(path, USER, USER)

            pattern = pattern_picture()
            pattern_path = os.path.join(folder, "pattern.png")
            pattern.save(pattern_path)
            viewer = subprocess.Popen(["/usr/bin/display", "-geometry", "+40+40", "-title",
                                       "pattern", pattern_path])
            self.addCleanup(viewer.wait)
            self.addCleanup(viewer.kill)
            command("xdotool", "search", "--sync", "--onlyvisible", "--name", "^pattern")

            program = Glimmerbox(None, os.path.dirname(executable), user=USER,
                                 env={"HOME": home, "XDG_CONFIG_HOME": config,
                                      "XDG_RUNTIME_DIR": runtime})
            try:
                window_class = window_property(program.window, "WM_CLASS")
                self.assertEqual(window_class.split("=")[1].split(",")[1].strip().strip('"'),
                                 entry["StartupWMClass"])
                icons = window_icons(program.window)
                self.assertTrue({16, 32} <= set(icons), sorted(icons))
                for size, pixels in icons.items():
                    installed = f"/usr/share/icons/hicolor/{size}x{size}/apps/{entry['Icon']}.png"
                    with Image.open(installed) as picture:
                        self.assertEqual(pixels, list(picture.convert("RGBA").getdata()),
                                         f"the window's icon at {size} px is not the desktop's")

                written = os.path.join(shots, "pkg000000.bmp")
                self.assertTrue(program.take_picture(folder, written), "no file was written")
                self.assertEqual(program.close_with_escape(), 0)
            finally:
                program.close()

            with Image.open(written) as shot:
                self.assertEqual(shot.size, tuple(int(v) for v in command(
                    "xdotool", "getdisplaygeometry").split()))
                self.assertIsNotNone(find_pattern(shot.convert("RGB"), pattern),
                                     "the picture does not hold what the screen showed")
            self.assertEqual(os.stat(written).st_uid, USER)
            saved = configparser.ConfigParser(interpolation=None)
            saved.optionxform = str
            saved.read(settings, encoding="utf-8")
            self.assertEqual(saved["TabPage3"]["SeqStillFileCount"], "1",
                             "the settings were not saved in the user's configuration folder")
            self.assertFalse(os.path.exists("/usr/bin/Glimmerbox.ini"))
            # The command line names its file by the same settings, and advances their counter.
            captured = subprocess.run(
                ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", executable,
                 "--capture", "desktop"], capture_output=True, text=True, timeout=60,
                env={**os.environ, "HOME": home, "XDG_CONFIG_HOME": config,
                     "XDG_RUNTIME_DIR": runtime})
            self.assertEqual((captured.returncode, captured.stderr), (0, ""))
            self.assertEqual(captured.stdout, os.path.join(shots, "pkg000001.bmp") + "\n")
            saved.read(settings, encoding="utf-8")
            self.assertEqual(saved["TabPage3"]["SeqStillFileCount"], "2")
            self.root_keeps_its_settings_at_home(executable, folder)

    def root_keeps_its_settings_at_home(self, executable, folder):
        """Root may write /usr/bin, but an installed program's settings go home all the same."""
        home = os.path.join(folder, "root-home")
        os.makedirs(home)
        stray = os.path.join(os.path.dirname(executable), "Glimmerbox.ini")
        program = Glimmerbox(None, os.path.dirname(executable),
                             env={"HOME": home, "XDG_CONFIG_HOME": ""})
        try:
            program.press("Escape")
            self.assertEqual(program.wait_for_exit(), 0)
        finally:
            program.close()
            if os.path.exists(stray):
                os.remove(stray)
                self.fail(f"root's run wrote {stray}")
        self.assertTrue(os.path.exists(os.path.join(home, ".config", "glimmerbox", "Glimmerbox.ini")))


def main():
    if os.geteuid() != 0:
        print("SKIPPED: installing the package needs root.")
        return 0
    if is_installed(PACKAGE):
        print(f"SKIPPED: {PACKAGE} is installed on this machine; the test would remove it.")
        return 0
    # An ended test still purges what it installed.
    def end(number, _):
        raise KeyboardInterrupt(f"signal {number}")
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, end)
    return 0 if unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result \
        .wasSuccessful() else 1


if __name__ == "__main__":
    DEB = os.path.abspath(sys.argv[1])
    sys.exit(main())
