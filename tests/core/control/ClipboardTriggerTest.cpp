#include "core/control/ClipboardTrigger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Clock.h"
#include "core/control/ClipboardReader.h"
#include "core/control/FailureLog.h"
#include "core/control/FailureReport.h"
#include "core/control/MessagePresenter.h"
#include "core/resources/StringTable.h"

namespace {

struct StoppedClock final : Clock {
  std::uint32_t now = 0;
  std::uint32_t Milliseconds() const override { return now; }
};

// A clipboard whose answers the test gives, and a capture and messages that log what they were
// asked: "save" for a capture, "lost" for the message about missed copies.
struct Surroundings final : ClipboardReader, MessagePresenter, FailureLog {
  Answer answer;
  std::vector<std::string> log;
  std::vector<std::string> lines;  // told on the program's log

  void AnswerTo(Answer a) override { answer = std::move(a); }
  void Follow() override { log.push_back("follow"); }
  void Cancel() override { log.push_back("cancel"); }
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    log.push_back(text == StringTable::Load(StringTable::kClipboardCopiesLost) ? "lost" : "other");
    return MessageAnswer::Ok;
  }
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  int CaptureAndSave() {
    log.push_back("save");
    return 1;
  }
};

ClipboardOffer Offer(ClipboardOffer::Kind kind, std::uint32_t noticed) {
  ClipboardOffer offer;
  offer.kind = kind;
  offer.ownership = {7, noticed, noticed, noticed};
  offer.noticed = noticed;
  return offer;
}

class Trigger : public testing::Test {
 protected:
  // Each offer answered in turn: what each one brought about, "-" for nothing.
  std::vector<std::string> Answers(const std::vector<ClipboardOffer>& offers) {
    std::vector<std::string> brought;
    for (const ClipboardOffer& offer : offers) {
      around.log.clear();
      around.answer(offer);
      brought.push_back(around.log.empty() ? "-" : around.log.front());
    }
    return brought;
  }

  StoppedClock clock;
  Surroundings around;
  FailureReport failures{around};
  ClipboardTrigger trigger{clock, around, around, failures,
                           [this] { return around.CaptureAndSave(); }};
};

struct Guard {
  std::uint32_t joinedAt, noticedAt;
  bool taken;
};

class GuardTimes : public Trigger, public testing::WithParamInterface<Guard> {};

// The guard measures from the join to when the copy was heard, not to when its answer comes, in
// unsigned 32-bit milliseconds, across the clock's wrap too.
TEST_P(GuardTimes, CopiesHeardWithinHalfASecondOfTheJoinAreLetPass) {
  clock.now = GetParam().joinedAt;
  trigger.Join();
  clock.now = GetParam().noticedAt + 5000;  // a slow owner: the answer comes much later
  for (const ClipboardOffer::Kind kind :
       {ClipboardOffer::Kind::Picture, ClipboardOffer::Kind::Unreadable,
        ClipboardOffer::Kind::Missed}) {
    const std::string taken = kind == ClipboardOffer::Kind::Missed ? "lost" : "save";
    EXPECT_EQ(Answers({Offer(kind, GetParam().noticedAt)}),
              std::vector<std::string>{GetParam().taken ? taken : "-"});
  }
}

INSTANTIATE_TEST_SUITE_P(, GuardTimes,
                         testing::Values(Guard{1000, 1000, false}, Guard{1000, 1500, false},
                                         Guard{1000, 1501, true}, Guard{1000, 90000, true},
                                         Guard{0xFFFFFF00u, 0x000000F4u, false},
                                         Guard{0xFFFFFF00u, 0x000000F5u, true}));

// Joining follows the clipboard anew, leaving stops it; answers come only while joined.
TEST_F(Trigger, OnlyWhileJoined) {
  const ClipboardOffer picture = Offer(ClipboardOffer::Kind::Picture, 2000);
  EXPECT_EQ(Answers({picture}), std::vector<std::string>{"-"}) << "never joined";

  trigger.Join();
  EXPECT_EQ(around.log, std::vector<std::string>{"follow"});
  trigger.Leave();
  EXPECT_EQ(around.log, (std::vector<std::string>{"follow", "cancel"}));
  EXPECT_EQ(Answers({picture}), std::vector<std::string>{"-"}) << "left";

  // Joining again starts the guard anew.
  clock.now = 1600;
  trigger.Join();
  EXPECT_EQ(Answers({Offer(ClipboardOffer::Kind::Picture, 2100),
                     Offer(ClipboardOffer::Kind::Picture, 2101)}),
            (std::vector<std::string>{"-", "save"}));
}

// Every copy that is answered is saved, in the order of the answers, the very same picture
// copied again too; each answer of missed copies is said, unreadable pictures reach the capture,
// which says so.
TEST_F(Trigger, EachAnswerIsTakenInItsOrder) {
  trigger.Join();
  std::vector<ClipboardOffer> offers;
  for (const ClipboardOffer::Kind kind :
       {ClipboardOffer::Kind::Picture, ClipboardOffer::Kind::Picture, ClipboardOffer::Kind::Missed,
        ClipboardOffer::Kind::Unreadable, ClipboardOffer::Kind::Missed,
        ClipboardOffer::Kind::Picture})
    offers.push_back(Offer(kind, 600 + static_cast<std::uint32_t>(offers.size())));
  offers[1].ownership = offers[0].ownership;
  EXPECT_EQ(Answers(offers),
            (std::vector<std::string>{"save", "save", "lost", "save", "lost", "save"}));
  // Told once while it repeats, the program's own saves being another's to tell.
  EXPECT_EQ(around.lines,
            std::vector<std::string>{
                "glimmerbox: " + StringTable::Text(StringTable::kClipboardCopiesLost) +
                ": copies left the clipboard before their pictures were read"});
}

}  // namespace
