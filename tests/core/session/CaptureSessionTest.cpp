#include "core/session/CaptureSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Clock.h"
#include "core/control/CaptureSource.h"
#include "core/control/ClipboardReader.h"
#include "core/control/CommandIds.h"
#include "core/control/DialogGate.h"
#include "core/control/FailureLog.h"
#include "core/control/ImageWriter.h"
#include "core/control/PreviewDisplay.h"
#include "core/control/SoundPlayer.h"
#include "core/control/TimerHost.h"
#include "core/control/UserDialogs.h"
#include "core/resources/StringTable.h"
#include "core/session/SessionView.h"
#include "core/settings/SettingsLock.h"
#include "core/settings/SettingsStore.h"
#include "support/SettingsLockProbe.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"

namespace {

using Log = std::vector<std::string>;

const char* StateName(RunState state) {
  switch (state) {
    case RunState::Idle:
      return "idle";
    case RunState::Countdown:
      return "countdown";
    case RunState::Continuous:
      return "continuous";
  }
  return "?";
}

// Every port of the run, writing what it is asked into one log, in order: the clipboard's follow
// and cancel, the messages, the timers started and stopped, and of the view where the run stands,
// the source's name, the tabs (a sign that the commands were brought in line) and each time the
// pages' values are taken.
struct Surroundings final : CaptureSource,
                            ClipboardReader,
                            ImageWriter,
                            PreviewDisplay,
                            SoundPlayer,
                            UserDialogs,
                            TimerHost,
                            SessionView,
                            FailureLog,
                            Clock {
  Log log;
  Log lines;  // of the failure log
  Answer answer;
  std::function<void(int)> tick;
  std::map<int, int> running;  // timer id -> period
  std::uint32_t now = 100000;
  std::string edit;
  bool tabs = true, fileName = true;
  std::map<int, bool> commands;
  std::string status;
  int written = 0;
  // What the pages' controls hold, read into the values when the run takes them.
  std::function<void()> takeValues = [] {};

  int CaptureToImage(CapturedImage& image, CaptureTarget target, int, std::string_view) override {
    log.push_back("capture " + std::to_string(static_cast<int>(target)));
    return image.Prepare(4, 3, 32);
  }
  int CaptureRegion(CapturedImage& image, const PixelRect&, int) override {
    log.emplace_back("capture region");
    return image.Prepare(4, 3, 32);
  }
  std::string CaptureFailure() const override { return {}; }
  void AnswerTo(Answer a) override { answer = std::move(a); }
  void Follow() override { log.emplace_back("follow"); }
  void Cancel() override { log.emplace_back("cancel"); }
  int WriteBmp(const CapturedImage&, const char*, OutputName) override { return ++written, 1; }
  int WriteJpeg(const CapturedImage&, int, const char*, OutputName) override {
    return ++written, 1;
  }
  int WritePng(const CapturedImage&, const char*, OutputName) override { return ++written, 1; }
  std::string WriteFailure() const override { return {}; }
  void OnCounterWrapped() override {}
  void ClearPreview() override {}
  void ShowPreviewImage(const CapturedImage&) override {}
  void ShowCountdown(int) override {}
  void Play(Sound) override {}
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    log.push_back("message " + std::string(text));
    return MessageAnswer::Ok;
  }
  std::optional<std::string> ChooseFileName() override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }
  void TickTo(std::function<void(int)> onTick) override { tick = std::move(onTick); }
  void StartTimer(int id, int period) override {
    running[id] = period;
    log.push_back("start timer " + std::to_string(id));
  }
  void StopTimer(int id) override {
    if (running.erase(id) != 0) log.push_back("stop timer " + std::to_string(id));
  }
  void SetTabsEnabled(bool on) override {
    tabs = on;
    log.push_back(on ? "tabs +" : "tabs -");
  }
  void SetStatusText(std::string_view text) override { status = text; }
  void RefreshOutputPage() override {}
  std::string FileNameText() const override { return edit; }
  void SetFileNameText(const std::string& text) override { edit = text; }
  void SetFileNameEnabled(bool on) override { fileName = on; }
  void SetCommandEnabled(int id, bool on) override { commands[id] = on; }
  void ShowRunState(RunState state) override {
    log.push_back(std::string("state ") + StateName(state));
  }
  void ShowSourceName(std::string_view name) override {
    log.push_back("source " + std::string(name));
  }
  void TakeValues() override {
    log.emplace_back("take values");
    takeValues();
  }
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  std::uint32_t Milliseconds() const override { return now; }

  // The controls as a row: tabs, file name, Start, Stop, the toggles, the status text.
  std::string Controls() {
    auto on = [](bool b) { return b ? '+' : '-'; };
    std::string row{on(tabs), on(fileName), on(commands[kCommandStart]), on(commands[kCommandStop]),
                    on(commands[kCommandContinuous])};
    EXPECT_EQ(commands[kCommandContinuous], commands[kCommandTimer]);
    return row + " " + status;
  }
};

std::string Text(int id) {
  return std::string(StringTable::Load(id));
}

class Session : public ::testing::Test {
 protected:
  // The run as the window begins it, on the settings given; path names the settings file.
  void Begin(const CaptureSettings& loaded, MessagePresenter* messages = nullptr) {
    s.edit = dir / "shot.bmp";
    session = std::make_unique<CaptureSession>(
        SessionPorts{s, s, s, s, s, messages != nullptr ? *messages : s, s, s, s, s}, path, loaded);
    session->Begin();
  }
  static CaptureSettings On(int target) {
    CaptureSettings settings = StartDefaults();
    settings.StillCapTarget = target;
    return settings;
  }
  Log Taken() { return std::exchange(s.log, {}); }
  void Tick(int id) {
    ASSERT_TRUE(s.running.contains(id)) << "timer " << id << " is not running";
    s.tick(id);
  }
  // A copy to the clipboard, heard ms after now.
  void Copied(std::uint32_t ms) {
    ClipboardOffer offer;
    offer.ownership = {7, s.now + ms, s.now + ms, 1};
    offer.noticed = s.now + ms;
    s.answer(offer);
  }
  // A settings file that cannot be written: its folder is a file.
  void Unsavable() {
    WriteBytes(dir / "file", "");
    path = dir / "file/Glimmerbox.ini";
  }

  TempDir dir;
  std::string path = dir / "Glimmerbox.ini";
  Surroundings s;
  std::unique_ptr<CaptureSession> session;
};

// The start joins the clipboard only when it is the source, after the commands are in line.
TEST_F(Session, BeginJoinsTheClipboardWhenItIsTheSource) {
  for (int target : {0, 1, 2, 3, 7}) {
    Begin(On(target));
    const Log expected =
        target == 3 ? Log{"tabs +", "state idle", "follow"} : Log{"tabs +", "state idle"};
    EXPECT_EQ(Taken(), expected) << "source " << target;
    EXPECT_EQ(session->InClipboardChain(), target == 3) << "source " << target;
    session.reset();
    s.log.clear();
  }
}

struct Pick {
  int from, to;
  Log steps;
};

void PrintTo(const Pick& pick, std::ostream* os) {
  *os << pick.from << " to " << pick.to;
}

class SourcePicked : public Session, public ::testing::WithParamInterface<Pick> {};

// The clipboard is left while the old source is in force, the page shows the new one once the
// values hold it, the clipboard is joined after that, and the commands come in line last.
TEST_P(SourcePicked, LeaveShowJoinAndCommandsInThatOrder) {
  const Pick& pick = GetParam();
  Begin(On(pick.from));
  Taken();
  int shownWith = -1;
  session->SelectTarget(pick.to, [&] {
    shownWith = session->Values().StillCapTarget;
    s.log.emplace_back("show");
  });
  EXPECT_EQ(Taken(), pick.steps);
  EXPECT_EQ(shownWith, pick.to);
  EXPECT_EQ(session->InClipboardChain(), pick.to == 3);
}

INSTANTIATE_TEST_SUITE_P(Changes, SourcePicked,
                         ::testing::Values(Pick{3, 0, {"cancel", "show", "tabs +"}},
                                           Pick{3, 1, {"cancel", "show", "tabs +"}},
                                           Pick{3, 2, {"cancel", "show", "tabs +"}},
                                           Pick{3, 3, {"cancel", "show", "follow", "tabs +"}},
                                           Pick{0, 3, {"show", "follow", "tabs +"}},
                                           Pick{1, 3, {"show", "follow", "tabs +"}},
                                           Pick{7, 3, {"show", "follow", "tabs +"}},
                                           Pick{1, 0, {"show", "tabs +"}},
                                           Pick{0, 2, {"show", "tabs +"}}),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.from) + "To" +
                                  std::to_string(info.param.to);
                         });

// Joining again starts the guard anew: a copy heard within half a second of the join is let
// pass, one after it is captured from the clipboard and saved.
TEST_F(Session, ACopyAfterTheGuardIsCapturedAndSaved) {
  Begin(On(3));
  Taken();
  s.now += 2000;
  session->SelectTarget(3, [] {});
  Taken();
  Copied(400);
  EXPECT_EQ(Taken(), Log{});
  Copied(600);
  EXPECT_EQ(Taken(), Log{"capture 3"});
  EXPECT_EQ(s.written, 1);
}

// The end leaves the clipboard before the save, whose message may stay on view a while, and stops
// the timers after it; the picture's block goes with the run. Only the first end does anything.
TEST_F(Session, ShutdownLeavesSavesOnceThenStopsTheTimers) {
  struct Row {
    int target;
    bool continuous;
    Log steps;
  };
  const std::string notSaved = "message " + Text(StringTable::kSettingsNotSaved);
  const Row rows[] = {
      {3, false, {"take values", "cancel", notSaved}},
      {1, true, {"take values", notSaved, "stop timer 1"}},
      {0, false, {"take values", notSaved}},
  };
  for (const Row& row : rows) {
    Unsavable();
    Begin(On(row.target));
    if (row.continuous) {
      session->SetContinuousToggle(true);
      session->Start();
      ASSERT_TRUE(s.running.contains(CaptureController::kContinuousTimer));
      ASSERT_NE(session->Image().pixels(), nullptr);
    }
    Taken();
    session->Shutdown();
    EXPECT_EQ(Taken(), row.steps) << "source " << row.target;
    EXPECT_TRUE(s.running.empty());
    EXPECT_EQ(session->Image().pixels(), nullptr);
    EXPECT_EQ(session->Image().header().biWidth, 0);
    EXPECT_FALSE(session->InClipboardChain());
    session->Shutdown();
    session->Commit();
    EXPECT_EQ(Taken(), Log{}) << "the run has ended";
    EXPECT_EQ(s.lines.size(), 1u);
    session.reset();
    s = Surroundings();
  }
}

// A save that fails is said once, in a message and in the log, however often the run saves
// after it: a logout's commit and the end.
TEST_F(Session, AFailedSaveIsSaidOnce) {
  Unsavable();
  Begin(On(1));
  Taken();
  session->Commit();
  const std::string notSaved = "message " + Text(StringTable::kSettingsNotSaved);
  EXPECT_EQ(Taken(), (Log{"take values", notSaved}));
  session->Commit();
  session->Shutdown();
  EXPECT_EQ(Taken(), (Log{"take values", "take values"}));
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_NE(s.lines[0].find(path), std::string::npos) << s.lines[0];
}

// Once the end is asked, nothing is shown: the failed save is told in the log alone.
TEST_F(Session, NothingIsShownAfterTheEndIsAsked) {
  Unsavable();
  const bool endAsked = true;
  DialogGate gate(s, &endAsked);
  Begin(On(3), &gate);
  Taken();
  session->Shutdown();
  EXPECT_EQ(Taken(), (Log{"take values", "cancel"}));
  EXPECT_EQ(s.lines.size(), 1u);
}

// A logout's commit takes the pages' values, saves them and lets the run go on; the end saves
// again what changed since.
TEST_F(Session, CommitAtLogoutSavesAndTheRunGoesOn) {
  Begin(On(1));
  s.takeValues = [this] { session->Values().StillCapInterval = 30; };
  session->Commit();
  EXPECT_EQ(LoadSettings(path).StillCapInterval, 30);
  EXPECT_EQ(session->Stored().StillCapInterval, 30);
  EXPECT_FALSE(session->InClipboardChain());
  Taken();
  session->Start();
  EXPECT_EQ(Taken(), (Log{"capture 1", "tabs +"})) << "the run goes on";
  s.takeValues = [this] { session->Values().StillCapTimer = 9; };
  session->Shutdown();
  EXPECT_EQ(LoadSettings(path).StillCapTimer, 9);
  EXPECT_EQ(LoadSettings(path).StillCapInterval, 30);
}

// The counter saved is never behind the one that another copy of the program saved into the
// file since this run read it; a later save of ours goes back to our own.
TEST_F(Session, TheCounterSavedIsTheFurtherOne) {
  CaptureSettings loaded = On(1);
  loaded.SeqStillFileCount = 5;
  Begin(loaded);
  CaptureSettings other = loaded;
  other.SeqStillFileCount = 40;
  ASSERT_TRUE(SaveSettings(other, path));
  session->Commit();
  EXPECT_EQ(LoadSettings(path).SeqStillFileCount, 40);
  session->Values().SeqStillFileCount = 100;
  session->Shutdown();
  EXPECT_EQ(LoadSettings(path).SeqStillFileCount, 100);
}

// The window's save waits for the settings file's lock, which the command line's captures hold
// from their reading of the counter to its save, and saves once it is had.
TEST_F(Session, TheSaveWaitsForTheSettingsLock) {
  Begin(On(1));
  std::optional<SettingsLock> held(std::in_place, path);
  ASSERT_TRUE(held->Held());
  if (!FolderLockAwaited(dir.path().string()))
    GTEST_SKIP() << "the system does not show who waits for a lock";
  std::thread save([&] { session->Commit(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!*FolderLockAwaited(dir.path().string()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(*FolderLockAwaited(dir.path().string())) << "the save took no lock";
  EXPECT_FALSE(std::filesystem::exists(path)) << "saved under another's lock";
  held.reset();
  save.join();
  EXPECT_TRUE(std::filesystem::exists(path));
}

const std::string kIdle = "+++-+ ";
const std::string kIdleOnClipboard = "++--- ";

// Where the run stands and which commands can be used, as the view is told them through a
// countdown, a continuous run and its stop, and on the clipboard, where nothing can be started.
TEST_F(Session, StatesAndCommandsToldToTheView) {
  Begin(On(3));
  EXPECT_EQ(s.Controls(), kIdleOnClipboard);
  session->SelectTarget(1, [] {});
  EXPECT_EQ(s.Controls(), kIdle);
  Taken();

  session->SetTimerToggle(true);
  session->Start();
  EXPECT_EQ(s.Controls(), "---+- " + Text(StringTable::kTimerRunning));
  EXPECT_EQ(Taken(), (Log{"tabs -", "start timer 2", "state countdown"}));
  for (int second = 0; second < 4; ++second)
    Tick(CaptureController::kCountdownTimer);
  EXPECT_EQ(Taken(), Log{});
  Tick(CaptureController::kCountdownTimer);
  EXPECT_EQ(Taken(), (Log{"stop timer 2", "capture 1", "tabs +", "state idle"}));
  EXPECT_EQ(s.Controls(), kIdle);

  session->SetTimerToggle(false);
  session->SetContinuousToggle(true);
  session->Start();
  EXPECT_EQ(s.Controls(), "---+- " + Text(StringTable::kContinuousRunning));
  EXPECT_EQ(Taken(), (Log{"capture 1", "tabs -", "start timer 1", "state continuous"}));
  Tick(CaptureController::kContinuousTimer);
  EXPECT_EQ(Taken(), Log{"capture 1"});
  session->Stop();
  EXPECT_EQ(Taken(), (Log{"stop timer 1", "tabs +", "state idle"}));
  EXPECT_EQ(s.Controls(), kIdle);
  EXPECT_EQ(s.written, 3);

  // Sequential naming on: the file name is not used, and the commands come in line at once.
  session->Values().CheckSeqStillFile = 1;
  session->ValuesChanged();
  EXPECT_EQ(s.Controls(), "+-+-+ ");
}

// Asked from outside the window, Start and Stop are refused exactly where their buttons are
// disabled, each refusal in the words of its cause.
TEST_F(Session, TheRefusalsFollowTheButtons) {
  struct Step {
    const char* name;
    std::function<void(CaptureSession&)> act;
    int startRefusal;  // 0: Start can be used
    int stopRefusal;
  };
  const Step steps[] = {
      {"clipboard source", [](CaptureSession&) {}, StringTable::kClipboardStarts,
       StringTable::kNotRunning},
      {"desktop", [](CaptureSession& r) { r.SelectTarget(1, [] {}); }, 0, StringTable::kNotRunning},
      {"countdown",
       [](CaptureSession& r) {
         r.SetTimerToggle(true);
         r.Start();
       },
       StringTable::kAlreadyRunning, 0},
      {"stopped", [](CaptureSession& r) { r.Stop(); }, 0, StringTable::kNotRunning},
      {"continuous",
       [](CaptureSession& r) {
         r.SetTimerToggle(false);
         r.SetContinuousToggle(true);
         r.Start();
       },
       StringTable::kAlreadyRunning, 0},
      {"a single capture's end",
       [](CaptureSession& r) {
         r.Stop();
         r.SetContinuousToggle(false);
         r.Start();
       },
       0, StringTable::kNotRunning},
  };
  Begin(On(3));
  for (const Step& step : steps) {
    step.act(*session);
    const auto said = [](int id) { return id == 0 ? std::string() : Text(id); };
    EXPECT_EQ(std::string(session->StartRefusal()), said(step.startRefusal)) << step.name;
    EXPECT_EQ(std::string(session->StopRefusal()), said(step.stopRefusal)) << step.name;
    EXPECT_EQ(s.commands[kCommandStart], step.startRefusal == 0) << step.name;
    EXPECT_EQ(s.commands[kCommandStop], step.stopRefusal == 0) << step.name;
  }
}

// The source's name the page gives goes to the view.
TEST_F(Session, TheSourceNameGoesToTheView) {
  Begin(On(1));
  Taken();
  session->ShowSourceName("デスクトップウィンドウ");
  EXPECT_EQ(Taken(), Log{"source デスクトップウィンドウ"});
}

}  // namespace
