#include "capture/ClipboardTrigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "capture/ClipboardReader.h"

namespace {

struct StoppedClock final : Clock {
  std::uint32_t now = 0;
  std::uint32_t Milliseconds() const override { return now; }
};

// A clipboard that offers what the test queues, and a capture that logs what it was asked.
struct Surroundings final : ClipboardReader {
  std::deque<ClipboardOffer> offers;
  std::vector<std::string> log;
  int saveAnswer = 1;

  ClipboardOffer Fetch() override {
    log.push_back("fetch");
    ClipboardOffer offer = offers.empty() ? ClipboardOffer{} : offers.front();
    if (!offers.empty()) offers.pop_front();
    return offer;
  }
  void Release() override { log.push_back("release"); }
  int CaptureAndSave() {
    log.push_back("save");
    return saveAnswer;
  }
};

ClipboardOffer Picture(std::uint64_t fingerprint) {
  return {ClipboardOffer::Kind::Picture, fingerprint};
}
constexpr ClipboardOffer kText{ClipboardOffer::Kind::Nothing, 0};
constexpr ClipboardOffer kUnreadable{ClipboardOffer::Kind::Unreadable, 0};

class Trigger : public testing::Test {
 protected:
  // Each change handled: one "save" per capture taken, "-" where nothing was.
  std::string Changes(std::vector<ClipboardOffer> offers) {
    std::string saves;
    for (const ClipboardOffer& offer : offers) {
      around.offers.push_back(offer);
      around.log.clear();
      trigger.OnClipboardChanged();
      const bool saved =
          std::find(around.log.begin(), around.log.end(), "save") != around.log.end();
      saves += saved ? "S" : "-";
    }
    return saves;
  }

  StoppedClock clock;
  Surroundings around;
  ClipboardTrigger trigger{clock, around, [this] { return around.CaptureAndSave(); }};
};

struct Guard {
  std::uint32_t joinedAt, changedAt;
  bool taken;
};

class GuardTimes : public Trigger, public testing::WithParamInterface<Guard> {};

// The guard measures in unsigned 32-bit milliseconds, across the clock's wrap too.
TEST_P(GuardTimes, ChangesWithinHalfASecondOfTheJoinAreLetPass) {
  clock.now = GetParam().joinedAt;
  trigger.Join();
  clock.now = GetParam().changedAt;
  around.offers.push_back(Picture(1));
  trigger.OnClipboardChanged();
  const std::vector<std::string> taken{"fetch", "save", "release"};
  EXPECT_EQ(around.log, GetParam().taken ? taken : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, GuardTimes,
                         testing::Values(Guard{1000, 1000, false}, Guard{1000, 1500, false},
                                         Guard{1000, 1501, true}, Guard{1000, 90000, true},
                                         Guard{0xFFFFFF00u, 0x000000F4u, false},
                                         Guard{0xFFFFFF00u, 0x000000F5u, true},
                                         // a reading before the join is, unsigned, long after it
                                         Guard{1000, 999, true}));

TEST_F(Trigger, OnlyWhileJoined) {
  around.offers.push_back(Picture(1));
  trigger.OnClipboardChanged();
  EXPECT_TRUE(around.log.empty()) << "never joined";

  trigger.Join();
  clock.now += 501;
  trigger.Leave();
  trigger.OnClipboardChanged();
  EXPECT_TRUE(around.log.empty()) << "left";

  // Joining again starts the guard anew.
  trigger.Join();
  clock.now += 500;
  trigger.OnClipboardChanged();
  EXPECT_TRUE(around.log.empty());
  clock.now += 1;
  EXPECT_EQ(Changes({Picture(1)}), "S");
}

TEST_F(Trigger, TextIsNoPicture) {
  trigger.Join();
  clock.now = 600;
  EXPECT_EQ(Changes({kText}), "-");
  EXPECT_EQ(around.log, std::vector<std::string>{"fetch"});
}

// A change told late finds the next picture already there; the change that follows must not save
// that picture a second time. Any change without that picture in between lets it be saved again.
TEST_F(Trigger, APictureIsSavedOnceForTheChangesThatStillFindIt) {
  trigger.Join();
  clock.now = 600;
  EXPECT_EQ(Changes({Picture(1), Picture(2), Picture(2), Picture(3), Picture(3), Picture(3)}),
            "SS-S--");
  EXPECT_EQ(Changes({kText, Picture(3)}), "-S");
  EXPECT_EQ(Changes({kUnreadable, Picture(3)}), "SS");
  trigger.Leave();
  trigger.Join();
  clock.now += 501;
  EXPECT_EQ(Changes({Picture(3)}), "S") << "joined anew";
}

TEST_F(Trigger, AnUnsavedPictureIsTriedAgain) {
  trigger.Join();
  clock.now = 600;
  around.saveAnswer = 0;  // say, no file name yet
  EXPECT_EQ(Changes({Picture(7), Picture(7)}), "SS");
  around.saveAnswer = 1;
  EXPECT_EQ(Changes({Picture(7), Picture(7)}), "S-");
}

// The capture is asked also for a picture that could not be had, so that it says so; whatever
// the clipboard kept is let go after every change.
TEST_F(Trigger, UnreadablePicturesReachTheCapture) {
  trigger.Join();
  clock.now = 600;
  around.offers = {kUnreadable};
  trigger.OnClipboardChanged();
  EXPECT_EQ(around.log, (std::vector<std::string>{"fetch", "save", "release"}));
}

}  // namespace
