/*
 * Runs the whole main window against a settings file in a temporary directory and checks what a
 * user, the X server and that file would see. A test usually starts the window with chosen
 * settings, works its commands, tabs or keys, closes it and then reads the saved settings or
 * captured pictures. Message boxes and the file name dialog are answered by a recorder in the
 * fixture, so nothing waits for a person and a test can compare the exact list of messages. The
 * hover and minimise tests go through outside X tools and need a running window manager, because
 * they check state held outside the process. Settings are read back after a close or a commit,
 * since that is when they are written.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <functional>
#include <map>
#include <vector>

#include "core/control/CommandIds.h"
#include "core/control/DataExchange.h"
#include "core/control/MessagePresenter.h"
#include "core/resources/DialogTemplates.h"
#include "core/resources/StringTable.h"
#include "core/settings/SettingsStore.h"
#include "qt/app/PlatformLoader.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/frame/XTools.h"
#include "qt/pages/CCommandBar.h"
#include "qt/pages/CInputPage.h"
#include "qt/pages/COutputPage.h"
#include "qt/windows/CAboutDialog.h"
#include "qt/windows/CMainDialog.h"
#include "qt/windows/CaptureAssembly.h"
#include "qt/windows/ProgramImages.h"
#include "qt/windows/ProgramParts.h"
#include "support/RecordedDialogs.h"
#include "support/TempDir.h"

namespace {

// Compared byte for byte with the file after closing, so this text has to be in the very form a
// save writes: the same sections, key order, CRLF line ends and UTF-8 directory name. The counter
// stays at 41 because the tests that use it take no picture.
const std::string kChosen =
    "[TabPage2]\r\nStillCapTarget=1\r\nStillCapInterval=30\r\nStillCapTimer=7\r\n"
    "CheckCursorCap=1\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\nSeqStillFileDir=/tmp/写真\r\n"
    "CheckStillFileSubDir=1\r\nSeqStillFilePrefix=img\r\nSeqStillFileCount=41\r\n"
    "SeqStillFileType=1\r\nJpegQuality=90\r\n";

// The dialog works on the fixture's own recorder, not on a copy: tests set its file name after the
// window is built and read its messages later. Each test holds the dialog in a local variable, so
// it is gone before the recorder and the directory are destroyed.
class MainDialog : public ::testing::Test {
 protected:
  TempDir dir;
  RecordedDialogs messages;
  // Initialised from dir, so it must stay declared after it.
  std::string path = dir / "Glimmerbox.ini";

  // Writes the file first, because the window takes its settings in while it is being built. An
  // empty string gives an existing but empty file, so the window starts with its defaults. The
  // wait is checked with EXPECT, since ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<CMainDialog> Start(const std::string& file) {
    WriteBytes(path, file);
    auto dialog = std::make_unique<CMainDialog>(MakeProgramParts(path), ShownBy(messages));
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }
};

// The name becomes the last part of the test's name, so it may hold letters, digits and
// underscores but no spaces.
struct CloseCase {
  const char* name;
  std::function<void(CMainDialog&)> close;
};

// googletest finds this by the argument's type and prints the name on failure; without it the
// report would show the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class MainDialogClose : public MainDialog, public ::testing::WithParamInterface<CloseCase> {};

// Every way of closing saves the settings, exactly as they were taken in.
TEST_P(MainDialogClose, SavesWhatItLoaded) {
  auto dialog = Start(kChosen);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Glimmerbox"));
  GetParam().close(*dialog);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(ReadBytes(path), kChosen);
}

INSTANTIATE_TEST_SUITE_P(Ways, MainDialogClose,
                         ::testing::Values(CloseCase{"Escape",
                                                     [](CMainDialog& d) {
                                                       QTest::keyClick(&d, Qt::Key_Escape);
                                                     }},
                                           CloseCase{"CloseBox", [](CMainDialog& d) { d.close(); }},
                                           CloseCase{"EnterOnTheTabs",
                                                     [](CMainDialog& d) {
                                                       // Sent to the tab bar and not to the dialog, so this
                                                       // case also covers the key travelling up from a
                                                       // child that has no use for it.
                                                       QTest::keyClick(&d.Tabs(), Qt::Key_Return);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the closing cases: the same two keys, typed into the focused edit, must leave
// the window open.
TEST_F(MainDialog, EnterAndEscapeInTheFileNameEditCloseNothing) {
  auto dialog = Start("");
  QLineEdit& edit = dialog->CommandBar().FileNameEdit();
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClick(&edit, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MainDialog, FailedSaveSaysSoOnce) {
  WriteBytes(dir / "file", "");
  // A regular file stands where this path needs a directory, so the save fails whatever rights the
  // user running the tests has.
  path = dir / "file/Glimmerbox.ini";
  // Built by hand because Start would first try to write the settings file, which cannot exist
  // here.
  CMainDialog dialog(MakeProgramParts(path), ShownBy(messages));
  dialog.show();
  dialog.CommitSettings();  // as a logout asks, before it ends the program
  EXPECT_TRUE(dialog.isVisible());
  dialog.reject();
  dialog.close();
  // Three calls ask for a save, the commit, the reject and the close, yet the list must hold a
  // single entry. A report for each failure would make it longer and fail here.
  EXPECT_EQ(messages.shown,
            std::vector<std::string>{StringTable::Text(StringTable::kSettingsNotSaved)});
}

// A value the page refuses is reported while the window starts, kept, and saved back unchanged.
TEST_F(MainDialog, OutOfRangeValueFromTheFileIsReportedAndKept) {
  auto dialog = Start("[TabPage2]\r\nStillCapInterval=0\r\n");
  // 0 lies just below the range of 1 to 60. The expected text comes from the same function that
  // words range messages, so this checks the limits and not the wording.
  EXPECT_EQ(messages.shown, std::vector<std::string>{DataExchange::RangeMessage(1, 60)});
  EXPECT_EQ(dialog->InputPage().Values().StillCapInterval, 0);
  dialog->reject();
  EXPECT_EQ(LoadSettings(path).StillCapInterval, 0);
}

TEST_F(MainDialog, ClipboardSourceAtStartUp) {
  auto dialog = Start("[TabPage2]\r\nStillCapTarget=3\r\n");
  CCommandBar& bar = dialog->CommandBar();
  // With the clipboard as source the capture commands are off, while choosing a file name stays
  // possible.
  for (int command : {kCommandStart, kCommandStop, kCommandContinuous, kCommandTimer})
    EXPECT_FALSE(bar.Command(command)->isEnabled()) << command;
  EXPECT_TRUE(bar.Command(kCommandFileName)->isEnabled());
  EXPECT_EQ(dialog->StatusPart(1).text(), QStringLiteral("クリップボード経由"));
  EXPECT_FALSE(dialog->Capture().Frame().isVisible());
  EXPECT_TRUE(dialog->InClipboardChain());
  // reject() hides the dialog without deleting it, so it can still be asked whether it left the
  // chain.
  dialog->reject();
  EXPECT_FALSE(dialog->InClipboardChain()) << "left at shutdown";
}

// With nothing in the file the window starts on the frame source. It does not listen to the
// clipboard, and Stop is disabled because no run is going on.
TEST_F(MainDialog, FrameSourceShowsTheFrame) {
  auto dialog = Start("");
  EXPECT_FALSE(dialog->InClipboardChain());
  EXPECT_TRUE(dialog->Capture().Frame().isVisible());
  EXPECT_EQ(dialog->StatusPart(1).text(), QStringLiteral("Display Capture Window"));
  EXPECT_TRUE(dialog->CommandBar().Command(kCommandStart)->isEnabled());
  EXPECT_FALSE(dialog->CommandBar().Command(kCommandStop)->isEnabled());
}

TEST_F(MainDialog, TabsShowTheirPagesAndARefusedPageStays) {
  auto dialog = Start("");
  QTabBar& tabs = dialog->Tabs();
  EXPECT_EQ(tabs.count(), 3);
  EXPECT_EQ(tabs.tabText(0), QStringLiteral("メイン"));
  EXPECT_EQ(tabs.tabText(1), QStringLiteral("入力"));
  EXPECT_EQ(tabs.tabText(2), QStringLiteral("出力"));

  tabs.setCurrentIndex(1);
  EXPECT_TRUE(dialog->InputPage().isVisible());
  EXPECT_FALSE(dialog->CommandBar().isVisible()) << "leaving the main tab is never refused";

  auto* interval = qobject_cast<QLineEdit*>(dialog->InputPage().Control(ControlIds::kIntervalEdit));
  ASSERT_NE(interval, nullptr);
  // 61 is the first value above the range of 1 to 60, so the page has to refuse to be left.
  interval->setText(QStringLiteral("61"));
  tabs.setCurrentIndex(2);
  EXPECT_EQ(messages.shown, std::vector<std::string>{DataExchange::RangeMessage(1, 60)});
  // The tab bar has already been told to go to 2 when the page refuses, so the index must be put
  // back to 1; otherwise the selected tab and the visible page would disagree.
  EXPECT_EQ(tabs.currentIndex(), 1);
  EXPECT_TRUE(dialog->InputPage().isVisible());
  EXPECT_FALSE(dialog->OutputPage().isVisible());

  interval->setText(QStringLiteral("20"));
  tabs.setCurrentIndex(2);
  EXPECT_TRUE(dialog->OutputPage().isVisible());
  EXPECT_FALSE(dialog->InputPage().isVisible());
  tabs.setCurrentIndex(0);
  EXPECT_TRUE(dialog->CommandBar().isVisible());
  dialog->reject();
  // The 20 was typed into the edit and never set directly, so finding it in the file shows that it
  // went from the control through the page's values to the save.
  EXPECT_EQ(LoadSettings(path).StillCapInterval, 20);
}

TEST_F(MainDialog, ToolbarsCarryTheirTips) {
  auto dialog = Start("");
  CCommandBar& bar = dialog->CommandBar();
  const std::pair<int, const char*> tips[] = {{kCommandFileName, "ファイル名指定"},
                                              {kCommandStart, "キャプチャ開始"},
                                              {kCommandStop, "キャプチャ停止"},
                                              {kCommandContinuous, "連続キャプチャON/OFF"},
                                              {kCommandTimer, "タイマーキャプチャON/OFF"}};
  for (auto [command, tip] : tips) {
    ASSERT_NE(bar.Command(command), nullptr);
    EXPECT_EQ(bar.Command(command)->toolTip(), QString::fromUtf8(tip));
  }
  EXPECT_TRUE(bar.Command(kCommandContinuous)->isCheckable());
  EXPECT_FALSE(bar.Command(kCommandStart)->isCheckable());
}

struct TipCase {
  const char* name;
  int command;
  int string;  // its entry in the string table
  const char* text;
};

void PrintTo(const TipCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolbarHover : public MainDialog, public ::testing::WithParamInterface<TipCase> {};

// The pointer moved onto a button by the X server itself, as a hand on the mouse would; the
// tooltip comes from the string table, also on a button that is disabled at the time (Stop).
TEST_P(ToolbarHover, ShowsTheTipFromTheTable) {
  // The two comparisons at the end catch different mistakes: the first a tip that does not come
  // from the table, the second a table entry with the wrong text.
  const TipCase& tip = GetParam();
  auto dialog = Start("[TabPage2]\r\nStillCapTarget=1\r\n");  // the frame stays out of the way
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get())) << "tooltips show in the active window";
  QAction* action = dialog->CommandBar().Command(tip.command);
  ASSERT_NE(action, nullptr);
  QToolButton* button = nullptr;
  // An action lists the toolbar it was added to as well as the button made for it, so the cast
  // picks out the button.
  for (QObject* object : action->associatedObjects())
    if (auto* found = qobject_cast<QToolButton*>(object)) button = found;
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());

  // A tip left over from an earlier case would satisfy the wait below at once. The pointer is also
  // parked outside the window first, so that reaching the button is a real entry even if it
  // already rested there.
  QToolTip::hideText();
  xtools::MovePointer(dialog->frameGeometry().topLeft() - QPoint(20, 20));
  ASSERT_FALSE(QToolTip::isVisible());
  xtools::MovePointer(button->mapToGlobal(button->rect().center()));
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000)) << "no tooltip";
  // The entry is a view with its own length, so the size is passed on and no terminating zero is
  // relied on.
  const std::string_view entry = StringTable::Load(tip.string);
  EXPECT_EQ(QToolTip::text(),
            QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8(tip.text));
  QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ToolbarHover,
    ::testing::Values(TipCase{"Start", kCommandStart, 102, "キャプチャ開始"},
                      TipCase{"Stop", kCommandStop, 103, "キャプチャ停止"},
                      TipCase{"FileName", kCommandFileName, 106, "ファイル名指定"},
                      TipCase{"Continuous", kCommandContinuous, 104, "連続キャプチャON/OFF"},
                      TipCase{"Timer", kCommandTimer, 105, "タイマーキャプチャON/OFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// A property of a window as the X server holds it, read by xprop.
QString WindowProperty(WId window, const QString& name, const QStringList& format = {}) {
  // The format options have to stand before the property name, as xprop reads its arguments in
  // that order.
  return xtools::Run(
      QStringLiteral("xprop"),
      QStringList{"-id", QString::number(window), "-notype"} + format + QStringList{name});
}

// The pictures of _NET_WM_ICON by their width: each is width, height, then ARGB pixels row by row.
std::map<int, QImage> WindowIcons(WId window) {
  // The format asks for 32-bit unsigned numbers, and "=$0+" prints all of them after an equals
  // sign, separated by commas. That gives one flat list that can be split without regard to how
  // xprop would lay out an icon.
  const QString text =
      WindowProperty(window, QStringLiteral("_NET_WM_ICON"), {"-f", "_NET_WM_ICON", "32c", "=$0+"});
  std::vector<quint32> values;
  const qsizetype start = text.indexOf(u'=');
  // A window without the property yields a message with no equals sign, and so an empty map.
  if (start < 0) return {};
  for (const QString& value : text.mid(start + 1).split(u',', Qt::SkipEmptyParts))
    values.push_back(value.trimmed().toUInt());
  std::map<int, QImage> icons;
  // Walks the flat list picture by picture. A 16 x 16 icon takes 2 + 256 = 258 values, so the next
  // header is read at index 258.
  for (size_t at = 0; at + 2 <= values.size();) {
    const int width = static_cast<int>(values[at]), height = static_cast<int>(values[at + 1]);
    at += 2;
    // An empty or cut-off picture ends the walk and keeps those already read. The product is
    // formed in size_t so that large sizes do not overflow int.
    if (width <= 0 || height <= 0 || values.size() - at < size_t(width) * height) break;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.setPixel(x, y, values[at++]);
    icons[width] = image;
  }
  return icons;
}

// A failed ASSERT in here leaves this function but not the calling test, which goes on with its
// next step.
void ExpectTheProgramIcon(WId window) {
  const std::map<int, QImage> icons = WindowIcons(window);
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(icons.count(size)) << "no icon of this size on the window";
    // Converted to the format WindowIcons uses, because images of different formats do not compare
    // equal.
    const QImage drawn = ProgramImages::ProgramIcon()
                             .pixmap(size, size)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(icons.at(size), drawn);
    // Two fully transparent pictures would also compare equal, so at least one opaque pixel is
    // required.
    int opaque = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        opaque += qAlpha(drawn.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 0) << "a blank picture";
  }
}

// WM_STATE is set by the window manager, so this tells its view of the window, independently of
// what Qt believes.
bool InState(WId window, const char* state) {
  return WindowProperty(window, QStringLiteral("WM_STATE"))
      .contains(QStringLiteral("window state: ") + QString::fromLatin1(state));
}

// The window manager draws a minimised window from the icon the window carries: the program's
// picture at both sizes, before, while and after the window is minimised.
TEST_F(MainDialog, MinimisedUnderTheWindowManagerItShowsTheProgramIcon) {
  auto dialog = Start("[TabPage2]\r\nStillCapTarget=1\r\n");
  const WId window = dialog->winId();
  // A minimise box, no maximise box, not resizable: as the window manager offers it.
  const QString actions = WindowProperty(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
  EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE"))) << actions.toStdString();
  EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")))
      << actions.toStdString();
  EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE"))) << actions.toStdString();
  ExpectTheProgramIcon(window);

  xtools::Xdotool({"windowminimize", QString::number(window)});
  // The window manager changes the state first and Qt learns of it through an event, so both sides
  // are waited for, here and again after the window is brought back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return InState(window, "Iconic"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isMinimized(); }, 5000));
  ExpectTheProgramIcon(window);

  // As a task list brings it back: the window manager is asked to activate it.
  xtools::Xdotool({"windowactivate", QString::number(window)});
  EXPECT_TRUE(QTest::qWaitFor([&] { return InState(window, "Normal"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isMinimized(); }, 5000));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  ExpectTheProgramIcon(window);
  dialog->reject();
}

// Start with a name typed into the edit: a picture of the desktop lands in the file.
TEST_F(MainDialog, StartWritesTheTypedFile) {
  auto dialog = Start("[TabPage2]\r\nStillCapTarget=1\r\n");
  dialog->CommandBar().FileNameEdit().setText(QString::fromStdString(dir / "shot.bmp"));
  // The file is read straight after this call, so the capture must be finished and written before
  // trigger() returns.
  dialog->CommandBar().Command(kCommandStart)->trigger();
  EXPECT_TRUE(messages.shown.empty());
  const std::string bmp = ReadBytes(dir / "shot.bmp");
  // 54 bytes are the two BMP headers, 14 for the file and 40 for the picture, so a larger file
  // holds more than headers.
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(dialog->Image().header().biWidth, dialog->screen()->size().width());
}

// Sequential JPEG names, the way a user sets them up: once, a continuous run of 1 s ticks until
// Stop, and one picture after the 3 s countdown, each a picture of the whole screen.
TEST_F(MainDialog, SequentialJpegOnceContinuouslyAndAfterTheCountdown) {
  // The test does not create the "shots" directory; the first capture has to. No counter is given,
  // so numbering starts at 0 and the first name is s000000.jpg.
  auto dialog = Start(
      "[TabPage2]\r\nStillCapTarget=1\r\nStillCapInterval=1\r\nStillCapTimer=3\r\n"
      "[TabPage3]\r\nCheckSeqStillFile=1\r\nSeqStillFileDir=" +
      (dir / "shots") + "\r\nSeqStillFilePrefix=s\r\nSeqStillFileType=1\r\n");
  CCommandBar& bar = dialog->CommandBar();
  // Reads the directory anew on each call, so the waits below see files as they appear.
  const auto saved = [&] {
    return QDir(QString::fromStdString(dir / "shots")).entryList(QDir::Files, QDir::Name);
  };
  bar.Command(kCommandStart)->trigger();
  EXPECT_EQ(saved(), QStringList{"s000000.jpg"});

  // This switches the mode on; the run itself begins with the Start that follows.
  bar.Command(kCommandContinuous)->trigger();
  ASSERT_TRUE(bar.Command(kCommandContinuous)->isChecked());
  bar.Command(kCommandStart)->trigger();
  EXPECT_EQ(dialog->StatusPart(0).text(),
            QString::fromUtf8(StringTable::Load(StringTable::kContinuousRunning).data()));
  // One file is there from the single capture, so four mean that the run has added at least three.
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() >= 4; }, 10000));
  bar.Command(kCommandStop)->trigger();
  const qsizetype afterStop = saved().size();
  // Longer than the 1 s interval, so a timer still running after Stop would have added a file by
  // now.
  QTest::qWait(1500);
  EXPECT_EQ(saved().size(), afterStop) << "the run went on after Stop";

  // The action is a toggle: this second trigger turns continuous mode off, so the countdown ends
  // in one picture and not in a new run.
  bar.Command(kCommandContinuous)->trigger();
  bar.Command(kCommandTimer)->trigger();
  bar.Command(kCommandStart)->trigger();
  EXPECT_EQ(dialog->StatusPart(0).text(),
            QString::fromUtf8(StringTable::Load(StringTable::kTimerRunning).data()));
  // Half of the 3 s countdown, far enough from its end that a slow machine does not blur the
  // check.
  QTest::qWait(1500);
  EXPECT_EQ(saved().size(), afterStop) << "taken before the countdown ended";
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == afterStop + 1; }, 10000));
  EXPECT_TRUE(messages.shown.empty());

  for (const QString& name : saved()) {
    const QImage picture(QString::fromStdString(dir / "shots/") + name, "JPEG");
    // The screen reports its size in logical pixels while the picture holds physical ones, hence
    // the ratio.
    EXPECT_EQ(picture.size(), dialog->screen()->size() * dialog->screen()->devicePixelRatio())
        << name.toStdString();
  }
  dialog->reject();
  // The counter holds the next number to use. With 4 files after Stop and one more from the
  // countdown, the names run from 0 to 4 and 5 is saved.
  EXPECT_EQ(LoadSettings(path).SeqStillFileCount, afterStop + 1);
}

// A logout saves while the run goes on; a wrap after it saves the counter the wrap left, not the
// one of that earlier save.
TEST_F(MainDialog, TheCounterWrappedAfterALogoutsSaveIsSavedAsWrapped) {
  // The first capture uses 999998 and moves the counter to 999999, which the commit saves. The
  // second uses 999999, the last number of six digits, so the counter goes back to 0 and the wrap
  // is reported.
  auto dialog = Start(
      "[TabPage2]\r\nStillCapTarget=1\r\n[TabPage3]\r\nCheckSeqStillFile=1\r\n"
      "SeqStillFileDir=" +
      (dir / "shots") + "\r\nSeqStillFilePrefix=w\r\nSeqStillFileCount=999998\r\n");
  CCommandBar& bar = dialog->CommandBar();
  bar.Command(kCommandStart)->trigger();
  dialog->CommitSettings();  // as a logout asks
  ASSERT_EQ(LoadSettings(path).SeqStillFileCount, 999999);
  bar.Command(kCommandStart)->trigger();
  EXPECT_EQ(messages.shown,
            std::vector<std::string>{StringTable::Text(StringTable::kCounterWrapped)});
  dialog->reject();
  EXPECT_EQ(LoadSettings(path).SeqStillFileCount, 0);
}

TEST_F(MainDialog, ChosenFileNameGoesIntoTheEdit) {
  auto dialog = Start("");
  messages.fileName = "/tmp/chosen.bmp";
  dialog->CommandBar().Command(kCommandFileName)->trigger();
  EXPECT_EQ(dialog->CommandBar().FileNameEdit().text(), QStringLiteral("/tmp/chosen.bmp"));
  // An empty optional stands for a dialog that was cancelled. The name chosen before must then
  // stay in the edit.
  messages.fileName = std::nullopt;
  dialog->CommandBar().Command(kCommandFileName)->trigger();
  EXPECT_EQ(dialog->CommandBar().FileNameEdit().text(), QStringLiteral("/tmp/chosen.bmp"))
      << "a cancelled dialog changes nothing";
}

TEST_F(MainDialog, F1ShowsTheVersionDialog) {
  auto dialog = Start("");
  bool seen = false;
  // Queued before the key is sent, because F1 opens a dialog that runs its own event loop and
  // keyClick does not return until it closes. The timer fires inside that loop. It accepts the
  // dialog whatever its title is, so a wrong title fails the test and does not hang it.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* about = qobject_cast<CAboutDialog*>(w); about && about->isVisible()) {
        seen = about->windowTitle() == QStringLiteral("Glimmerboxのﾊﾞｰｼﾞｮﾝ情報");
        about->accept();
      }
    }
  });
  QTest::keyClick(dialog.get(), Qt::Key_F1);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(dialog->isVisible());
}

// Opened and closed with a capture, a message and the clipboard joined, the window takes all it
// made with it, each part before the parts it uses: no widget of its own outlives it, and under
// the sanitizers no part of it reaches one already gone.
TEST_F(MainDialog, ClosingTakesEverythingItMade) {
  const qsizetype widgetsBefore = QApplication::allWidgets().size();
  {
    auto dialog = Start("[TabPage2]\r\nStillCapTarget=1\r\n");
    CCommandBar& bar = dialog->CommandBar();
    bar.FileNameEdit().setText(QString::fromStdString(dir / "shot.bmp"));
    bar.Command(kCommandStart)->trigger();
    // With no name in the edit, Start reports the missing file name; this is the single message
    // expected at the end.
    bar.FileNameEdit().clear();
    bar.Command(kCommandStart)->trigger();
    auto* sources = qobject_cast<QComboBox*>(dialog->InputPage().Control(ControlIds::kSourceCombo));
    sources->setCurrentIndex(3);
    // Setting the index in code does not send the signal for a choice made by the user, so the
    // page's handler is called by hand.
    dialog->InputPage().OnTargetSelected();
    EXPECT_TRUE(dialog->InClipboardChain());
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    // Lets the clipboard change reach the window while it is still listening.
    QTest::qWait(50);
    dialog->reject();
  }
  // Widgets given to deleteLater() go only when their event is handled, and no event loop runs
  // here to do so. Without this they would still be counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
  EXPECT_EQ(ReadBytes(dir / "shot.bmp").substr(0, 2), "BM");
  EXPECT_EQ(messages.shown,
            std::vector<std::string>{StringTable::Text(StringTable::kNoCaptureFileName)});
}

}  // namespace
