"""`cmake --install` into a DESTDIR, as a packager runs it, with what it installs read back by
the desktop's own tools: desktop-file-validate, appstreamcli, man, librsvg and Pillow.

test_install.py CMAKE BUILD-FOLDER SOURCE-FOLDER APP-ID VERSION
"""

import configparser
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from PIL import Image

CMAKE = BUILD = SOURCE = APP_ID = VERSION = None
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PREFIXES = ("/usr", "/opt/glimmerbox")
LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def expected_files():
    """Every file an install puts under its prefix, with its mode."""
    files = {
        "bin/glimmerbox": 0o755,
        "libexec/glimmerbox/glimmerbox-window": 0o755,
        f"share/applications/{APP_ID}.desktop": 0o644,
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
        f"share/metainfo/{APP_ID}.metainfo.xml": 0o644,
        "share/man/man1/glimmerbox.1.gz": 0o644,
    }
    for size in ICON_SIZES:
        files[f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"] = 0o644
    return files


def tool(*command):
    """A checker's run: its exit status and everything it said."""
    done = subprocess.run(command, capture_output=True, text=True, timeout=60,
                          env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    return done.returncode, done.stdout + done.stderr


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
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES"):
            self.assertIn(heading, page)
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
