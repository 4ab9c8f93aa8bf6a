"""The main window as a user has it: the file-name edit and button, each toolbar command and mode,
the tabs and their validation messages, the version dialog, the status bar, all in Japanese."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi
from PIL import Image

from desktop_user import (Program, descendants, enable_accessibility, geometry, outer_geometry, pattern,
                          read_ini, run, scratch_folder, showing, screen_picture, show_picture,
                          wait_for_file, wait_until, xdotool)

EXECUTABLE = None
SCREEN = None


def copy_picture(picture, folder, name):
    """Another program puts a picture on the clipboard and holds it there."""
    path = os.path.join(folder, name)
    picture.save(path)
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i",
                              path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return owner


def allowed_actions(window):
    return run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")


def toggle(accessible):
    """The control's own Toggle action, as a screen reader sends it."""
    action = accessible.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Toggle"))


class MainWindow(unittest.TestCase):
    def start(self, ini=None):
        self.scratch = scratch_folder()
        self.folder = self.scratch.name
        self.addCleanup(self.scratch.cleanup)
        self.program = Program(EXECUTABLE, self.folder, ini)
        self.addCleanup(self.program.close)
        self.program.activate()
        return self.program

    def texts(self):
        """The showing edits of the main window, top to bottom."""
        main = [w for w in self.program.accessible_windows() if w.getRoleName() == "dialog"][0]
        edits = descendants(main, lambda a: a.getRoleName() == "text" and showing(a))
        return sorted(edits, key=lambda a: a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)

    def file_name_edit(self):
        return wait_until(lambda: self.texts(), "the file-name edit")[0]

    def alert(self):
        return self.program.find("alert")

    def status_text(self, part):
        return status_part(self, part).name

    def saved_at_exit(self, program):
        """Ends the run from the main tab, as a user does, and gives the settings file's bytes."""
        program.click(program.find("page tab", "メイン"))
        program.press("Escape")
        self.assertEqual(program.wait_for_exit(), 0)
        with open(program.ini, "rb") as f:
            return f.read()

    def save_dialog(self, filter_name, typed):
        """Chooses a name with the file-name button: a filter picked, a name typed, Enter."""
        self.program.click_button("ファイル名指定")
        dialog = self.program.top_level("名前を付けて保存")
        buttons = self.program.names("push button", "名前を付けて保存")
        self.assertIn("キャンセル", buttons)
        names = ["BMPファイル (*.bmp)", "JPEGファイル (*.jpg)", "PNGファイル (*.png)"]

        def filters():
            return wait_until(lambda: descendants(
                self.program.application(),
                lambda a: a.getRoleName() == "combo box" and a.name in names),
                "the save dialog's list of file types")[0]
        for _ in range(3):  # a list that opened late missed the keys: open it again
            steps = names.index(filter_name) - names.index(filters().name)
            if not steps:
                break
            self.program.click(filters())
            time.sleep(0.5)  # the list opens
            xdotool("key", "Down" if steps > 0 else "Up", "Return")
            time.sleep(0.3)
        self.assertEqual(filters().name, filter_name)
        self.program.activate(dialog)
        xdotool("key", "--clearmodifiers", "alt+n")  # the file name field
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", "5", typed)
        xdotool("key", "Return")
        wait_until(lambda: not self.program.windows("名前を付けて保存"), "the dialog to close")

    def test_a_typed_or_chosen_name_is_used_for_copied_pictures(self):
        program = self.start("[TabPage2]\nStillCapTarget=3\n")
        typed = os.path.join(self.folder, "typed.bmp")
        program.type_into(self.file_name_edit(), typed)
        time.sleep(0.6)  # changes of the first half second after joining are let pass
        owners = [copy_picture(Image.new("RGB", (31, 17), (200, 30, 60)), self.folder, "a.png")]
        self.addCleanup(lambda: [o.kill() for o in owners])
        with Image.open(wait_for_file(typed)) as saved:
            self.assertEqual(saved.format, "BMP")
            self.assertEqual(saved.convert("RGB").getpixel((5, 5)), (200, 30, 60))

        # A bare name gets the extension of the filter it was typed under.
        for filter_name, suffix, colour in (("JPEGファイル (*.jpg)", ".jpg", (20, 220, 40)),
                                            ("PNGファイル (*.png)", ".png", (250, 120, 10)),
                                            ("BMPファイル (*.bmp)", ".bmp", (90, 90, 250))):
            with self.subTest(filter_name):
                bare = os.path.join(self.folder, f"chosen{colour[0]}")
                self.save_dialog(filter_name, bare)
                self.assertEqual(self.file_name_edit().queryText().getText(0, -1), bare + suffix)
                owners.append(copy_picture(Image.new("RGB", (40, 30), colour), self.folder,
                                           f"{colour[0]}.png"))
                with Image.open(wait_for_file(bare + suffix)) as saved:
                    self.assertEqual(saved.format, {".jpg": "JPEG", ".png": "PNG"}.get(suffix, "BMP"))
                    got = saved.convert("RGB").getpixel((20, 15))
                    self.assertTrue(all(abs(a - b) <= 3 for a, b in zip(got, colour)), got)

    def test_each_toolbar_command_and_mode(self):
        shots = "shots"
        program = self.start("[TabPage2]\nStillCapTarget=1\nStillCapInterval=1\nStillCapTimer=3\n")
        folder = os.path.join(self.folder, shots)
        # Sequential names in a folder of the test's own, set on the Output tab as a user would.
        program.click_tab("出力")
        program.click(program.find("check box", "連番ファイル名指定"))
        folder_edit, prefix_edit = self.texts()[0], self.texts()[1]
        program.type_into(folder_edit, folder)
        program.type_into(prefix_edit, "run")
        program.click_tab("メイン")

        def files():
            return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

        # Start alone: one capture of the desktop.
        program.click_button("キャプチャ開始")
        wait_until(lambda: files() == ["run000000.bmp"], "the single capture")
        with Image.open(os.path.join(folder, "run000000.bmp")) as shot:
            self.assertEqual(shot.size, SCREEN)

        # Continuous: a capture a second until Stop; the status bar says so meanwhile.
        program.click(program.find("check box", "連続キャプチャON/OFF"))
        program.click_button("キャプチャ開始")
        wait_until(lambda: self.status_text(0) == "連続キャプチャ中", "the run's status")
        wait_until(lambda: len(files()) >= 3, "continuous captures", timeout=10)
        program.click_button("キャプチャ停止")
        wait_until(lambda: self.status_text(0) == "", "the idle status")
        stopped = files()
        time.sleep(1.5)
        self.assertEqual(files(), stopped, "captures went on after Stop")

        # The timer alone: one capture after the countdown of three seconds.
        program.click(program.find("check box", "連続キャプチャON/OFF"))
        program.click(program.find("check box", "タイマーキャプチャON/OFF"))
        program.click_button("キャプチャ開始")
        began = time.monotonic()
        wait_until(lambda: self.status_text(0) == "タイマーキャプチャ中", "the countdown's status")
        wait_until(lambda: len(files()) == len(stopped) + 1, "the capture after the countdown")
        self.assertGreater(time.monotonic() - began, 2.5)
        time.sleep(1.5)
        self.assertEqual(len(files()), len(stopped) + 1)
        self.assertEqual(self.status_text(0), "")

    def test_a_toggles_own_action_sets_its_mode(self):
        """A screen reader toggles the toolbar's toggles by their own action, not by a click: the
        mode is the one the check mark shows, and a click afterwards takes it off again."""
        shots = os.path.join(tempfile.gettempdir(), f"glimmerbox-toggle-{os.getpid()}")
        self.addCleanup(shutil.rmtree, shots, True)
        program = self.start("[TabPage2]\nStillCapTarget=1\nStillCapInterval=1\nStillCapTimer=3\n"
                             f"[TabPage3]\nCheckSeqStillFile=1\nSeqStillFileDir={shots}\n"
                             "SeqStillFilePrefix=t\n")
        continuous = program.find("check box", "連続キャプチャON/OFF")
        timer = program.find("check box", "タイマーキャプチャON/OFF")

        def files():
            return sorted(os.listdir(shots)) if os.path.isdir(shots) else []

        def checked(toggle):
            return toggle.getState().contains(pyatspi.STATE_CHECKED)

        def stopped_after(count):
            program.click_button("キャプチャ停止")
            wait_until(lambda: self.status_text(0) == "", "the idle status")
            self.assertGreaterEqual(len(files()), count)

        # Continuous by the action: a capture a second until Stop.
        toggle(continuous)
        wait_until(lambda: checked(continuous), "the continuous toggle's check mark")
        program.click_button("キャプチャ開始")
        wait_until(lambda: self.status_text(0) == "連続キャプチャ中", "the run's status", timeout=5)
        wait_until(lambda: len(files()) >= 3, "continuous captures", timeout=10)
        stopped_after(3)

        # A click takes it off: the check mark and the mode agree, one capture at Start.
        program.click(continuous)
        wait_until(lambda: not checked(continuous), "the check mark gone")
        before = len(files())
        program.click_button("キャプチャ開始")
        wait_until(lambda: len(files()) == before + 1, "the single capture")
        time.sleep(1.5)
        self.assertEqual(len(files()), before + 1, "a run with the toggle off")
        self.assertEqual(self.status_text(0), "")

        # The timer by the action: the countdown, then one capture.
        toggle(timer)
        wait_until(lambda: checked(timer), "the timer toggle's check mark")
        program.click_button("キャプチャ開始")
        began = time.monotonic()
        wait_until(lambda: self.status_text(0) == "タイマーキャプチャ中", "the countdown's status",
                   timeout=2)
        wait_until(lambda: len(files()) == before + 2, "the capture after the countdown")
        self.assertGreater(time.monotonic() - began, 2.5)

    def test_png_chosen_on_the_output_page_holds_the_screen_exactly(self):
        program = self.start("[TabPage2]\nStillCapTarget=1\n")
        picture = pattern(240, 160, seed=5)
        viewer = show_picture(picture, self.folder, 40, 60)
        self.addCleanup(viewer.kill)
        program.activate()
        folder = os.path.join(self.folder, "shots")
        program.click_tab("出力")
        program.click(program.find("check box", "連番ファイル名指定"))
        program.type_into(self.texts()[0], folder)
        program.type_into(self.texts()[1], "p")
        png = program.find("radio button", "PNG")
        program.click(png)
        wait_until(lambda: png.getState().contains(pyatspi.STATE_CHECKED), "PNG ticked")
        program.click_tab("メイン")
        xdotool("mousemove", "0", "0")
        program.click_button("キャプチャ開始")
        shot = wait_for_file(os.path.join(folder, "p000000.png"))
        screen = screen_picture(self.folder)
        window = outer_geometry(program.window)
        with Image.open(shot) as taken:
            self.assertEqual((taken.format, taken.mode, taken.size), ("PNG", "RGB", SCREEN))
            taken.load()
        # Every pixel as the screen holds it but the program's own window, which has changed
        # since (the preview, the pressed button); the pattern's exactly as it was drawn.
        cover = Image.new("RGB", (window[2], window[3]))
        for picture_of in (taken, screen):
            picture_of.paste(cover, window[:2])
        self.assertEqual(taken.tobytes(), screen.tobytes())
        viewed = geometry(run("xdotool", "search", "--onlyvisible", "--name", "^pattern").split()[0])
        self.assertEqual(taken.crop((viewed[0], viewed[1], viewed[0] + 240, viewed[1] + 160))
                         .tobytes(), picture.tobytes())
        self.assertEqual(os.listdir(folder), ["p000000.png"])
        self.assertIn(b"\r\nSeqStillFileType=2\r\n", self.saved_at_exit(program))
        self.assertEqual(read_ini(program.ini)["TabPage3"]["SeqStillFileType"], "2")

    def test_a_long_folder_and_a_prefix_with_blanks_typed_come_back_in_the_next_run(self):
        # A folder of more than 511 bytes, and a prefix whose blanks at its ends a reader of the
        # file would take off but for quotes.
        program = self.start("[TabPage2]\nStillCapTarget=1\n")
        folder = os.path.join(self.folder, *(c * 200 for c in "xyz"))
        prefix = " p "
        program.click_tab("出力")
        program.click(program.find("check box", "連番ファイル名指定"))
        folder_edit, prefix_edit = self.texts()[0], self.texts()[1]
        program.type_into(folder_edit, folder)
        program.type_into(prefix_edit, prefix)
        self.assertEqual(folder_edit.queryText().getText(0, -1), folder)

        def assert_saved_whole(run):
            saved = self.saved_at_exit(run)
            self.assertIn(f"\r\nSeqStillFileDir={folder}\r\n".encode(), saved)
            self.assertIn(b'\r\nSeqStillFilePrefix=" p "\r\n', saved)

        assert_saved_whole(program)

        # The next run writes its picture into the folder typed, under the prefix typed.
        again = Program(EXECUTABLE, self.folder)
        self.addCleanup(again.close)
        again.activate()
        again.click_button("キャプチャ開始")
        with Image.open(wait_for_file(os.path.join(folder, prefix + "000000.bmp"))) as shot:
            self.assertEqual(shot.size, SCREEN)
        self.assertEqual(os.listdir(folder), [prefix + "000000.bmp"])
        assert_saved_whole(again)

    def test_a_folder_pasted_with_its_line_end_is_its_first_line(self):
        # As a path copied from a terminal comes: with its line end, and more lines after it.
        program = self.start("[TabPage2]\nStillCapTarget=1\n[TabPage3]\nCheckSeqStillFile=1\n")
        folder = os.path.join(self.folder, "pasted")
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(owner.wait)
        self.addCleanup(owner.kill)
        owner.stdin.write(folder.encode() + b"\nls\r\n")
        owner.stdin.close()
        program.click_tab("出力")
        folder_edit = self.texts()[0]
        program.click(folder_edit)
        program.press("ctrl+a")
        program.press("ctrl+v")
        wait_until(lambda: folder_edit.queryText().getText(0, -1) != "", "the paste")
        self.assertEqual(folder_edit.queryText().getText(0, -1), folder)

        # What the run works with is what it saves.
        program.click_tab("メイン")
        program.click_button("キャプチャ開始")
        wait_for_file(os.path.join(folder, "000000.bmp"))
        self.assertIn(f"\r\nSeqStillFileDir={folder}\r\nCheckStillFileSubDir=".encode(),
                      self.saved_at_exit(program))

    def test_the_folder_dialog_and_the_question_speak_japanese(self):
        shots = os.path.join(tempfile.gettempdir(), f"glimmerbox-wrap-{os.getpid()}")
        self.addCleanup(shutil.rmtree, shots, True)
        program = self.start("[TabPage2]\nStillCapTarget=1\nStillCapInterval=1\n[TabPage3]\n"
                             f"CheckSeqStillFile=1\nSeqStillFileDir={shots}\n"
                             "SeqStillFilePrefix=w\nSeqStillFileCount=999999\n")
        # The Output tab's folder dialog is Qt's own, in Japanese.
        program.click_tab("出力")
        program.click(program.find("push button", "…"))
        program.top_level("ディレクトリの選択")
        buttons = wait_until(lambda: program.names("push button", "ディレクトリの選択"),
                             "the folder dialog's buttons")
        self.assertIn("選択(C)", buttons)
        self.assertIn("キャンセル", buttons)
        program.click_button("キャンセル", window="ディレクトリの選択")
        wait_until(lambda: not program.windows("ディレクトリの選択"), "the folder dialog to close")

        # The counter's end in a continuous run: the notice, then the question, whose いいえ goes on.
        program.click_tab("メイン")
        program.click(program.find("check box", "連続キャプチャON/OFF"))
        program.click_button("キャプチャ開始")
        self.assertIn("ファイル番号が最大値に達しました。0にリセットします。",
                      [a.name for a in descendants(self.alert(), lambda a: True)])
        program.click(program.find("push button", "OK", window="Glimmerbox"))
        question = wait_until(lambda: program.find("label", "連続キャプチャを停止しますか？"),
                              "the question")
        self.assertTrue(question)
        self.assertLessEqual({"はい(Y)", "いいえ(N)"}, set(program.names("push button", "Glimmerbox")))
        program.click_button("いいえ(N)", window="Glimmerbox")
        wait_until(lambda: os.path.exists(os.path.join(shots, "w000000.bmp")), "the run going on")
        program.click_button("キャプチャ停止")
        self.assertTrue(os.path.exists(os.path.join(shots, "w999999.bmp")))

    def test_a_refused_tab_change_keeps_the_tab_and_focuses_the_field(self):
        program = self.start()
        # Each checked field of the two pages: its tab, its place among the page's showing edits,
        # a value out of its range, the message, and a value in range.
        cases = [
            ("入力", 0, "61", "1 から 60 までの整数を入力してください。", "5"),
            ("入力", 1, "2", "3 から 10 までの整数を入力してください。", "4"),
            ("出力", 2, "1000000", "0 から 999999 までの整数を入力してください。", "12"),
            ("出力", 3, "101", "0 から 100 までの整数を入力してください。", "80"),
            ("出力", 3, "x", "正の整数を入力してください。", "75"),
        ]
        program.click_tab("出力")
        program.click(program.find("check box", "連番ファイル名指定"))  # the number takes input
        for tab, place, bad, message, good in cases:
            with self.subTest(tab=tab, value=bad):
                program.click_tab(tab)
                field = self.texts()[place]
                program.type_into(field, bad)
                strip = program.find("page tab list")
                box = strip.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                area = (box.x, box.y, box.x + box.width, box.y + box.height)
                xdotool("mousemove", "0", "0")
                before = screen_picture(self.folder).crop(area)
                program.click_tab("メイン")
                alert = self.alert()
                self.assertIn(message, [a.name for a in descendants(
                    alert, lambda a: a.getRoleName() == "label")])
                # While the message is up, the strip shows the page's own tab selected.
                xdotool("mousemove", "0", "0")
                time.sleep(0.3)
                self.assertEqual(before.tobytes(), screen_picture(self.folder).crop(area).tobytes())
                program.click(program.find("push button", "OK", window="Glimmerbox"))
                focused = wait_until(lambda: program.focused("text"), "the focus on a field")
                self.assertEqual(focused.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y,
                                 field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)
                self.assertEqual(focused.queryText().getSelection(0)[:2], (0, len(bad)),
                                 "the field's text is not selected")
                program.type_into(field, good)
                program.click_tab("メイン")
                wait_until(lambda: program.find("push button", "キャプチャ開始"), "the main tab")
        program.click(program.find("page tab", "メイン"))
        program.press("Escape")
        self.assertEqual(program.wait_for_exit(), 0)
        saved = read_ini(program.ini)
        self.assertEqual(saved["TabPage2"]["StillCapInterval"], "5")
        self.assertEqual(saved["TabPage2"]["StillCapTimer"], "4")
        self.assertEqual(saved["TabPage3"]["SeqStillFileCount"], "12")
        self.assertEqual(saved["TabPage3"]["JpegQuality"], "75")

    def test_windows_offer_no_maximise_and_the_status_texts_fit(self):
        program = self.start("[TabPage2]\nStillCapInterval=99\n")
        # The range message comes before the main window, in the middle of the screen.
        alert = program.top_level("Glimmerbox")
        x, y, w, h = outer_geometry(alert)
        self.assertLess(abs(x + w // 2 - SCREEN[0] // 2), 40)
        self.assertLess(abs(y + h // 2 - SCREEN[1] // 2), 60)
        self.assertNotIn("MAXIMIZE", allowed_actions(alert))
        # Its text is set in the dialog font: as wide as another renderer draws it in that font.
        message = "1 から 60 までの整数を入力してください。"
        text = [a for a in descendants(self.alert(), lambda a: a.getRoleName() == "label")
                if a.name == message]
        self.assertTrue(text, "no label with the range message")
        self.assertLessEqual(abs(ink_width(self, text[0], inset=0) - rendered_width(message)), 2)
        program.activate(alert)
        program.press("Return")
        window = wait_until(lambda: [w for w in program.windows("Glimmerbox") if w != alert],
                            "the main window")[0]
        program.window = window
        program.activate()
        self.assertNotIn("MAXIMIZE", allowed_actions(window))
        # Asking the window manager to maximise changes nothing.
        before = geometry(window)
        subprocess.run(["xdotool", "windowstate", "--add", "MAXIMIZED_HORZ,MAXIMIZED_VERT", window],
                       capture_output=True)
        time.sleep(0.5)
        self.assertEqual(geometry(window), before)

        # The version dialog, from the window's menu and from F1.
        for open_it in ("menu", "F1"):
            with self.subTest(open_it):
                program.activate()
                if open_it == "menu":
                    x, y, w, h = geometry(window)
                    xdotool("mousemove", str(x + w // 2), str(y + 3), "click", "3")
                    time.sleep(0.5)
                    program.press("a")  # the item's mnemonic
                else:
                    program.click(program.find("page tab", "メイン"))
                    program.press("F1")
                about = program.top_level("Glimmerboxのﾊﾞｰｼﾞｮﾝ情報")
                self.assertIn("Glimmerbox Version " + os.environ["GLIMMERBOX_VERSION"],
                              program.names("label", "Glimmerboxのﾊﾞｰｼﾞｮﾝ情報"))
                self.assertNotIn("MAXIMIZE", allowed_actions(about))
                # What the program is, on any desktop: no one window system named.
                wait_until(lambda: "デスクトップ用の画面キャプチャ" in
                           program.names("label", "Glimmerboxのﾊﾞｰｼﾞｮﾝ情報"), "the dialog's texts")
                program.click_button("OK", window="Glimmerboxのﾊﾞｰｼﾞｮﾝ情報")
                wait_until(lambda: not program.windows("Glimmerboxのﾊﾞｰｼﾞｮﾝ情報"), "its end")

        # Every source's name fits in the status bar's second part, whose ink ends inside it.
        # Down from each source gives the next: on X11 the active window is offered, not greyed.
        program.click_tab("入力")
        program.type_into(self.texts()[0], "5")  # the interval the range message was about
        sources = program.find("combo box")
        for index, name in enumerate(["Display Capture Window", "デスクトップウィンドウ",
                                      "アクティブウィンドウ", "クリップボード経由"]):
            with self.subTest(name):
                if index:
                    program.click(sources)
                    time.sleep(0.5)  # the list opens
                    xdotool("key", "Down", "Return")
                wait_until(lambda: self.status_text(1) == name, "the source's name")
                # Another renderer's hinting differs by a pixel or two; a cut loses a glyph.
                self.assertGreaterEqual(ink_width(self, status_part(self, 1)),
                                        rendered_width(name) - 2)


def status_part(test, part):
    """The status bar's part, as the lowest two labels of the main window, left to right."""
    main = [w for w in test.program.accessible_windows() if w.getRoleName() == "dialog"][0]
    labels = [a for a in descendants(main, lambda a: a.getRoleName() == "label")
              if showing(a)]

    def extents(a):
        return a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    labels.sort(key=lambda a: extents(a).y)
    return sorted(labels[-2:], key=lambda a: extents(a).x)[part]


def ink_columns(picture, background):
    columns = [x for x in range(picture.width)
               if any(sum(abs(a - b) for a, b in zip(picture.getpixel((x, y)), background)) > 150
                      for y in range(picture.height))]
    return columns


def ink_width(test, label, inset=1):
    """How wide the label's text is drawn on the screen, a frame of `inset` pixels left out."""
    xdotool("mousemove", "0", "0")
    time.sleep(0.3)
    box = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    part = screen_picture(test.folder).crop((box.x + inset, box.y + inset,
                                             box.x + box.width - inset,
                                             box.y + box.height - inset))
    columns = ink_columns(part, part.getpixel((part.width - 1, part.height // 2)))
    test.assertTrue(columns, "no text in the label")
    return columns[-1] - columns[0] + 1


def rendered_width(text):
    """The text's ink in the dialog font as another renderer draws it."""
    path = os.path.join("/tmp", f"glimmerbox-label-{os.getpid()}.png")
    run("/usr/bin/convert", "-background", "white", "-fill", "black", "-font", "IPAPGothic",
        "-density", "96", "-pointsize", "9", f"label:{text}", path)
    with Image.open(path) as picture:
        columns = ink_columns(picture.convert("RGB"), (255, 255, 255))
    os.remove(path)
    return columns[-1] - columns[0] + 1


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    enable_accessibility()
    width, height = (int(v) for v in run("xdpyinfo").split("dimensions:")[1].split()[0].split("x"))
    SCREEN = (width, height)
    unittest.main(verbosity=2)
