#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QtEndian>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Clock.h"
#include "core/control/CaptureController.h"
#include "core/control/CommandBarControls.h"
#include "core/control/FailureLog.h"
#include "core/control/FailureReport.h"
#include "core/control/ImageWriter.h"
#include "core/control/MessagePresenter.h"
#include "core/control/SoundPlayer.h"
#include "core/control/WindowControls.h"
#include "core/image/CapturedImage.h"
#include "devices/pulse/HeardSound.h"
#include "devices/pulse/PulseSoundPlayer.h"
#include "devices/pulse/SinkRecording.h"
#include "qt/app/PlatformLoader.h"
#include "qt/widgets/CPreviewPane.h"
#include "qt/widgets/QtTimerHost.h"
#include "qt/windows/CaptureAssembly.h"
#include "support/StartDefaults.h"
#include "support/TempDir.h"

namespace {

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SinkRecording().IsRecording())
        << "no recording of the sound server's sink: run this under with_pulseaudio.sh";
  }
};

// Each of the two sounds, played one after the other, arrives at the sink once and whole.
void ExpectEachSoundHeardWhole(SoundPlayer& player) {
  for (auto [sound, resource] : {std::pair{Sound::Shutter, ":/sounds/shutter.wav"},
                                 std::pair{Sound::Tick, ":/sounds/tick.wav"}}) {
    SCOPED_TRACE(resource);
    const std::vector<int16_t> file = ResourceSamples(QString::fromLatin1(resource));
    ASSERT_FALSE(file.empty());

    SinkRecording recording;
    player.Play(sound);
    ASSERT_TRUE(recording.WaitUntil(HeardAndOver)) << "nothing arrived at the sink";
    ExpectHeardOnceWhole(recording, file);
  }
}

TEST_F(SoundServer, EachSoundArrivesWhole) {
  const std::unique_ptr<SoundPlayer> player = CreateSoundPlayer();
  ExpectEachSoundHeardWhole(*player);
}

TEST_F(SoundServer, NewShutterCutsOffTheOneStillPlaying) {
  const std::vector<int16_t> file = ResourceSamples(QStringLiteral(":/sounds/shutter.wav"));
  ASSERT_FALSE(file.empty());
  const Heard whole = HeardPart(file);
  const std::unique_ptr<SoundPlayer> player = CreateSoundPlayer();

  SinkRecording recording;
  player->Play(Sound::Shutter);
  // Cut it early, while what it reads ahead of its playing is still sound, not the silence after.
  const size_t early = SinkRecording::kRate / 20;
  ASSERT_TRUE(recording.WaitUntil([&](const SinkRecording& r) {
    const auto first = FirstAudible(r.samples(), 0, r.frames());
    return first && r.frames() - *first >= early;
  })) << "the first shutter did not arrive";
  player->Play(Sound::Shutter);
  ASSERT_TRUE(recording.WaitUntil(HeardAndOver));

  // The second shutter is heard whole, at the end of what was heard.
  const std::vector<int16_t>& recorded = recording.samples();
  const Heard heard = HeardPart(recorded);
  ASSERT_GE(heard.length(), whole.length()) << "only one shutter arrived, and not all of it";
  const size_t second = heard.last + 1 - whole.length();
  EXPECT_TRUE(Matches(recorded, second, file, whole.first, whole.length()))
      << "the second shutter did not arrive whole, on its own";

  // Before it, the first shutter's beginning and nothing else.
  const auto first_end = LastAudible(recorded, heard.first, second);
  ASSERT_TRUE(first_end) << "the second shutter did not cut in: heard for "
                         << Seconds(heard.length());
  const size_t first_heard = *first_end + 1 - heard.first;
  EXPECT_GE(first_heard, early / 2);
  EXPECT_LT(first_heard, whole.length()) << "the first shutter was not cut off";
  EXPECT_TRUE(Matches(recorded, heard.first, file, whole.first, first_heard))
      << "before the second shutter came something other than the first one's beginning";
}

// Sounds start from the event loop: two shutters asked for before it runs are one shutter, heard
// whole, and a player gone before then starts nothing.
TEST_F(SoundServer, ShuttersAskedTogetherAreHeardOnce) {
  const std::vector<int16_t> file = ResourceSamples(QStringLiteral(":/sounds/shutter.wav"));
  ASSERT_FALSE(file.empty());
  const std::unique_ptr<SoundPlayer> player = CreateSoundPlayer();

  SinkRecording recording;
  player->Play(Sound::Shutter);
  player->Play(Sound::Shutter);
  {
    const std::unique_ptr<SoundPlayer> gone = CreateSoundPlayer();
    gone->Play(Sound::Tick);
  }
  ASSERT_TRUE(recording.WaitUntil(HeardAndOver)) << "nothing arrived at the sink";
  ExpectHeardOnceWhole(recording, file);
}

void ServerControl(const char* command) {
  const char* control = std::getenv("SOUND_SERVER");
  ASSERT_NE(control, nullptr) << "run this under with_pulseaudio.sh";
  ASSERT_EQ(std::system((std::string(control) + " " + command).c_str()), 0) << command;
}

// The server goes away under a player that has played on it, and comes back: while it is away
// sounds are silent and nothing fails; once it is back, each sound is heard again, once and whole.
TEST_F(SoundServer, ServerThatGoesAwayAndComesBack) {
  const std::unique_ptr<SoundPlayer> player = CreateSoundPlayer();
  {
    SinkRecording recording;
    player->Play(Sound::Tick);
    ASSERT_TRUE(recording.WaitUntil(HeardAndOver)) << "nothing arrived before the server went";
  }

  ServerControl("stop");
  player->Play(Sound::Shutter);
  QTest::qWait(100);
  player->Play(Sound::Tick);
  QTest::qWait(100);
  ServerControl("start");
  {
    // The first sound after the return makes the new connection, and the server's sink wakes
    // with it: that it is heard at all is what counts.
    SinkRecording recording;
    player->Play(Sound::Tick);
    ASSERT_TRUE(recording.WaitUntil(HeardAndOver)) << "nothing arrived after the server came back";
  }

  SCOPED_TRACE("after the server came back");
  ExpectEachSoundHeardWhole(*player);
}

// A capture as the user starts it, through the controller with the real engine and writer: its
// shutter reaches the sound server whole, and the file is there.
TEST_F(SoundServer, ACaptureSoundsItsShutter) {
  struct Quiet final : MessagePresenter, CommandBarControls, WindowControls, FailureLog {
    std::vector<std::string> shown;
    std::string edit;
    MessageAnswer Show(std::string_view text, MessageStyle) override {
      shown.emplace_back(text);
      return MessageAnswer::Ok;
    }
    std::string FileNameText() const override { return edit; }
    void SetFileNameText(const std::string& text) override { edit = text; }
    void SetFileNameEnabled(bool) override {}
    void SetTabsEnabled(bool) override {}
    void SetCommandEnabled(int, bool) override {}
    void SetStatusText(std::string_view) override {}
    void RefreshOutputPage() override {}
    void WriteLine(std::string_view) override {}
  } quiet;
  FailureReport failures(quiet);
  TempDir dir;
  quiet.edit = dir / "shot.jpg";
  const SteadyClock clock;
  CaptureAssembly capture(LoadPlatformDevices(), clock, false);
  CaptureEngine& engine = capture.Engine();
  CapturedImage image;
  FileImageWriter writer;
  CPreviewPane preview;
  const std::unique_ptr<SoundPlayer> sounds = CreateSoundPlayer();
  std::function<void(int)> tick;
  QtTimerHost timers([&](int id) { tick(id); });
  CaptureSettings values = StartDefaults();
  values.StillCapTarget = static_cast<int32_t>(CaptureTarget::Desktop);
  CaptureController controller(
      {engine, image, writer, preview, *sounds, quiet, timers, quiet, quiet, failures}, values);
  tick = [&](int id) { controller.OnCaptureTimer(id); };
  const std::vector<int16_t> file = ResourceSamples(QStringLiteral(":/sounds/shutter.wav"));
  ASSERT_FALSE(file.empty());

  SinkRecording recording;
  controller.OnStart();
  EXPECT_TRUE(quiet.shown.empty());
  EXPECT_FALSE(ReadBytes(dir / "shot.jpg").empty());
  ASSERT_TRUE(recording.WaitUntil(HeardAndOver)) << "no shutter arrived at the sink";
  ExpectHeardOnceWhole(recording, file);
}

// Run with PULSE_SERVER naming a server that is not there: no sound, and nothing waits or fails.
TEST(NoSoundServer, PlayingIsSilentAndHarmless) {
  const std::unique_ptr<SoundPlayer> player = CreateSoundPlayer();
  player->Play(Sound::Shutter);
  player->Play(Sound::Tick);
  player->Play(Sound::Shutter);
  QCoreApplication::processEvents();
}

}  // namespace
