"""`cmake --install` into a DESTDIR, as a packager runs it, with what it installs read back by
the desktop's own tools: desktop-file-validate, appstreamcli, man, lexgrog, librsvg, Pillow and
bash.

test_install.py CMAKE BUILD-FOLDER SOURCE-FOLDER APP-ID VERSION
"""

import configparser
import os
import pty
import re
import select
import socket
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from PIL import Image

CMAKE = BUILD = SOURCE = APP_ID = VERSION = None
NOBODY = 65534  # sway refuses to run as root
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PREFIXES = ("/usr", "/opt/glimmerbox")
LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# The command line's options, each with its other spelling and the words it takes, if any.
OPTIONS = {
    "--help": ("-h", ()),
    "--version": ("-V", ()),
    "--capture": (None, ("desktop", "window", "region=")),
    "--output": (None, ()),
    "--format": (None, ("bmp", "jpeg", "png")),
    "--quality": (None, ()),
    "--pointer": (None, ()),
    "--delay": (None, ()),
    "--start": (None, ()),
    "--stop": (None, ()),
}
SPELLINGS = set(OPTIONS) | {short for short, _ in OPTIONS.values() if short}
# The desktop entry's actions: what launchers and docks offer beside the program itself.
ACTIONS = {
    "start": ("Start capture", "キャプチャ開始", "glimmerbox --start"),
    "stop": ("Stop capture", "キャプチャ停止", "glimmerbox --stop"),
}


def expected_files():
    """Every file an install puts under its prefix, with its mode."""
    files = {
        "bin/glimmerbox": 0o755,
        "libexec/glimmerbox/glimmerbox-window": 0o755,
        "libexec/glimmerbox/glimmerbox-portal-capture": 0o755,
        f"share/applications/{APP_ID}.desktop": 0o644,
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
        f"share/metainfo/{APP_ID}.metainfo.xml": 0o644,
        "share/man/man1/glimmerbox.1.gz": 0o644,
        # Where bash-completion looks, below each folder of XDG_DATA_DIRS.
        "share/bash-completion/completions/glimmerbox": 0o644,
    }
    for size in ICON_SIZES:
        files[f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"] = 0o644
    return files


def tool(*command):
    """A checker's run: its exit status and everything it said."""
    done = subprocess.run(command, capture_output=True, text=True, timeout=60,
                          env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    return done.returncode, done.stdout + done.stderr


def manual_sections(page):
    """The rendered page's sections by their headings, each its lines."""
    sections, heading = {}, None
    for line in page.splitlines():
        if line and not line[0].isspace():
            heading = line
            sections[heading] = []
        elif heading:
            sections[heading].append(line)
    return sections


def complete(completion, folder, *words):
    """What bash offers for the last of the words after `glimmerbox`, as readline would ask the
    completion loaded from the file: the offers, and the options it sets for them."""
    script = r'''
source "$1"; shift
[[ $(complete -p glimmerbox) =~ -F\ ([^ ]+) ]] || exit 3
function=${BASH_REMATCH[1]}
compopt() { printf 'option\t%s\n' "$*"; }
COMP_WORDS=(glimmerbox "$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"$function" glimmerbox "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf 'offer\t%s\n' "${COMPREPLY[@]}"
'''
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", completion,
                           *words], capture_output=True, text=True, timeout=30, cwd=folder,
                          env={"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"})
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"bash: {done.returncode} {done.stderr}")
    said = [line.split("\t", 1) for line in done.stdout.splitlines()]
    offers = sorted(text for kind, text in said if kind == "offer" and text)
    options = sorted(text for kind, text in said if kind == "option")
    return offers, options


def typed_in_bash(completion, folder, keys):
    """What a command received when the keys, tabs included, were typed into an interactive bash
    on a terminal, with the completion loaded and a stand-in glimmerbox that prints its
    arguments: readline itself inserts the completions, blanks, quotes and slashes."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"],
                  {"PATH": os.environ["PATH"], "HOME": folder, "TERM": "dumb",
                   "INPUTRC": "/dev/null", "PS1": "$ ", "LC_ALL": "C.UTF-8"})
    said = b""

    def wait_for(pattern):
        nonlocal said
        while not (found := re.search(pattern, said)):
            ready, _, _ = select.select([terminal], [], [], 10)
            if not ready:
                raise AssertionError(f"bash said no {pattern!r}: {said!r}")
            said += os.read(terminal, 4096)
        said = said[found.end():]
        return found

    try:
        os.write(terminal, f"source '{completion}'; glimmerbox() {{ printf '<%s>' ARGS \"$@\"; "
                           "printf '\\n'; }; echo READY\n".encode())
        wait_for(rb"\nREADY\r?\n")
        os.write(terminal, keys.encode() + b"\n")
        arguments = wait_for(rb"<ARGS>(.*?)\r?\n")[1].decode()
        return re.findall(r"<(.*?)>", arguments)
    finally:
        os.close(terminal)
        os.kill(pid, 9)
        os.waitpid(pid, 0)


def premultiplied(picture):
    return [(r * a // 255, g * a // 255, b * a // 255, a)
            for r, g, b, a in picture.convert("RGBA").getdata()]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="glimmerbox-install-")
        cls.destdir = os.path.join(cls.scratch.name, "root")
        # An install writes its list of files into the build folder, which is what a user's
        # uninstall goes by: the list of the user's own install is put back afterwards.
        manifest = os.path.join(BUILD, "install_manifest.txt")
        kept = open(manifest, "rb").read() if os.path.exists(manifest) else None
        try:
            for prefix in PREFIXES:
                subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True,
                               capture_output=True, timeout=60,
                               env={**os.environ, "DESTDIR": cls.destdir})
        finally:
            if kept is None:
                os.remove(manifest)
            else:
                with open(manifest, "wb") as f:
                    f.write(kept)
        cls.usr = os.path.join(cls.destdir, "usr")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def installed(self, path):
        return os.path.join(self.usr, path)

    def test_exactly_the_listed_files_at_any_prefix(self):
        found = {}
        for folder, _, names in os.walk(self.destdir):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.destdir)] = os.stat(path).st_mode & 0o7777
        expected = {os.path.join(prefix.lstrip("/"), path): mode
                    for prefix in PREFIXES for path, mode in expected_files().items()}
        self.assertEqual(found, expected)

    def test_the_launcher_becomes_the_portal_capture_on_wayland(self):
        """Installed, the launcher finds the Wayland capture in its libexec folder: on a Wayland
        display whose session has no bus, the capture's own message, not a missing program. The
        capture links no GUI library."""
        with tempfile.TemporaryDirectory(prefix="wayland-") as runtime, \
                socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as display:
            display.bind(os.path.join(runtime, "wayland-0"))
            display.listen(4)
            output = os.path.join(runtime, "shot.bmp")
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY")}
            done = subprocess.run(
                [self.installed("bin/glimmerbox"), "--capture", "desktop", "--output", output],
                capture_output=True, text=True, timeout=60,
                env={**env, "XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "wayland-0",
                     "DBUS_SESSION_BUS_ADDRESS": f"unix:path={runtime}/no-bus",
                     "HOME": runtime, "XDG_STATE_HOME": runtime})
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertTrue(done.stderr.startswith("glimmerbox: 画像をキャプチャできませんでした。"),
                            done.stderr)
            self.assertFalse(os.path.exists(output))
        status, libraries = tool("ldd", self.installed("libexec/glimmerbox/glimmerbox-portal-capture"))
        self.assertEqual(status, 0, libraries)
        self.assertIn("libQt6DBus", libraries)
        self.assertNotRegex(libraries, r"libQt6(Gui|Widgets)|libxcb|libwayland")

    def test_desktop_entry(self):
        path = self.installed(f"share/applications/{APP_ID}.desktop")
        status, said = tool("desktop-file-validate", path)
        self.assertEqual(status, 0, said)
        # Hints count too: two main categories, for one, list the program twice in a menu.
        self.assertEqual([line for line in said.splitlines() if "error:" in line or
                          "warning:" in line or "hint:" in line], [], said)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        keys = entry["Desktop Entry"]
        self.assertEqual(keys["Type"], "Application")
        self.assertEqual(keys["Name"], "Glimmerbox")
        self.assertEqual(keys["Categories"], "Graphics;")
        self.assertEqual(keys["Icon"], APP_ID)
        # The class that Qt gives the window: the application's name.
        self.assertEqual(keys["StartupWMClass"], "Glimmerbox")
        self.assertTrue(os.access(self.installed(os.path.join("bin", keys["Exec"])), os.X_OK))
        for key in ("Name[ja]", "GenericName[ja]", "Comment[ja]", "Keywords[ja]"):
            self.assertIn(key, keys)
        self.assertTrue(any("\u3040" <= c <= "\u30ff" for c in keys["Comment[ja]"]),
                        "the Japanese comment is in Japanese")
        self.assertEqual(keys["Actions"], "".join(f"{name};" for name in ACTIONS))
        for name, (title, japanese, command) in ACTIONS.items():
            with self.subTest(action=name):
                action = entry[f"Desktop Action {name}"]
                self.assertEqual((action["Name"], action["Name[ja]"], action["Exec"]),
                                 (title, japanese, command))
                program = action["Exec"].split()[0]
                self.assertTrue(os.access(self.installed(os.path.join("bin", program)), os.X_OK))
        self.assertEqual(sorted(entry.sections()),
                         sorted(["Desktop Entry"] + [f"Desktop Action {name}" for name in ACTIONS]))

    def test_appstream_metadata(self):
        path = self.installed(f"share/metainfo/{APP_ID}.metainfo.xml")
        for command in (["appstreamcli", "validate", "--no-net", path],
                        ["appstreamcli", "validate-tree", "--no-net", self.usr]):
            status, said = tool(*command)
            self.assertEqual(status, 0, said)
            self.assertEqual([line for line in said.splitlines()
                              if line.lstrip().startswith(("E:", "W:"))], [], said)
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        for tag in ("summary", "description/p"):
            languages = {element.get(LANG) for element in component.findall(tag)}
            self.assertEqual(languages, {None, "ja"}, tag)
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        # The program's own licence, as LICENSE grants it; the metadata's is a separate matter.
        self.assertEqual(component.findtext("project_license"), "MIT")
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            self.assertEqual(f.readline().strip(), "MIT License")
        self.assertEqual(component.find("releases/release").get("version"), VERSION,
                         "the newest release is this version")
        # The screenshots are the pictures of docs/.
        shown = [os.path.basename(image.text)
                 for image in component.findall("screenshots/screenshot/image")]
        docs = sorted(name for name in os.listdir(os.path.join(SOURCE, "docs"))
                      if name.endswith(".png"))
        self.assertEqual(sorted(shown), docs)

    def test_manual_page(self):
        status, said = tool("man", "--warnings", "-l", self.installed("share/man/man1/glimmerbox.1.gz"))
        self.assertEqual(status, 0, said)
        page = said.splitlines()
        self.assertTrue(page[0].startswith("GLIMMERBOX(1)"), page[0])
        self.assertIn(f"Glimmerbox {VERSION}", page[-1])
        sections = manual_sections(said)
        self.assertEqual(list(sections)[1:-1],
                         ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                          "ENVIRONMENT", "FILES", "EXAMPLES"])
        # Every option is shown in the synopsis and is an item of its own under OPTIONS.
        synopsis = " ".join(sections["SYNOPSIS"])
        for option in OPTIONS:
            self.assertRegex(synopsis, rf"(^|[\s\[|]){re.escape(option)}\b", option)
        items = {name for line in sections["OPTIONS"] if re.match(r" {7}-", line)
                 for name in re.findall(r"(?<![\w-])--?[A-Za-z]+", line)}
        self.assertEqual(items, SPELLINGS)
        options = " ".join(" ".join(sections["OPTIONS"]).split())
        for option, (_, words) in OPTIONS.items():
            for word in words:
                self.assertIn(word.rstrip("="), options, option)
        statuses = {line.split()[0] for line in sections["EXIT STATUS"] if re.match(r" {7}\d", line)}
        self.assertEqual(statuses, {"0", "1", "2"})
        # A key on each desktop, and a script that captures a region every minute.
        examples = " ".join(" ".join(sections["EXAMPLES"]).split())
        for shown in ("gsettings set", "custom-keybindings", "<Super>Print", "KDE", "Trigger tab",
                      "bindsym Print exec glimmerbox --capture", "glimmerbox --start",
                      "#!/bin/sh", "--capture region=", "sleep 60"):
            self.assertIn(shown, examples)
        # The line that whatis and apropos show, read as lintian reads it.
        status, said_whatis = tool("lexgrog", self.installed("share/man/man1/glimmerbox.1.gz"))
        self.assertEqual(status, 0, said_whatis)
        self.assertRegex(said_whatis, r': "glimmerbox - save pictures of the screen as [^"]+"$')
        text = " ".join(said.split())
        self.assertIn("$XDG_CONFIG_HOME/glimmerbox/Glimmerbox.ini", text)
        self.assertIn("~/.config/glimmerbox/Glimmerbox.ini", text)
        # The page tells of both desktops, and of the one other file the program keeps.
        self.assertIn("X11 and Wayland", text)
        self.assertIn("ScreenCast portal", text)
        self.assertIn("$XDG_STATE_HOME/glimmerbox/screencast-token", text)
        # Warnings of the formatter come before the page, on the error stream.
        status, warnings = tool("sh", "-c", 'man --warnings -l "$0" >/dev/null',
                                self.installed("share/man/man1/glimmerbox.1.gz"))
        self.assertEqual((status, warnings), (0, ""))

    def test_the_sway_keys_of_the_manual_page_are_sway_configuration(self):
        status, page = tool("man", "-l", self.installed("share/man/man1/glimmerbox.1.gz"))
        self.assertEqual(status, 0, page)
        bindings = [line.strip() for line in manual_sections(page)["EXAMPLES"]
                    if line.strip().startswith("bindsym ")]
        self.assertTrue(bindings)
        # A folder of its own, which the user sway runs as can reach: its runtime folder too.
        scratch = tempfile.TemporaryDirectory(prefix="glimmerbox-sway-")
        self.addCleanup(scratch.cleanup)
        folder = scratch.name
        config = os.path.join(folder, "config")
        with open(config, "w", encoding="utf-8") as f:
            # $mod comes from sway's own default configuration.
            f.write("set $mod Mod4\n" + "".join(f"{line}\n" for line in bindings))
        as_user = []
        if os.geteuid() == 0:
            for path in (folder, config):
                os.chown(path, NOBODY, NOBODY)
            as_user = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        done = subprocess.run([*as_user, "sway", "--validate", "--config", config],
                              capture_output=True, text=True, timeout=60,
                              env={"PATH": os.environ["PATH"], "HOME": folder,
                                   "XDG_RUNTIME_DIR": folder, "WLR_BACKENDS": "headless",
                                   "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("[sway/config.c", done.stderr)

    def test_the_script_of_the_manual_page_captures_every_minute_until_a_capture_fails(self):
        status, page = tool("man", "-l", self.installed("share/man/man1/glimmerbox.1.gz"))
        self.assertEqual(status, 0, page)
        examples = "\n".join(manual_sections(page)["EXAMPLES"])
        script = re.search(r"^ *#!/bin/sh\n.*?^ *done$", examples, re.M | re.S)[0]
        folder = os.path.join(self.scratch.name, "script")
        os.makedirs(folder)
        log = os.path.join(folder, "log")
        # Stand-ins that note each call: the third capture fails, and no minute is waited for.
        stand_ins = {"glimmerbox": 'echo "glimmerbox $*" >>"$LOG"\n'
                                   '[ $(grep -c ^glimmerbox "$LOG") -lt 3 ] && echo shot.png\n',
                     "sleep": 'echo "sleep $*" >>"$LOG"\n'}
        for name, body in stand_ins.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(os.path.join(folder, name), 0o755)
        done = subprocess.run(["sh", "-c", script], capture_output=True, text=True, timeout=30,
                              env={"PATH": f"{folder}:/usr/bin:/bin", "LOG": log})
        self.assertEqual((done.stdout, done.stderr), ("", ""))
        with open(log) as f:
            calls = f.read().splitlines()
        capture = calls[0]
        self.assertRegex(capture, r"^glimmerbox --capture region=\d+,\d+,[1-9]\d*,[1-9]\d*( |$)")
        self.assertEqual(calls, [capture, "sleep 60", capture, "sleep 60", capture])

    def test_bash_completion(self):
        completion = self.installed("share/bash-completion/completions/glimmerbox")
        folder = os.path.join(self.scratch.name, "completion")
        os.makedirs(os.path.join(folder, "shots"))
        for name in ("shot one.png", "notes.txt"):
            open(os.path.join(folder, name), "w").close()
        cases = (
            # (the words after the command, the last one being completed), offers, options
            # every spelling that the manual page lists
            ([""], sorted(SPELLINGS), []),
            (["--"], sorted(OPTIONS), []),
            (["--f"], ["--format"], []),
            # an option given once is not offered again, in either spelling
            (["--capture", "desktop", "--pointer", "--"],
             sorted(set(OPTIONS) - {"--capture", "--pointer"}), []),
            (["-h", "-"], sorted(SPELLINGS - {"--help", "-h"}), []),
            (["--version", "-"], sorted(SPELLINGS - {"--version", "-V"}), []),
            (["--capture", ""], sorted(OPTIONS["--capture"][1]), []),
            (["--capture", "d"], ["desktop"], []),
            # region= goes on with its numbers, with no blank between
            (["--capture", "re"], ["region="], ["-o nospace"]),
            (["--format", ""], sorted(OPTIONS["--format"][1]), []),
            (["--format", "j"], ["jpeg"], []),
            (["--output", "sh"], ["shot one.png", "shots"], ["-o filenames"]),
            (["--output", ""], ["notes.txt", "shot one.png", "shots"], ["-o filenames"]),
            # numbers: neither files nor options
            (["--quality", ""], [], []),
            (["--delay", ""], [], []),
            (["--capture", "window", "--format", "png", "--output", "shots/x.png", "--q"],
             ["--quality"], []),
        )
        for words, offers, options in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(completion, folder, *words), (offers, options))
        typed = (
            # (keys typed, tabs included; the arguments the command received)
            ("glimmerbox --format j\t", ["--format", "jpeg"]),
            ("glimmerbox --capture d\t--po\t", ["--capture", "desktop", "--pointer"]),
            ("glimmerbox --capture re\t1,2,30,40", ["--capture", "region=1,2,30,40"]),
            ("glimmerbox --pointer --po\t", ["--pointer", "--po"]),
            ("glimmerbox --output shot\\ o\t", ["--output", "shot one.png"]),
            ("glimmerbox --output shots\tx.png", ["--output", "shots/x.png"]),
            ("glimmerbox --delay n\t", ["--delay", "n"]),
        )
        for keys, arguments in typed:
            with self.subTest(keys=keys):
                self.assertEqual(typed_in_bash(completion, folder, keys), arguments)

    def test_the_icon_files_show_one_picture(self):
        svg = self.installed(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                png = self.installed(f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
                with Image.open(png) as drawn:
                    self.assertEqual((drawn.format, drawn.size, drawn.mode),
                                     ("PNG", (size, size), "RGBA"))
                    drawn_pixels = premultiplied(drawn)
                if size < 32:
                    continue  # edges are most of a small picture: renderers smooth them apart
                rendered = os.path.join(self.scratch.name, f"svg{size}.png")
                subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", rendered,
                                svg], check=True, timeout=30)
                with Image.open(rendered) as picture:
                    rendered_pixels = premultiplied(picture)
                apart = [max(abs(a - b) for a, b in zip(p, q))
                         for p, q in zip(drawn_pixels, rendered_pixels)]
                self.assertLess(sum(apart) / len(apart), 2.0, "mean difference")
                self.assertLess(sum(d > 32 for d in apart) / len(apart), 0.01,
                                "share of pixels far apart")


if __name__ == "__main__":
    CMAKE, BUILD, SOURCE, APP_ID, VERSION = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main(verbosity=2)
