#include "control/ClipboardTrigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "control/ClipboardReader.h"

namespace {

struct StoppedClock final : Clock {
  std::uint32_t now = 0;
  std::uint32_t Milliseconds() const override { return now; }
};

// A clipboard whose answers the test gives, and a capture that logs what it was asked.
struct Surroundings final : ClipboardReader {
  Answer answer;
  std::vector<std::string> log;
  int saveAnswer = 1;

  void AnswerTo(Answer a) override { answer = std::move(a); }
  void Fetch() override { log.push_back("fetch"); }
  void Cancel() override { log.push_back("cancel"); }
  void Release() override { log.push_back("release"); }
  int CaptureAndSave() {
    log.push_back("save");
    return saveAnswer;
  }
};

// A copy by owner 7 at the given server time.
ClipboardOwnership Copy(std::uint32_t time) {
  return {7, time, time, time};
}
ClipboardOffer Picture(std::uint32_t copy) {
  return {ClipboardOffer::Kind::Picture, Copy(copy)};
}
ClipboardOffer Text(std::uint32_t copy) {
  return {ClipboardOffer::Kind::Nothing, Copy(copy)};
}
ClipboardOffer Unreadable(std::uint32_t copy) {
  return {ClipboardOffer::Kind::Unreadable, Copy(copy)};
}

class Trigger : public testing::Test {
 protected:
  // Each change told and its read answered: "S" for each capture taken, "-" where none was.
  std::string Changes(const std::vector<ClipboardOffer>& offers) {
    std::string saves;
    for (const ClipboardOffer& offer : offers) {
      around.log.clear();
      trigger.OnClipboardChanged();
      if (std::find(around.log.begin(), around.log.end(), "fetch") != around.log.end())
        around.answer(offer);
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
  EXPECT_EQ(Changes({Picture(1)}), GetParam().taken ? "S" : "-");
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
  EXPECT_EQ(Changes({Picture(1)}), "-") << "never joined";
  EXPECT_TRUE(std::find(around.log.begin(), around.log.end(), "fetch") == around.log.end());

  trigger.Join();
  clock.now += 501;
  trigger.Leave();
  EXPECT_EQ(around.log.back(), "release");
  EXPECT_EQ(Changes({Picture(1)}), "-") << "left";

  // Joining again starts the guard anew.
  trigger.Join();
  clock.now += 500;
  EXPECT_EQ(Changes({Picture(1)}), "-");
  clock.now += 1;
  EXPECT_EQ(Changes({Picture(1)}), "S");
}

// The read asked for before a leave is cancelled; should its answer come all the same, nothing
// is saved.
TEST_F(Trigger, AnAnswerAfterTheLeaveSavesNothing) {
  trigger.Join();
  clock.now = 600;
  trigger.OnClipboardChanged();
  around.log.clear();
  trigger.Leave();
  EXPECT_EQ(around.log, (std::vector<std::string>{"cancel", "release"}));
  around.answer(Picture(1));
  EXPECT_TRUE(std::find(around.log.begin(), around.log.end(), "save") == around.log.end());
}

TEST_F(Trigger, TextIsNoPicture) {
  trigger.Join();
  clock.now = 600;
  EXPECT_EQ(Changes({Text(1)}), "-");
  EXPECT_EQ(around.log, (std::vector<std::string>{"fetch", "release"}));
}

// A change told late finds the next copy already there; the change that follows must not save
// that copy a second time. Every new copy is saved, the very same picture copied again too: a
// copy is told by its owner and ownership time, not by what it holds.
TEST_F(Trigger, EachCopyIsSavedOnceForTheChangesThatStillFindIt) {
  trigger.Join();
  clock.now = 600;
  EXPECT_EQ(Changes({Picture(1), Picture(2), Picture(2), Picture(3), Picture(3), Picture(3)}),
            "SS-S--");
  EXPECT_EQ(Changes({Text(4), Picture(5), Picture(5)}), "-S-");
  EXPECT_EQ(Changes({Unreadable(6), Unreadable(6), Picture(7)}), "S-S");
  // Another owner's copy at the same time is another copy.
  ClipboardOffer other = Picture(7);
  other.ownership.owner = 8;
  EXPECT_EQ(Changes({other}), "S");
  trigger.Leave();
  trigger.Join();
  clock.now += 501;
  EXPECT_EQ(Changes({Picture(7)}), "S") << "joined anew";
}

// A copy that was not saved, say for want of a file name, has had its message: the late
// notices that find it again show none.
TEST_F(Trigger, ACopyThatWasNotSavedIsNotTakenAgain) {
  trigger.Join();
  clock.now = 600;
  around.saveAnswer = 0;
  EXPECT_EQ(Changes({Picture(7), Picture(7), Picture(8)}), "S-S");
}

// The capture is asked also for a picture that could not be had, so that it says so; whatever
// the clipboard kept is let go after every answer.
TEST_F(Trigger, UnreadablePicturesReachTheCapture) {
  trigger.Join();
  clock.now = 600;
  EXPECT_EQ(Changes({Unreadable(1)}), "S");
  EXPECT_EQ(around.log, (std::vector<std::string>{"fetch", "save", "release"}));
}

}  // namespace
