/*
 * Exercises CaptureController through one fake, Surroundings, which implements its ports and
 * writes the calls that matter into a single ordered log; the tests mostly compare that log as a
 * whole. A test changes the settings object the controller works on, calls OnStart, CaptureAndSave
 * or CaptureRequested, and plays the timers itself through Tick, so no real time passes.
 * Parameterised fixtures built on Controller cover extensions, taken names, file types, repeated
 * pictures and requests from outside the window. Folders are made on the real file system in a
 * temporary folder, while the pictures themselves are not written at all.
 */
#include "core/control/CaptureController.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/control/CaptureSource.h"
#include "core/control/CommandBarControls.h"
#include "core/control/CommandIds.h"
#include "core/control/FailureLog.h"
#include "core/control/FailureReport.h"
#include "core/control/ImageWriter.h"
#include "core/control/MessagePresenter.h"
#include "core/control/PreviewDisplay.h"
#include "core/control/SoundPlayer.h"
#include "core/control/TimerHost.h"
#include "core/control/WindowControls.h"
#include "core/image/CapturedImage.h"
#include "core/resources/StringTable.h"
#include "core/settings/CaptureSettings.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"

namespace {

using Log = std::vector<std::string>;

// Every port of the controller, writing what it is asked into one log, in order.
struct Surroundings final : CaptureSource,
                            ImageWriter,
                            PreviewDisplay,
                            SoundPlayer,
                            MessagePresenter,
                            TimerHost,
                            CommandBarControls,
                            WindowControls,
                            FailureLog {
  Log log;
  Log lines;  // of the failure log
  bool captureFails = false;
  bool writeFails = false;
  // Whole paths. A write to one is logged and then answered with kNameTaken, ahead of writeFails.
  std::set<std::string> taken;  // generated names that hold pictures to be kept
  // Used front to back, one a message; once empty, Show answers Ok. The wrap tests need two: Ok
  // for the notice, then Yes or No for the question.
  std::deque<MessageAnswer> answers;
  std::map<int, int> running;  // timer id -> period
  std::string edit;
  bool tabs = true, fileName = true;
  std::map<int, bool> commands;
  std::string status;
  bool reused = false;     // the source found the last picture still good
  int again = kNotCopied;  // what the writer answers to a write of the last file again

  bool ReusedLastPicture() const override { return reused; }
  int WriteAgain(OutputFormat format, int quality, const char* path, OutputName name) override {
    const char* kind = format == OutputFormat::Bmp   ? "bmp "
                       : format == OutputFormat::Png ? "png "
                                                     : "jpeg ";
    log.push_back("again " + std::string(kind) + std::to_string(quality) + " " + Named(name) +
                  path);
    return taken.contains(path) ? kNameTaken : again;
  }
  // The picture is 4 x 3, and that width is what later shows as "preview 4". A failing capture is
  // logged all the same.
  int CaptureToImage(CapturedImage& image, CaptureTarget target, int cursor,
                     std::string_view) override {
    log.push_back("capture " + std::to_string(static_cast<int>(target)) +
                  (cursor ? " cursor" : ""));
    return captureFails ? 0 : image.Prepare(4, 3, 32);
  }
  int CaptureRegion(CapturedImage& image, const PixelRect& r, int cursor) override {
    log.push_back("capture region " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                  std::to_string(r.width) + "x" + std::to_string(r.height) +
                  (cursor ? " cursor" : ""));
    return captureFails ? 0 : image.Prepare(4, 3, 32);
  }
  std::string CaptureFailure() const override { return "X error 8 (BadMatch)"; }
  std::string WriteFailure() const override { return "No space left on device"; }
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  // Logs first and answers second, so the log holds the attempts and not just the successes: a
  // taken img000005.bmp appears there before img000006.bmp does.
  int WriteBmp(const CapturedImage&, const char* path, OutputName name) override {
    log.push_back(std::string("bmp ") + Named(name) + path);
    return taken.contains(path) ? kNameTaken : writeFails ? 0 : 1;
  }
  int WriteJpeg(const CapturedImage&, int quality, const char* path, OutputName name) override {
    log.push_back("jpeg " + std::to_string(quality) + " " + Named(name) + path);
    return taken.contains(path) ? kNameTaken : writeFails ? 0 : 1;
  }
  int WritePng(const CapturedImage&, const char* path, OutputName name) override {
    log.push_back(std::string("png ") + Named(name) + path);
    return taken.contains(path) ? kNameTaken : writeFails ? 0 : 1;
  }
  void OnCounterWrapped() override { log.push_back("pictures before now replaceable"); }
  // A generated name is marked, and one in a generated folder twice; a chosen one not.
  static std::string Named(OutputName name) {
    return name == OutputName::Chosen ? "" : name == OutputName::Generated ? "~" : "~~";
  }
  void ClearPreview() override { log.push_back("clear"); }
  void ShowPreviewImage(const CapturedImage& image) override {
    log.push_back("preview " + std::to_string(image.header().biWidth));
  }
  void ShowCountdown(int n) override { log.push_back("countdown " + std::to_string(n)); }
  void Play(Sound sound) override { log.push_back(sound == Sound::Shutter ? "shutter" : "tick"); }
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    log.push_back("message " + std::string(text));
    if (answers.empty()) return MessageAnswer::Ok;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // The callback is dropped; tests deliver ticks through Controller::Tick.
  void TickTo(std::function<void(int)>) override {}
  void StartTimer(int id, int period) override {
    // Starting a timer that already runs replaces its period and keeps one entry.
    running[id] = period;
    log.push_back("start timer " + std::to_string(id) + " " + std::to_string(period));
  }
  void StopTimer(int id) override {
    // Logs only when the timer was running, so the controller may stop timers freely without the
    // expected logs having to list it.
    if (running.erase(id)) log.push_back("stop timer " + std::to_string(id));
  }
  std::string FileNameText() const override { return edit; }
  void SetFileNameText(const std::string& text) override { edit = text; }
  void SetFileNameEnabled(bool on) override { fileName = on; }
  void SetTabsEnabled(bool on) override { tabs = on; }
  void SetCommandEnabled(int id, bool on) override { commands[id] = on; }
  void SetStatusText(std::string_view text) override { status = text; }
  void RefreshOutputPage() override {}

  // The controls as a row of the state table: tabs, file name, Start, Stop, toggles, status.
  std::string Controls() {
    auto on = [](bool b) { return b ? '+' : '-'; };
    // operator[] enters false for a command that was never set, so such a command reads as
    // disabled.
    std::string row{on(tabs), on(fileName), on(commands[kCommandStart]), on(commands[kCommandStop]),
                    on(commands[kCommandContinuous])};
    // One sign stands for both toggles, which is right only while they are enabled and disabled
    // together.
    EXPECT_EQ(commands[kCommandContinuous], commands[kCommandTimer]);
    return row + " " + status;
  }
};

// Five signs in the order of Controls, a blank, then the status text, empty when idle: tabs, file
// name and Start on, Stop off, toggles on.
const std::string kIdle = "+++-+ ";
// With sequential names the file-name edit is off and the rest is as in kIdle.
const std::string kIdleSequential = "+-+-+ ";
const std::string kCountdown = "---+- タイマーキャプチャ中";
const std::string kContinuous = "---+- 連続キャプチャ中";

// The order of the members matters: failures and controller are built from s, image and values, so
// these have to be declared, and thus constructed, before them.
class Controller : public ::testing::Test {
 protected:
  Surroundings s;
  CapturedImage image;
  // The values of a first start.
  CaptureSettings values = StartDefaults();
  FailureReport failures{s};
  // The same s is passed for port after port, which is what puts their calls into one log. The
  // controller works on values itself, not on a copy, so tests may set fields after construction
  // and read the counter back.
  CaptureController controller{{s, image, s, s, s, s, s, s, s, failures}, values};
  TempDir dir;

  void SetUp() override {
    s.edit = dir / "shot.bmp";
    controller.SetIdleButtons();
  }
  // What happened since the last look.
  Log Taken() { return std::exchange(s.log, {}); }
  void Tick(int id) {
    // A failed ASSERT returns from Tick, so the controller is never given a tick from a timer it
    // has stopped.
    ASSERT_TRUE(s.running.count(id)) << "timer " << id << " is not running";
    controller.OnCaptureTimer(id);
  }
};

TEST_F(Controller, SingleCaptureAtOnce) {
  // The expected order is fixed: the preview is cleared and the shutter heard before the screen is
  // read, and the picture is shown only after its write was tried.
  controller.OnStart();
  EXPECT_EQ(Taken(),
            (Log{"clear", "shutter", "capture 0", "bmp " + (dir / "shot.bmp"), "preview 4"}));
  EXPECT_EQ(s.Controls(), kIdle);
}

TEST_F(Controller, ContinuousCapturesAtOnceThenAtEveryTickUntilStop) {
  // The setting is in seconds and the timer in milliseconds: 7 gives 7000. Timer 1 is the
  // continuous run's, timer 2 the countdown's.
  values.StillCapInterval = 7;
  controller.SetContinuousToggle(true);
  controller.OnStart();
  EXPECT_EQ(Taken(), (Log{"clear", "shutter", "capture 0", "bmp " + (dir / "shot.bmp"), "preview 4",
                          "start timer 1 7000"}));
  EXPECT_EQ(s.Controls(), kContinuous);
  Tick(1);
  Tick(1);
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "bmp " + (dir / "shot.bmp")), 2)
      << "a fixed name is written again at every tick";
  Taken();
  controller.StopAll();
  EXPECT_EQ(Taken(), Log{"stop timer 1"});
  EXPECT_EQ(s.Controls(), kIdle);
  EXPECT_TRUE(controller.IsContinuousToggleOn()) << "a toggle keeps its state";
}

TEST_F(Controller, CountdownTicksThenCaptures) {
  // Three ticks of one second: the start shows 3, the first two ticks show 2 and 1, and the third
  // stops the timer and captures without showing 0.
  values.StillCapTimer = 3;
  controller.SetTimerToggle(true);
  controller.OnStart();
  EXPECT_EQ(Taken(), (Log{"countdown 3", "start timer 2 1000"})) << "no sound at the start";
  EXPECT_EQ(s.Controls(), kCountdown);
  Tick(2);
  EXPECT_EQ(Taken(), (Log{"countdown 2", "tick"}));
  Tick(2);
  EXPECT_EQ(Taken(), (Log{"countdown 1", "tick"}));
  Tick(2);
  EXPECT_EQ(Taken(), (Log{"stop timer 2", "clear", "shutter", "capture 0",
                          "bmp " + (dir / "shot.bmp"), "preview 4"}));
  EXPECT_EQ(s.Controls(), kIdle);
}

TEST_F(Controller, CountdownThenContinuous) {
  values.StillCapTimer = 3;
  controller.SetTimerToggle(true);
  controller.SetContinuousToggle(true);
  controller.OnStart();
  Tick(2);
  Tick(2);
  Tick(2);
  // Comparing the whole map also proves that the countdown's timer 2 is gone. The period is the
  // first start's interval of 10 seconds.
  EXPECT_EQ(s.running, (std::map<int, int>{{1, 10000}}));
  EXPECT_EQ(s.Controls(), kContinuous);
}

TEST_F(Controller, StopDuringTheCountdownKeepsTheNumber) {
  controller.SetTimerToggle(true);
  controller.OnStart();
  Tick(2);
  // Drops the start and the one tick, so that a "clear" or "countdown" caused by the stop would
  // stand out.
  Taken();
  controller.StopAll();
  EXPECT_EQ(Taken(), Log{"stop timer 2"}) << "no capture, and the preview keeps its 4";
  EXPECT_EQ(s.Controls(), kIdle);
}

TEST_F(Controller, ClipboardSourceLeavesNothingToStart) {
  // With target 3 Start and the toggles go off, yet the timer toggle keeps its state: being
  // enabled and being on are separate things.
  values.StillCapTarget = 3;
  controller.SetTimerToggle(true);
  controller.SetIdleButtons();
  EXPECT_EQ(s.Controls(), "++--- ");
  EXPECT_TRUE(controller.IsTimerToggleOn());
  values.CheckSeqStillFile = 1;
  controller.SetIdleButtons();
  EXPECT_EQ(s.Controls(), "+---- ") << "sequential names: the file-name edit is off";
}

TEST_F(Controller, HandEditedTimesAreKeptToThePagesRanges) {
  // The two settings as a hand might write them, then the timer period in milliseconds and the
  // number the countdown starts at.
  struct Case {
    int interval, timer, period, countdown;
  };
  // Intervals are kept to 1 to 60 seconds and countdowns to 3 to 10: -5 gives 1000 and 61 gives
  // 60000, a timer of 2 gives 3 and 11 gives 10. The largest int is there because times 1000 it
  // would overflow unless the limit is applied first.
  for (Case c : {Case{0, 0, 1000, 3}, Case{-5, 2, 1000, 3}, Case{61, 11, 60000, 10},
                 Case{2147483647, 50, 60000, 10}, Case{30, 4, 30000, 4}}) {
    values.StillCapInterval = c.interval;
    values.StillCapTimer = c.timer;
    // The toggles outlive StopAll, so from the second round on they are already set.
    if (!controller.IsTimerToggleOn()) controller.SetTimerToggle(true);
    if (!controller.IsContinuousToggleOn()) controller.SetContinuousToggle(true);
    controller.OnStart();
    // front is the round's first entry only because the round before ended with Taken.
    EXPECT_EQ(s.log.front(), "countdown " + std::to_string(c.countdown));
    for (int i = 0; i < c.countdown; ++i)
      Tick(2);
    EXPECT_EQ(s.running, (std::map<int, int>{{1, c.period}})) << c.interval;
    controller.StopAll();
    Taken();
  }
}

TEST_F(Controller, StartRefusesAMissingNameOrFolder) {
  // Refused before "clear", so the last preview stays.
  s.edit.clear();
  controller.OnStart();
  EXPECT_EQ(Taken(), Log{"message " + StringTable::Text(StringTable::kNoCaptureFileName)});
  // Now the folder in the settings is asked for; the edit, still empty, no longer matters.
  values.CheckSeqStillFile = 1;
  controller.OnStart();
  EXPECT_EQ(Taken(), Log{"message " + StringTable::Text(StringTable::kNoCaptureFolder)});
  EXPECT_EQ(s.Controls(), kIdle) << "idle as before";
}

struct PathCase {
  const char* name;
  std::string file;  // under the test's folder
  Log after;         // what follows the clear, "<path>" standing for the whole path
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

class ControllerPaths : public Controller, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ControllerPaths, ChoosesTheWriterOrRefuses) {
  // A plain file where FolderUnderAFile wants a folder, so making file/sub has to fail.
  WriteBytes(dir / "file", "");
  const std::string path = dir / GetParam().file;
  s.edit = path;
  controller.OnStart();
  // Common to all cases, the refused ones included: by the time the extension or folder is refused
  // the preview is cleared.
  Log expected{"clear"};
  for (std::string line : GetParam().after) {
    if (size_t at = line.find("<path>"); at != std::string::npos) line.replace(at, 6, path);
    expected.push_back(line);
  }
  EXPECT_EQ(Taken(), expected);
}

// Has to stand above the table: objects of one source file are initialised in order, and the table
// copies this string.
const std::string kRefused = "message " + StringTable::Text(StringTable::kExtensionRefused);

// The case of the letters does not matter, but .jpeg is refused though .jpg is taken. A refused
// extension is found only after the capture, hence "shutter" and "capture 0" in front of the
// message, while a folder that cannot be made stops things before the shutter.
INSTANTIATE_TEST_SUITE_P(
    Names, ControllerPaths,
    ::testing::Values(
        PathCase{"UpperCaseBmp",
                 "new/deeper/x.BMP",
                 {"shutter", "capture 0", "bmp <path>", "preview 4"}},
        PathCase{"MixedCaseJpg", "x.Jpg", {"shutter", "capture 0", "jpeg 75 <path>", "preview 4"}},
        PathCase{"Jpeg", "x.jpeg", {"shutter", "capture 0", kRefused}},
        PathCase{"Png", "x.png", {"shutter", "capture 0", "png <path>", "preview 4"}},
        PathCase{"UpperCasePng", "x.PNG", {"shutter", "capture 0", "png <path>", "preview 4"}},
        PathCase{"Gif", "x.gif", {"shutter", "capture 0", kRefused}},
        PathCase{"FolderUnderAFile",
                 "file/sub/x.bmp",
                 {"message " + StringTable::Text(StringTable::kFolderNotCreated)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controller, NoFailureIsSilent) {
  // No writer and no preview entry follows a failed capture. A failed write differs: the picture
  // was taken, so it is shown before the message.
  s.captureFails = true;
  controller.OnStart();
  EXPECT_EQ(Taken(), (Log{"clear", "shutter", "capture 0",
                          "message " + StringTable::Text(StringTable::kNotCaptured)}))
      << "nothing written from a picture that was not taken";
  s.captureFails = false;
  s.writeFails = true;
  controller.OnStart();
  EXPECT_EQ(Taken(), (Log{"clear", "shutter", "capture 0", "bmp " + (dir / "shot.bmp"), "preview 4",
                          "message " + StringTable::Text(StringTable::kFileNotSaved)}));
  // writeFails is still set, so this is the result of a failed save.
  EXPECT_EQ(controller.CaptureAndSave(), 0);
}

// Each failure shown is told to the log with its cause, once while it comes again for the same
// reason; a success between makes it news again.
TEST_F(Controller, EachFailureShownIsToldOnceWithItsCause) {
  const std::string shot = dir / "shot.bmp";
  const std::string notSaved = "glimmerbox: " + StringTable::Text(StringTable::kFileNotSaved);
  s.writeFails = true;
  controller.OnStart();
  controller.OnStart();
  EXPECT_EQ(s.lines, Log{notSaved + ": " + shot + ": No space left on device"});
  s.writeFails = false;
  controller.OnStart();
  s.writeFails = true;
  controller.OnStart();
  EXPECT_EQ(s.lines.size(), 2u) << "told again after a success";

  // Empties the fake's record only; what FailureReport remembers of the last failure stays.
  s.lines.clear();
  s.captureFails = true;
  controller.OnStart();
  s.captureFails = false;
  WriteBytes(dir / "file", "");
  s.edit = dir / "file/sub/x.bmp";
  controller.OnStart();
  // Two starts with no name make one line, and one that ends after the text, as there is no path
  // or cause to add.
  s.edit.clear();
  controller.OnStart();
  controller.OnStart();
  EXPECT_EQ(s.lines, (Log{"glimmerbox: " + StringTable::Text(StringTable::kNotCaptured) +
                              ": X error 8 (BadMatch)",
                          "glimmerbox: " + StringTable::Text(StringTable::kFolderNotCreated) +
                              ": " + (dir / "file/sub") + ": Not a directory",
                          "glimmerbox: " + StringTable::Text(StringTable::kNoCaptureFileName)}));
}

TEST_F(Controller, AFailingTickStopsTheRunBeforeItsMessage) {
  controller.SetContinuousToggle(true);
  controller.OnStart();
  Taken();
  s.writeFails = true;
  Tick(1);
  // The stop comes before the message, so no further tick can arrive while the message is being
  // answered.
  EXPECT_EQ(Taken(),
            (Log{"clear", "shutter", "capture 0", "bmp " + (dir / "shot.bmp"), "preview 4",
                 "stop timer 1", "message " + StringTable::Text(StringTable::kFileNotSaved)}));
  EXPECT_EQ(s.Controls(), kIdle);
}

const std::string kReplaceable = "pictures before now replaceable";

class ControllerWrap : public Controller {
 protected:
  void SetUp() override {
    // Set before Controller::SetUp, whose SetIdleButtons reads the naming: the file-name edit is
    // off from the start.
    values.CheckSeqStillFile = 1;
    values.SeqStillFileDir = dir.path().string();
    values.SeqStillFilePrefix = "img";
    // The highest number of six digits; the next one is 0.
    values.SeqStillFileCount = 999999;
    Controller::SetUp();
    controller.SetContinuousToggle(true);
  }
  // Sequential names are generated: "~" marks them.
  std::string Numbered(const char* number) { return "bmp ~" + (dir / "img") + number + ".bmp"; }
};

// The wrap inside a continuous run: the run stops before the notice, and on No it restarts with
// a capture of its own. Each of the two captures writes its own file once.
TEST_F(ControllerWrap, RestartedRunWritesEachNumberOnce) {
  // The start writes 999998, so the tick is what meets 999999 and the wrap.
  values.SeqStillFileCount = 999998;
  controller.OnStart();
  Taken();
  s.answers = {MessageAnswer::Ok, MessageAnswer::No};
  Tick(1);
  // Read as one call inside another: the tick takes 999999 and asks, No starts a new run that
  // captures 000000 and starts the timer, and only then does the interrupted capture go on to
  // write 999999. Hence the later number is written first.
  EXPECT_EQ(
      Taken(),
      (Log{"clear", "stop timer 1", "message " + StringTable::Text(StringTable::kCounterWrapped),
           kReplaceable, "message " + StringTable::Text(StringTable::kStopContinuous), "clear",
           "shutter", "capture 0", Numbered("000000"), "preview 4", "start timer 1 10000",
           "shutter", "capture 0", Numbered("999999"), "preview 4"}));
  EXPECT_EQ(s.Controls(), kContinuous);
  // The inner capture used 0, and the outer one must not touch the counter again.
  EXPECT_EQ(values.SeqStillFileCount, 1);
  EXPECT_EQ(s.edit, dir / "img000000.bmp") << "the newest path";
}

TEST_F(ControllerWrap, YesLeavesTheRunStopped) {
  values.SeqStillFileCount = 999998;
  controller.OnStart();
  Taken();
  s.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
  Tick(1);
  const Log log = Taken();
  // Yes ends the run, not the capture that asked: 999999 is still written.
  EXPECT_EQ(std::count(log.begin(), log.end(), Numbered("999999")), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), Numbered("000000")), 0);
  EXPECT_EQ(s.Controls(), kIdleSequential);
  EXPECT_TRUE(s.running.empty());
}

// Yes to the question during the first capture of a run is a Yes too: the run does not start.
TEST_F(ControllerWrap, YesInTheFirstCaptureOfARun) {
  s.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
  controller.OnStart();
  // The last entry would be "start timer 1 10000" had the run begun.
  EXPECT_EQ(Taken().back(), "preview 4");
  EXPECT_EQ(s.Controls(), kIdleSequential);
  EXPECT_TRUE(s.running.empty());
  EXPECT_EQ(values.SeqStillFileCount, 0);
}

// Without a continuous run the wrap only says so; the capture keeps the number 999999, in its
// thousands folder, which is made up too, and the counter starts again at 0.
TEST_F(ControllerWrap, ASingleCaptureOnlyNotifies) {
  controller.SetContinuousToggle(false);
  values.CheckStillFileSubDir = 1;
  controller.OnStart();
  // One message and no question, since no continuous run is there to stop. The folder is the
  // number's thousands, 999999 / 1000 = 999, and "~~" marks a name in a generated folder.
  EXPECT_EQ(Taken(), (Log{"clear", "message " + StringTable::Text(StringTable::kCounterWrapped),
                          kReplaceable, "shutter", "capture 0",
                          "bmp ~~" + (dir / "999K/img999999.bmp"), "preview 4"}));
  EXPECT_EQ(values.SeqStillFileCount, 0);
  EXPECT_EQ(s.edit, dir / "999K/img999999.bmp");
}

// A sequential name taken by a picture that is to be kept is passed over: the picture goes to the
// next free number, the counter after it, a new thousands folder made, the wrap told on the way.
struct TakenCase {
  const char* name;
  uint32_t count;
  int32_t subFolder;
  std::vector<std::string> taken;
  Log written;  // the writes, the wrap's notice among them
  // One past the number written, or 0 after 999999.
  int32_t countAfter;
};

void PrintTo(const TakenCase& c, std::ostream* os) {
  *os << c.name;
}

class ControllerTaken : public Controller, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(ControllerTaken, TheNextFreeNumber) {
  const TakenCase& c = GetParam();
  values.CheckSeqStillFile = 1;
  values.SeqStillFileDir = dir.path().string();
  values.SeqStillFilePrefix = "img";
  values.SeqStillFileCount = static_cast<int32_t>(c.count);
  values.CheckStillFileSubDir = c.subFolder;
  const std::string mark = c.subFolder ? "bmp ~~" : "bmp ~";
  for (const std::string& name : c.taken)
    s.taken.insert(dir / name);
  EXPECT_EQ(controller.CaptureAndSave(), 1);
  Log expected{"clear", "shutter", "capture 0"};
  // Messages and the wrap's entry are taken as they stand; anything else is a file name and gets
  // the mark and the folder.
  for (const std::string& line : c.written)
    expected.push_back(line.starts_with("message") || line == kReplaceable ? line
                                                                           : mark + (dir / line));
  expected.push_back("preview 4");
  EXPECT_EQ(Taken(), expected);
  EXPECT_EQ(values.SeqStillFileCount, c.countAfter);
  EXPECT_EQ(s.edit, dir / c.written.back()) << "the path written";
  // The writer is a fake and makes nothing, so the folder can only come from the controller.
  if (c.subFolder) {
    EXPECT_TRUE(std::filesystem::is_directory(dir / "001K"));
  }
}

const std::string kWrapped = "message " + StringTable::Text(StringTable::kCounterWrapped);

// One shutter and one capture serve the whole search. OneTaken: 5 is taken, the picture goes to 6,
// the counter to 7. OnOverTheWrap: 999998 is taken, drawing 999999 sets the counter to 0 and tells
// of the wrap, and then 999999 is written. IntoTheNextThousandsFolder: 999 / 1000 = 0 gives 000K,
// 1000 / 1000 = 1 gives 001K.
INSTANTIATE_TEST_SUITE_P(
    Names, ControllerTaken,
    ::testing::Values(
        TakenCase{"OneTaken", 5, 0, {"img000005.bmp"}, {"img000005.bmp", "img000006.bmp"}, 7},
        TakenCase{"ARunOfThem",
                  5,
                  0,
                  {"img000005.bmp", "img000006.bmp", "img000007.bmp"},
                  {"img000005.bmp", "img000006.bmp", "img000007.bmp", "img000008.bmp"},
                  9},
        TakenCase{"IntoTheNextThousandsFolder",
                  999,
                  1,
                  {"000K/img000999.bmp"},
                  {"000K/img000999.bmp", "001K/img001000.bmp"},
                  1001},
        TakenCase{"OnOverTheWrap",
                  999998,
                  0,
                  {"img999998.bmp"},
                  {"img999998.bmp", kWrapped, kReplaceable, "img999999.bmp"},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// The file type of sequential files picks the writer through the name it gives: 0 BMP, 2 PNG, and
// any other value JPEG, as the settings file's values always did.
struct TypeCase {
  int32_t type;
  const char* written;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << "type " << c.type;
}

class ControllerFileType : public Controller, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ControllerFileType, SequentialFilesOfTheType) {
  values.CheckSeqStillFile = 1;
  values.SeqStillFileDir = dir.path().string();
  values.SeqStillFilePrefix = "img";
  values.SeqStillFileType = GetParam().type;
  EXPECT_EQ(controller.CaptureAndSave(), 1);
  std::string written = GetParam().written;
  written.replace(written.find("<dir>"), 5, dir.path().string());
  EXPECT_EQ(Taken(), (Log{"clear", "shutter", "capture 0", written, "preview 4"}));
}

// 3 and -1 lie outside the known types and still come out as JPEG with the extension .jpg, not as
// a refusal.
INSTANTIATE_TEST_SUITE_P(Types, ControllerFileType,
                         ::testing::Values(TypeCase{0, "bmp ~<dir>/img000000.bmp"},
                                           TypeCase{1, "jpeg 75 ~<dir>/img000000.jpg"},
                                           TypeCase{2, "png ~<dir>/img000000.png"},
                                           TypeCase{3, "jpeg 75 ~<dir>/img000000.jpg"},
                                           TypeCase{-1, "jpeg 75 ~<dir>/img000000.jpg"}));

// Where the source kept the last picture, the last file is written again under the new name;
// where the writer cannot, the picture is written as any other. Either way the capture sounds,
// shows and names as a full one.
struct AgainCase {
  const char* name;
  bool reused;
  // What WriteAgain answers: 1 for done, 0 for failed, kNotCopied for no file to copy.
  int again;
  std::vector<std::string> taken;
  Log done;  // after the capture, names relative to the folder
  int written;
};

void PrintTo(const AgainCase& c, std::ostream* os) {
  *os << c.name;
}

class ControllerAgain : public Controller, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(ControllerAgain, TheLastFileOrThePicture) {
  const AgainCase& c = GetParam();
  values.CheckSeqStillFile = 1;
  values.SeqStillFileDir = dir.path().string();
  values.SeqStillFilePrefix = "img";
  values.SeqStillFileType = 1;
  s.reused = c.reused;
  s.again = c.again;
  for (const std::string& name : c.taken)
    s.taken.insert(dir / name);
  EXPECT_EQ(controller.CaptureAndSave(), c.written);
  Log expected{"clear", "shutter", "capture 0"};
  for (const std::string& line : c.done) {
    // Splits "again jpeg 75 ~img000000.jpg" behind the mark and puts the folder in between; lines
    // without a mark, such as "preview 4", stay as they are.
    const size_t mark = line.find('~');
    expected.push_back(mark == std::string::npos
                           ? line
                           : line.substr(0, mark + 1) + (dir / line.substr(mark + 1)));
  }
  EXPECT_EQ(Taken(), expected);
  std::string path;
  // Runs to the end without a break, so the last marked line wins: with img000000.jpg taken that
  // is img000001.jpg.
  for (const std::string& line : expected)
    if (line.find('~') != std::string::npos) path = line.substr(line.find('~') + 1);
  EXPECT_EQ(s.edit, path) << "the edit names the last file tried";
}

const std::string kNotSaved = "message " + StringTable::Text(StringTable::kFileNotSaved);

// kNotCopied and 0 part ways here: the first is followed by a normal write of the same name, the
// second counts as a failed save with its message and no second try.
INSTANTIATE_TEST_SUITE_P(
    Files, ControllerAgain,
    ::testing::Values(
        AgainCase{"AFullCapture", false, 1, {}, {"jpeg 75 ~img000000.jpg", "preview 4"}, 1},
        AgainCase{
            "TheLastFileAgain", true, 1, {}, {"again jpeg 75 ~img000000.jpg", "preview 4"}, 1},
        AgainCase{"NoLastFileToCopy",
                  true,
                  kNotCopied,
                  {},
                  {"again jpeg 75 ~img000000.jpg", "jpeg 75 ~img000000.jpg", "preview 4"},
                  1},
        AgainCase{"ATakenNameIsPassedBy",
                  true,
                  1,
                  {"img000000.jpg"},
                  {"again jpeg 75 ~img000000.jpg", "again jpeg 75 ~img000001.jpg", "preview 4"},
                  1},
        AgainCase{"TheCopyFails",
                  true,
                  0,
                  {},
                  {"again jpeg 75 ~img000000.jpg", "preview 4", kNotSaved},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// A capture with no folder to name its file in says so and uses no number.
TEST_F(Controller, SequentialNamesNeedAFolder) {
  values.CheckSeqStillFile = 1;
  values.SeqStillFileCount = 7;
  EXPECT_EQ(controller.CaptureAndSave(), 0);
  // Unlike OnStart, CaptureAndSave has cleared the preview by the time it finds the folder
  // missing.
  EXPECT_EQ(Taken(), (Log{"clear", "message " + StringTable::Text(StringTable::kNoCaptureFolder)}));
  EXPECT_EQ(values.SeqStillFileCount, 7);
}

// A picture asked from outside the window: named by the working values' counter whatever naming
// the command bar uses, of the request's target, type and quality, and no message shown: the
// asker is told.
struct RequestCase {
  const char* name;
  CaptureRequest request;
  int32_t sequential = 0;  // the window's own naming
  // Does nothing by default rather than being empty, as the test calls it unchecked and an empty
  // std::function would throw.
  std::function<void(Surroundings&, CaptureSettings&)> prepare = [](auto&, auto&) {};
  Log done;  // after the shutter, names relative to the folder
  bool written = true;
  int message = 0;  // of the answer that refuses; 0: the answer is the last file's path
  // The test starts at 5, so 6 means one number used. NotCaptured and NotSaved keep this default:
  // a failed picture uses up its number too.
  int32_t countAfter = 6;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class ControllerRequest : public Controller, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ControllerRequest, OnePictureUnderTheCounter) {
  const RequestCase& c = GetParam();
  values.CheckSeqStillFile = c.sequential;
  values.SeqStillFileDir = dir.path().string();
  values.SeqStillFilePrefix = "img";
  values.SeqStillFileCount = 5;
  values.JpegQuality = 75;
  // Comes after the common values, so a case can override any of them, and before the edit is
  // noted.
  c.prepare(s, values);
  controller.SetIdleButtons();
  const std::string editBefore = s.edit;
  Taken();

  const RequestedPicture answer = controller.CaptureRequested(c.request);
  Log expected;
  for (const std::string& line : c.done) {
    // The last mark and not the first: "bmp ~~000K/img000005.bmp" has two, and a split at the
    // first would leave one in the path.
    const size_t mark = line.find_last_of('~');
    expected.push_back(mark == std::string::npos
                           ? line
                           : line.substr(0, mark + 1) + (dir / line.substr(mark + 1)));
  }
  EXPECT_EQ(Taken(), expected);
  std::string path;
  for (const std::string& line : expected)
    if (line.find('~') != std::string::npos) path = line.substr(line.find_last_of('~') + 1);
  EXPECT_EQ(answer.written, c.written);
  EXPECT_EQ(answer.text, c.message == 0 ? path : StringTable::Text(c.message));
  EXPECT_EQ(values.SeqStillFileCount, c.countAfter);
  // The edit follows the picture only when the window itself names files by the counter; otherwise
  // the name already in it stays.
  EXPECT_EQ(s.edit, c.sequential && c.written ? path : editBefore) << "the edit";
  // The refusals show no message, but they still reach the failure log.
  EXPECT_EQ(s.lines.empty(), c.written) << "a refusal is told with its cause";
  EXPECT_EQ(s.Controls(), c.sequential ? kIdleSequential : kIdle) << "the run goes on as it was";
}

CaptureRequest Request(CaptureRequest::Target target) {
  CaptureRequest request;
  request.target = target;
  return request;
}

// Without a quality the request's is cleared, and the settings' 75 applies.
CaptureRequest Typed(CaptureRequest request, int type, std::optional<int> quality = {}) {
  request.fileType = type;
  request.jpegQuality = quality;
  return request;
}

CaptureRequest RegionWithPointer() {
  CaptureRequest request = Request(CaptureRequest::Target::Region);
  request.region = PixelRect(10, 20, 30, 40);
  request.pointer = true;
  return request;
}

using Target = CaptureRequest::Target;

// No case expects "clear" or a message. The desktop is logged as target 1 and the active window as
// 2. NoFolder expects an empty log, since it is refused before the shutter and uses no number.
// TheWrapAsksNothing has the wrap's entry but neither notice nor question.
INSTANTIATE_TEST_SUITE_P(
    Requests, ControllerRequest,
    ::testing::Values(
        RequestCase{"DesktopThoughTheBarNamesOneFile",
                    Request(Target::Desktop),
                    0,
                    [](auto&, auto&) {},
                    {"shutter", "capture 1", "bmp ~img000005.bmp", "preview 4"}},
        RequestCase{"DesktopWhileTheWindowNamesItsFilesSo",
                    Request(Target::Desktop),
                    1,
                    [](auto&, auto&) {},
                    {"shutter", "capture 1", "bmp ~img000005.bmp", "preview 4"}},
        RequestCase{"ActiveWindowAsJpegOfTheSettingsQuality",
                    Typed(Request(Target::ActiveWindow), 1),
                    0,
                    [](auto&, auto&) {},
                    {"shutter", "capture 2", "jpeg 75 ~img000005.jpg", "preview 4"}},
        RequestCase{"TheRequestsQuality",
                    Typed(Request(Target::Desktop), 1, 30),
                    0,
                    [](auto&, auto&) {},
                    {"shutter", "capture 1", "jpeg 30 ~img000005.jpg", "preview 4"}},
        RequestCase{"TheLastPictureAgain",
                    Typed(Request(Target::Desktop), 1, 30),
                    0,
                    [](Surroundings& s, auto&) {
                      // Both are needed: reused makes the controller try WriteAgain, and again = 1
                      // lets it succeed, so no full write follows.
                      s.reused = true;
                      s.again = 1;
                    },
                    {"shutter", "capture 1", "again jpeg 30 ~img000005.jpg", "preview 4"}},
        RequestCase{"TheSettingsTypeUnlessTheRequestSays",
                    Typed(Request(Target::Desktop), 0),
                    0,
                    [](auto&, CaptureSettings& v) { v.SeqStillFileType = 1; },
                    {"shutter", "capture 1", "bmp ~img000005.bmp", "preview 4"}},
        RequestCase{
            "RegionWithThePointer",
            RegionWithPointer(),
            0,
            [](auto&, auto&) {},
            {"shutter", "capture region 10,20 30x40 cursor", "bmp ~img000005.bmp", "preview 4"}},
        RequestCase{"InTheThousandsFolder",
                    Request(Target::Desktop),
                    0,
                    [](auto&, CaptureSettings& v) { v.CheckStillFileSubDir = 1; },
                    {"shutter", "capture 1", "bmp ~~000K/img000005.bmp", "preview 4"}},
        RequestCase{
            "TakenNamesAreSkipped",
            Request(Target::Desktop),
            0,
            [](Surroundings& s, auto& v) {
              // SeqStillFileDir is already set when prepare runs, so the path matches the one the
              // writer is given.
              s.taken.insert(std::string(v.SeqStillFileDir) + "/img000005.bmp");
            },
            {"shutter", "capture 1", "bmp ~img000005.bmp", "bmp ~img000006.bmp", "preview 4"},
            true,
            0,
            7},
        RequestCase{"TheWrapAsksNothing",
                    Request(Target::Desktop),
                    0,
                    [](auto&, CaptureSettings& v) { v.SeqStillFileCount = 999999; },
                    {kReplaceable, "shutter", "capture 1", "bmp ~img999999.bmp", "preview 4"},
                    true,
                    0,
                    0},
        RequestCase{"NoFolder",
                    Request(Target::Desktop),
                    0,
                    [](auto&, CaptureSettings& v) { v.SeqStillFileDir = ""; },
                    {},
                    false,
                    StringTable::kNoCaptureFolder,
                    5},
        RequestCase{"NotCaptured",
                    Request(Target::Desktop),
                    0,
                    [](Surroundings& s, auto&) { s.captureFails = true; },
                    {"shutter", "capture 1"},
                    false,
                    StringTable::kNotCaptured},
        RequestCase{"NotSaved",
                    Request(Target::Desktop),
                    0,
                    [](Surroundings& s, auto&) { s.writeFails = true; },
                    {"shutter", "capture 1", "bmp ~img000005.bmp"},
                    false,
                    StringTable::kFileNotSaved}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
