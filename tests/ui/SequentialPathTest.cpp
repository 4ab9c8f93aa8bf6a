#include "ui/SequentialPath.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "ui/ContinuousCapture.h"
#include "ui/MessagePresenter.h"
#include "ui/MessageTexts.h"

namespace {

// Records what the naming asked of the user and of the controller, in order.
struct Surroundings final : MessagePresenter, ContinuousCapture {
  std::vector<std::string> log;
  // Consumed from the front, one per Show, so a case lists its answers in the order the messages
  // appear.
  std::deque<MessageAnswer> answers;
  bool toggleOn = false;

  MessageAnswer Show(std::string_view text, MessageStyle) override {
    log.emplace_back(text);
    // An unscripted message gets Ok, which also keeps front() off an empty deque, where it is
    // undefined.
    if (answers.empty()) return MessageAnswer::Ok;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Leaves no trace in the log, so expected logs list only messages, stops and starts.
  bool IsContinuousToggleOn() const override { return toggleOn; }
  void StopContinuous() override { log.emplace_back("stop"); }
  void StartContinuous() override { log.emplace_back("start"); }
};

// Values go in by position, so reordering the fields of SequentialNaming breaks this. A count of 7
// gives "/cap/img000007.bmp".
SequentialNaming Naming(uint32_t count) {
  return {1, "/cap", 0, "img", count, 0};
}

TEST(BuildSequentialPath, AdvancesTheCounter) {
  Surroundings s;
  SequentialNaming naming = Naming(7);
  std::string fileName = "old";
  // The same object serves as presenter and controller, so messages and stop or start calls share
  // one log and their relative order can be compared.
  EXPECT_EQ(BuildSequentialPath(naming, fileName, s, s), 1);
  EXPECT_EQ(fileName, "/cap/img000007.bmp");
  EXPECT_EQ(naming.SeqStillFileCount, 8u);
  EXPECT_TRUE(s.log.empty());
}

TEST(BuildSequentialPath, OffChangesNothing) {
  Surroundings s;
  SequentialNaming naming = Naming(7);
  naming.CheckSeqStillFile = 0;
  std::string fileName = "/home/u/shot.bmp";
  EXPECT_EQ(BuildSequentialPath(naming, fileName, s, s), 1);
  EXPECT_EQ(fileName, "/home/u/shot.bmp");
  EXPECT_EQ(naming.SeqStillFileCount, 7u);
}

TEST(BuildSequentialPath, EmptyFolderIsRefusedWithItsMessage) {
  Surroundings s;
  SequentialNaming naming = Naming(7);
  naming.SeqStillFileDir.clear();
  std::string fileName = "old";
  EXPECT_EQ(BuildSequentialPath(naming, fileName, s, s), 0);
  EXPECT_EQ(fileName, "old");
  EXPECT_EQ(naming.SeqStillFileCount, 7u);
  EXPECT_EQ(s.log, std::vector<std::string>{std::string(MessageTexts::kNoCaptureFolder)});

  naming.SeqStillFileDir = " ";  // blanks are a folder name
  EXPECT_EQ(BuildSequentialPath(naming, fileName, s, s), 1);
  EXPECT_EQ(fileName, " /img000007.bmp");
}

struct WrapCase {
  const char* name;
  uint32_t count;
  bool toggleOn;
  std::deque<MessageAnswer> answers;
  std::string path;
  std::vector<std::string> log;
};

// GoogleTest finds this by argument type and prints the name instead of the parameter's raw bytes.
void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.name;
}

class CounterWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CounterWrap, NotifiesResetsAndKeepsTheCurrentPath) {
  const WrapCase& c = GetParam();
  Surroundings s;
  s.toggleOn = c.toggleOn;
  // A copy, because Show pops from it while the parameter is const.
  s.answers = c.answers;
  SequentialNaming naming = Naming(c.count);
  // With subfolders on, the thousands name the folder: 999999 goes to 999K, 1234567 to 1234K and 0
  // to 000K.
  naming.CheckStillFileSubDir = 1;
  std::string fileName;
  EXPECT_EQ(BuildSequentialPath(naming, fileName, s, s), 1);
  EXPECT_EQ(fileName, c.path);
  EXPECT_EQ(naming.SeqStillFileCount, 0u);
  EXPECT_EQ(s.log, c.log);
  EXPECT_EQ(ComposeSequentialPath(naming), "/cap/000K/img000000.bmp");
}

const std::string kWrapped(MessageTexts::kCounterWrapped);
const std::string kAsk(MessageTexts::kStopContinuous);

// Where continuous capture is on, "stop" precedes both messages; the first answer goes to the wrap
// notice and the second to the question, where No leads to "start". Names become part of the test
// names, so they must be unique, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, CounterWrap,
                         ::testing::Values(WrapCase{"SingleCaptureOnlyNotifies",
                                                    999999,
                                                    false,
                                                    {},
                                                    "/cap/999K/img999999.bmp",
                                                    {kWrapped}},
                                           WrapCase{"ContinuousStaysStoppedOnYes",
                                                    999999,
                                                    true,
                                                    {MessageAnswer::Ok, MessageAnswer::Yes},
                                                    "/cap/999K/img999999.bmp",
                                                    {"stop", kWrapped, kAsk}},
                                           WrapCase{"ContinuousRestartsOnNo",
                                                    999999,
                                                    true,
                                                    {MessageAnswer::Ok, MessageAnswer::No},
                                                    "/cap/999K/img999999.bmp",
                                                    {"stop", kWrapped, kAsk, "start"}},
                                           WrapCase{"AboveTheRangeWrapsAtOnce",
                                                    1234567,
                                                    false,
                                                    {},
                                                    "/cap/1234K/img1234567.bmp",
                                                    {kWrapped}}),
                         [](const auto& info) { return std::string(info.param.name); });

// 4294967295 + 1 is 0 in 32 unsigned bits, so the advanced count is never above 999999 and no
// message appears, unlike 1234567.
TEST(BuildSequentialPath, TopOfTheUnsignedRangeRollsOverSilently) {
  Surroundings s;
  SequentialNaming naming = Naming(4294967295u);
  std::string fileName;
  EXPECT_EQ(BuildSequentialPath(naming, fileName, s, s), 1);
  EXPECT_EQ(naming.SeqStillFileCount, 0u) << "the unsigned advance itself reaches 0";
  EXPECT_TRUE(s.log.empty());
}

}  // namespace
