#include "capture/ClipboardPicture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/ClipboardSource.h"

namespace {

// Another program's picture, 3 x 2 and red, and the threads that asked for it.
class WatchedSource final : public ClipboardSource {
 public:
  ClipboardBytes ReadClipboardPicture(std::chrono::milliseconds, std::size_t) override {
    const std::lock_guard lock(mutex_);
    readers_.push_back(std::this_thread::get_id());
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ClipboardBytes answer;
    QBuffer buffer(&answer.bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    answer.answer = ClipboardBytes::Answer::Picture;
    answer.ownership.owner = 7;
    return answer;
  }
  void StopClipboardReads() override {}

  std::vector<std::thread::id> Readers() {
    const std::lock_guard lock(mutex_);
    return readers_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread::id> readers_;
};

// Another program's picture is read on the reader's own thread, never on the thread that takes
// it; what an answer kept serves every capture until it is let go, and with nothing kept a capture
// gets no picture of another program's at all.
TEST(ClipboardPicture, AnotherProgramsPictureIsNeverReadOnTheTakingThread) {
  QGuiApplication::clipboard()->setText(QStringLiteral("ours, and no picture"));
  WatchedSource source;
  ClipboardPicture clipboard(source);
  int answers = 0;
  clipboard.AnswerTo([&](const ClipboardOffer& offer) {
    EXPECT_EQ(offer.kind, ClipboardOffer::Kind::Picture);
    ++answers;
  });
  EXPECT_TRUE(clipboard.Take().isNull());
  EXPECT_TRUE(source.Readers().empty()) << "nothing kept: nothing is read";

  clipboard.Fetch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }));
  ASSERT_EQ(source.Readers().size(), 1u);
  EXPECT_NE(source.Readers().front(), std::this_thread::get_id());
  for (int capture = 0; capture < 2; ++capture)
    EXPECT_EQ(clipboard.Take().size(), QSize(3, 2)) << "capture " << capture;

  clipboard.Release();
  EXPECT_TRUE(clipboard.Take().isNull());
  EXPECT_EQ(source.Readers().size(), 1u);
}

}  // namespace
