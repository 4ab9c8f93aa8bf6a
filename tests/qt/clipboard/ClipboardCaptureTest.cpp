#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/control/MessagePresenter.h"
#include "core/resources/DialogTemplates.h"
#include "core/resources/StringTable.h"
#include "devices/pulse/HeardSound.h"
#include "devices/pulse/SinkRecording.h"
#include "qt/app/PlatformLoader.h"
#include "qt/clipboard/PeerPicture.h"
#include "qt/pages/CInputPage.h"
#include "qt/windows/CMainDialog.h"
#include "qt/windows/ProgramParts.h"
#include "support/RecordedDialogs.h"
#include "support/TempDir.h"

namespace {

struct RecordedMessages final : UserDialogs {
  std::vector<std::string> shown;
  // Runs while the message is on view, as the event loop of a message box would.
  std::function<void()> whileShown;
  int depth = 0, deepest = 0;
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    shown.emplace_back(text);
    deepest = std::max(deepest, ++depth);
    if (whileShown) std::exchange(whileShown, nullptr)();
    --depth;
    return MessageAnswer::Ok;
  }
  std::optional<std::string> ChooseFileName() override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }
};

// The peak of this process's resident memory so far, in KiB.
long PeakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Other programs that own the clipboard, each ended with the test. Each new owner is waited for
// until this program has been told of the change, and has handled it.
class Owners {
 public:
  Owners() {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &context_,
                     [this] { ++changes_; });
  }
  ~Owners() {
    for (auto& owner : owners_) {
      owner->kill();
      owner->waitForFinished();
    }
  }

  // xclip holding bytes of the given type, in the foreground so that it can be ended.
  void Xclip(const QString& type, const QByteArray& bytes, const std::string& folder) {
    const QString file = QString::fromStdString(folder) + "/offer" + QString::number(next_++);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const int before = changes_;
    Start("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i", file}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes_ > before; }, 10000)) << "xclip never took it";
  }

  // The second Qt program; returns once it has said `ready` and its change has been told.
  QProcess& Peer(const QStringList& arguments, const char* ready = "ready") {
    const int before = changes_;
    QProcess& peer = Start(QStringLiteral(CLIPBOARD_PEER), arguments);
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          said += peer.readAllStandardOutput();
          return (said.contains(ready) && changes_ > before) ||
                 peer.state() == QProcess::NotRunning;
        },
        20000));
    return peer;
  }

 private:
  QProcess& Start(const QString& program, const QStringList& arguments, bool quiet = false) {
    owners_.push_back(std::make_unique<QProcess>());
    QProcess& process = *owners_.back();
    if (quiet) {
      process.setStandardOutputFile(QProcess::nullDevice());
      process.setStandardErrorFile(QProcess::nullDevice());
    } else {
      process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    return process;
  }

  QObject context_;
  int changes_ = 0;
  std::vector<std::unique_ptr<QProcess>> owners_;
  int next_ = 0;
};

class ClipboardCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard is ours to begin with: nothing another test left there is offered.
    QGuiApplication::clipboard()->setText(QStringLiteral("start"));
  }

  // The program as it starts with the clipboard as its source and sequential BMP names.
  void Start(bool sequential = true) {
    const std::string settings = dir / "Glimmerbox.ini";
    WriteBytes(settings, "[TabPage2]\r\nStillCapTarget=3\r\n[TabPage3]\r\nCheckSeqStillFile=" +
                             std::string(sequential ? "1" : "0") +
                             "\r\n"
                             "SeqStillFileDir=" +
                             (dir / "shots") +
                             "\r\nSeqStillFilePrefix=clip\r\n"
                             "SeqStillFileCount=0\r\nSeqStillFileType=0\r\n");
    dialog = std::make_unique<CMainDialog>(MakeProgramParts(settings), ShownBy(messages));
    joined.start();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }

  // Lets the half second after the join go by, in which changes are let pass.
  void PastTheGuard() {
    const qint64 left = 700 - joined.elapsed();
    if (left > 0) QTest::qWait(static_cast<int>(left));
  }

  void PickSource(int source) {
    auto* combo = dialog->InputPage().findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(source);
    emit combo->activated(source);
    joined.start();
  }

  QStringList Saved() const {
    return QDir(QString::fromStdString(dir / "shots")).entryList(QDir::Files, QDir::Name);
  }
  QImage SavedPicture(const QString& name) const {
    return QImage(QString::fromStdString(dir / "shots/") + name);
  }

  // Waits until count files are there; and a moment longer, for any that should not come.
  bool SavedCount(int count) {
    const bool reached = QTest::qWaitFor([&] { return Saved().size() >= count; }, 10000);
    QTest::qWait(300);
    return reached && Saved().size() == count;
  }

  // A change that writes nothing shows only when the next change, which is saved, is written
  // alone: X tells of changes in their order.
  void ExpectNothingSavedBeforeAPicture() {
    owners.Xclip("image/png", Encoded(PeerPicture(9, 4, 77), "PNG"), dir.path());
    ASSERT_TRUE(SavedCount(1)) << Saved().join(' ').toStdString();
    EXPECT_EQ(ShadeOf(SavedPicture(Saved()[0])), 77);
  }

  TempDir dir;
  RecordedMessages messages;
  std::unique_ptr<CMainDialog> dialog;
  QElapsedTimer joined;
  Owners owners;
};

TEST_F(ClipboardCapture, PictureCopiedByXclipIsSavedOnceWithOneShutter) {
  ASSERT_TRUE(SinkRecording().IsRecording()) << "run this under with_pulseaudio.sh";
  Start();
  PastTheGuard();
  const std::vector<int16_t> shutter = ResourceSamples(QStringLiteral(":/sounds/shutter.wav"));
  SinkRecording recording;
  const QImage picture = PeerPicture(101, 37, 3);  // an odd width: rows padded in the file
  owners.Xclip("image/png", Encoded(picture, "PNG"), dir.path());
  ASSERT_TRUE(SavedCount(1)) << Saved().join(' ').toStdString();
  EXPECT_EQ(Saved()[0], "clip000000.bmp");
  EXPECT_EQ(SavedPicture(Saved()[0]).convertToFormat(QImage::Format_RGB32), picture);
  EXPECT_TRUE(messages.shown.empty());
  ASSERT_TRUE(recording.WaitUntil(HeardAndOver)) << "no shutter arrived at the sink";
  ExpectHeardOnceWhole(recording, shutter);
}

TEST_F(ClipboardCapture, PictureOfASecondQtProgramIsSaved) {
  Start();
  PastTheGuard();
  owners.Peer({"picture", "33", "21", "5"});
  ASSERT_TRUE(SavedCount(1));
  EXPECT_EQ(SavedPicture(Saved()[0]).convertToFormat(QImage::Format_RGB32), PeerPicture(33, 21, 5));
}

// 33 MB do not fit one property: xclip hands them over in pieces.
TEST_F(ClipboardCapture, LargePictureArrivesInPieces) {
  Start();
  PastTheGuard();
  const QImage picture = PeerPicture(3840, 2160, 9);
  owners.Xclip("image/bmp", Encoded(picture, "BMP"), dir.path());
  ASSERT_TRUE(SavedCount(1));
  EXPECT_EQ(SavedPicture(Saved()[0]).convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(ClipboardCapture, TextIsNotSaved) {
  Start();
  PastTheGuard();
  owners.Xclip("UTF8_STRING", "nothing to see", dir.path());
  ExpectNothingSavedBeforeAPicture();
  EXPECT_TRUE(messages.shown.empty());
}

// What was there before, and what comes within half a second of the join, is not new.
TEST_F(ClipboardCapture, OnlyPicturesCopiedHalfASecondAfterTheJoinAreSaved) {
  owners.Xclip("image/png", Encoded(PeerPicture(9, 4, 1), "PNG"), dir.path());
  Start();
  owners.Xclip("image/png", Encoded(PeerPicture(9, 4, 2), "PNG"), dir.path());
  ASSERT_LT(joined.elapsed(), 400) << "too slow to copy within the guard";
  PastTheGuard();
  ExpectNothingSavedBeforeAPicture();
}

TEST_F(ClipboardCapture, AnotherSourceStopsItAndTheClipboardAgainStartsAnew) {
  Start();
  PickSource(1);  // the desktop
  EXPECT_FALSE(dialog->InClipboardChain());
  QTest::qWait(700);
  owners.Xclip("image/png", Encoded(PeerPicture(9, 4, 1), "PNG"), dir.path());
  QTest::qWait(500);
  EXPECT_TRUE(Saved().isEmpty());

  PickSource(3);
  EXPECT_TRUE(dialog->InClipboardChain());
  PastTheGuard();
  ExpectNothingSavedBeforeAPicture();
}

// Each picture meets the missing name, also one copied while the message about the last one is
// still on view.
TEST_F(ClipboardCapture, WithoutAFileNameEachPictureSaysSo) {
  Start(false);
  PastTheGuard();
  // The first box stays on view until the second copy has had its say.
  messages.whileShown = [&] {
    owners.Xclip("image/png", Encoded(PeerPicture(9, 4, 2), "PNG"), dir.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return messages.shown.size() == 2; }, 10000));
  };
  owners.Xclip("image/png", Encoded(PeerPicture(9, 4, 1), "PNG"), dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.shown.size() == 2; }, 10000));
  EXPECT_EQ(messages.shown,
            std::vector<std::string>(2, StringTable::Text(StringTable::kNoCaptureFileName)));
  EXPECT_EQ(messages.deepest, 2) << "the second message came within the first";
  EXPECT_TRUE(QDir(QString::fromStdString(dir.path())).entryList({"*.bmp"}, QDir::Files).isEmpty());
}

// A peer copies picture after picture. Each that the clipboard still held when its change was
// handled is saved, and none twice; the last one is always among them.
TEST_F(ClipboardCapture, BurstOfPicturesSavesEachOnceAtMost) {
  Start();
  PastTheGuard();
  // The window's event loop keeps turning all the while: no tick of this timer comes late.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
  sinceTick.start();
  ticks.start(20);
  QProcess& peer = owners.Peer({"burst", "100", "20"}, "done");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QStringList saved = Saved();
        return !saved.isEmpty() && ShadeOf(SavedPicture(saved.back())) == 99;
      },
      20000))
      << Saved().size() << " saved";
  QTest::qWait(500);
  std::vector<int> shades;
  for (const QString& name : Saved())
    shades.push_back(ShadeOf(SavedPicture(name)));
  for (size_t i = 1; i < shades.size(); ++i)
    EXPECT_LT(shades[i - 1], shades[i]) << "saved out of order or twice at " << i;
  EXPECT_GE(shades.size(), 10u) << "most changes were missed";
  EXPECT_EQ(peer.state(), QProcess::Running);
  EXPECT_LT(longestGap, 1000) << "ms without a turn of the event loop";
  EXPECT_TRUE(messages.shown.empty());
}

struct Hostile {
  const char* name;
  const char* type;
  std::function<QByteArray()> bytes;
};

QByteArray PatchedBmp(int at, quint32 value) {
  QByteArray bytes = Encoded(PeerPicture(101, 37, 1), "BMP");
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

class HostilePicture : public ClipboardCapture, public ::testing::WithParamInterface<Hostile> {};

// No file and the engine's message; then the next good picture is saved as ever.
TEST_P(HostilePicture, GivesTheMessageAndNoFile) {
  Start();
  PastTheGuard();
  const long peakBefore = PeakResidentKiB();
  owners.Xclip(GetParam().type, GetParam().bytes(), dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 10000));
  EXPECT_EQ(messages.shown, std::vector<std::string>{StringTable::Text(StringTable::kNotCaptured)});
  EXPECT_TRUE(Saved().isEmpty());
  EXPECT_LT(PeakResidentKiB() - peakBefore, 256 * 1024) << "KiB more at the peak";
  ExpectNothingSavedBeforeAPicture();
}

INSTANTIATE_TEST_SUITE_P(
    , HostilePicture,
    ::testing::Values(
        Hostile{"WiderThanAllowed", "image/png",
                [] { return Encoded(QImage(40000, 2, QImage::Format_Mono), "PNG"); }},
        Hostile{"LargerThanAGibibyte", "image/png",
                [] { return Encoded(QImage(17000, 17000, QImage::Format_Mono), "PNG"); }},
        Hostile{"TruncatedPng", "image/png",
                [] {
                  const QByteArray whole = Encoded(PeerPicture(101, 37, 1), "PNG");
                  return whole.left(whole.size() / 2);
                }},
        Hostile{"BmpWhoseHeaderLies", "image/bmp", [] { return PatchedBmp(22, 30000); }},
        Hostile{"NoPictureAtAll", "image/png", [] { return QByteArray(5000, 'x'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// An owner that takes the clipboard and never answers holds the program only a few seconds.
TEST_F(ClipboardCapture, OwnerThatNeverAnswers) {
  Start();
  PastTheGuard();
  for (const char* mode : {"hang", "hang-data"}) {
    messages.shown.clear();
    QElapsedTimer waited;
    waited.start();
    owners.Peer({mode});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 15000)) << mode;
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{StringTable::Text(StringTable::kNotCaptured)});
    EXPECT_TRUE(Saved().isEmpty());
  }
  ExpectNothingSavedBeforeAPicture();
}

}  // namespace
