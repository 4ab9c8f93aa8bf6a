#include "qt/clipboard/ClipboardPicture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/Clock.h"
#include "core/capture/ClipboardSource.h"

namespace {

struct StoppedClock final : Clock {
  std::uint32_t now = 1000;
  std::uint32_t Milliseconds() const override { return now; }
};

QByteArray Png(QColor colour) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

// Other programs' copies, handed out in turn as the test gives them, each heard 300 ms before
// it is given; and the threads that read them.
class ScriptedSource final : public ClipboardSource {
 public:
  void Add(ClipboardBytes::Answer answer, std::uint32_t owner, QByteArray bytes = {}) {
    {
      const std::lock_guard lock(mutex_);
      ClipboardBytes copy{answer, {bytes.begin(), bytes.end()}, {owner, owner, owner, owner}, {}};
      copy.heard = std::chrono::steady_clock::now() - std::chrono::milliseconds(300);
      script_.push_back(std::move(copy));
    }
    changed_.notify_all();
  }
  void Follow() override {
    const std::lock_guard lock(mutex_);
    ++follows_;
  }
  std::optional<ClipboardBytes> NextCopy(std::chrono::milliseconds, std::size_t) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !script_.empty() || woken_ || stopped_; });
    if (stopped_ || std::exchange(woken_, false)) return std::nullopt;
    ClipboardBytes copy = std::move(script_.front());
    script_.pop_front();
    readers_.push_back(std::this_thread::get_id());
    changed_.notify_all();
    return copy;
  }
  void Wake() override {
    {
      const std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_all();
  }
  void StopClipboardReads() override {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

  // Waits, the event loop standing still, until every copy given has been read.
  void WaitUntilAllRead() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return script_.empty(); });
  }
  std::vector<std::thread::id> Readers() {
    const std::lock_guard lock(mutex_);
    return readers_;
  }
  int Follows() {
    const std::lock_guard lock(mutex_);
    return follows_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ClipboardBytes> script_;
  bool woken_ = false;
  bool stopped_ = false;
  int follows_ = 0;
  std::vector<std::thread::id> readers_;
};

struct Answered {
  ClipboardOffer offer;
  QSize taken;  // of the picture a capture takes while the answer runs
};

class Reader : public testing::Test {
 protected:
  void SetUp() override {
    QGuiApplication::clipboard()->setText(QStringLiteral("ours, and no picture"));
    clipboard.AnswerTo([this](const ClipboardOffer& offer) {
      answered.push_back({offer, clipboard.Take().size()});
      if (whileAnswered) whileAnswered();
    });
  }

  StoppedClock clock;
  ScriptedSource source;
  ClipboardPicture clipboard{source, clock};
  std::vector<Answered> answered;
  std::function<void()> whileAnswered;
};

// Each copy is read on a thread of the reader's own as soon as it is made, never on the thread
// that takes it; the answers come on that thread, one for each copy of a picture, in the order of
// the copies, with when the copy was heard. Missed copies that follow one another are said in one
// answer. What a capture takes is the answered copy's picture while its answer runs, and no
// other program's picture at all outside an answer.
TEST_F(Reader, AnswersEachCopyInItsOrder) {
  clipboard.Follow();
  source.Add(ClipboardBytes::Answer::Picture, 1, Png(Qt::red));
  source.Add(ClipboardBytes::Answer::Nothing, 2);
  source.Add(ClipboardBytes::Answer::NoAnswer, 3);
  source.Add(ClipboardBytes::Answer::Missed, 4);
  source.Add(ClipboardBytes::Answer::Missed, 5);
  source.Add(ClipboardBytes::Answer::Picture, 6, Png(Qt::green));
  source.Add(ClipboardBytes::Answer::Picture, 7, "no picture");
  source.WaitUntilAllRead();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 5; }));

  using Kind = ClipboardOffer::Kind;
  struct Want {
    Kind kind;
    std::uint32_t owner, copies;
    QSize taken;
  };
  const QSize none(0, 0);
  const Want wanted[] = {{Kind::Picture, 1, 1, {3, 2}},
                         {Kind::Unreadable, 3, 1, none},
                         {Kind::Missed, 5, 2, none},
                         {Kind::Picture, 6, 1, {3, 2}},
                         {Kind::Unreadable, 7, 1, none}};
  for (size_t i = 0; i < std::size(wanted); ++i) {
    const ClipboardOffer& offer = answered[i].offer;
    EXPECT_EQ(offer.kind, wanted[i].kind) << i;
    EXPECT_EQ(offer.ownership.owner, wanted[i].owner) << i;
    EXPECT_EQ(offer.copies, wanted[i].copies) << i;
    EXPECT_EQ(answered[i].taken, wanted[i].taken) << i;
    EXPECT_LE(clock.now - offer.noticed, 300u + 2000u) << i;
    EXPECT_GE(clock.now - offer.noticed, 300u) << i;
  }
  for (const std::thread::id reader : source.Readers())
    EXPECT_NE(reader, std::this_thread::get_id());
  EXPECT_TRUE(clipboard.Take().isNull());
}

// A window that does not take its copies stops the reading once kMaxCopies wait: copies read
// never run ahead of those answered by more.
TEST_F(Reader, ReadsNoFurtherAheadThanTheQueueHolds) {
  constexpr int kCopies = 30;
  whileAnswered = [&] {
    EXPECT_LE(source.Readers().size(), answered.size() + ClipboardCopies::kMaxCopies);
  };
  clipboard.Follow();
  for (int i = 0; i < kCopies; ++i)
    source.Add(ClipboardBytes::Answer::NoAnswer, static_cast<std::uint32_t>(i));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == kCopies; }));
  for (int i = 0; i < kCopies; ++i)
    EXPECT_EQ(answered[static_cast<size_t>(i)].offer.ownership.owner,
              static_cast<std::uint32_t>(i));
}

// A cancel drops what was read and not answered yet; a follow starts the source anew. Answers
// come in the order they were posted: once the new copy's has come, no older one can.
TEST_F(Reader, CancelDropsWhatWasRead) {
  clipboard.Follow();
  source.Add(ClipboardBytes::Answer::NoAnswer, 1);
  source.WaitUntilAllRead();
  clipboard.Cancel();

  clipboard.Follow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.Follows() == 2; }));
  source.Add(ClipboardBytes::Answer::NoAnswer, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.empty(); }));
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].offer.ownership.owner, 2u);
}

}  // namespace
