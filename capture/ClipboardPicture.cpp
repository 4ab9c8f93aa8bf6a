#include "capture/ClipboardPicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>

#include "capture/ClipboardDecoder.h"
#include "capture/ClipboardSource.h"

namespace {

// A BMP of the largest picture allowed, with its headers.
constexpr std::size_t kMaxClipboardBytes = kMaxClipboardPictureBytes + 4096;

}  // namespace

ClipboardPicture::ClipboardPicture(ClipboardSource& source)
    : source_(source), worker_([this] { Work(); }) {}

ClipboardPicture::~ClipboardPicture() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  source_.StopClipboardReads();
  worker_.join();
}

void ClipboardPicture::Fetch() {
  {
    const std::lock_guard lock(mutex_);
    wanted_ = true;
  }
  wake_.notify_one();
}

void ClipboardPicture::Cancel() {
  const std::lock_guard lock(mutex_);
  wanted_ = false;
  ++asked_;
}

void ClipboardPicture::Work() {
  for (;;) {
    std::uint64_t asked;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return wanted_ || stopping_; });
      if (stopping_) return;
      wanted_ = false;
      asked = asked_;
    }
    const Read read = ReadFromSource();
    QMetaObject::invokeMethod(
        &answers_, [this, read, asked] { Deliver(read, asked); }, Qt::QueuedConnection);
  }
}

void ClipboardPicture::Deliver(const Read& read, std::uint64_t asked) {
  {
    const std::lock_guard lock(mutex_);
    if (asked != asked_) return;  // cancelled since
  }
  if (read.offer.kind == ClipboardOffer::Kind::Nothing)
    kept_.reset();
  else
    kept_ = read.picture;
  keptFailure_ = read.failure;
  if (answer_) answer_(read.offer);
}

ClipboardPicture::Read ClipboardPicture::ReadFromSource() {
  Read read;
  const ClipboardBytes answer = source_.ReadClipboardPicture(kTimeout, kMaxClipboardBytes);
  read.offer.ownership = answer.ownership;
  switch (answer.answer) {
    case ClipboardBytes::Answer::Nothing:
      return read;
    case ClipboardBytes::Answer::NoAnswer:
      read.offer.kind = ClipboardOffer::Kind::Unreadable;
      read.failure =
          "the clipboard's owner gave no picture: no answer within 3 s, a refusal or too many "
          "bytes";
      return read;
    case ClipboardBytes::Answer::Picture:
      break;
  }
  read.picture = DecodeClipboardPicture(answer.bytes);
  read.offer.kind =
      read.picture.isNull() ? ClipboardOffer::Kind::Unreadable : ClipboardOffer::Kind::Picture;
  if (read.picture.isNull())
    read.failure = "the clipboard's picture does not decode whole, or is too large";
  return read;
}

ClipboardPicture::Read ClipboardPicture::ReadOwn() const {
  Read read;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || !clipboard->ownsClipboard()) return read;
  read.picture = clipboard->image();
  if (!read.picture.isNull()) read.offer.kind = ClipboardOffer::Kind::Picture;
  return read;
}

std::string ClipboardPicture::TakeFailure() const {
  return kept_ ? keptFailure_ : "no picture on the clipboard";
}

QImage ClipboardPicture::Take() const {
  // Shared, not moved: a capture inside another (a run restarted at the counter's wrap) takes
  // the same copy.
  if (kept_) return *kept_;
  return ReadOwn().picture;
}
