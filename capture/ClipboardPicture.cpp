#include "capture/ClipboardPicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>

#include "capture/ClipboardDecoder.h"
#include "capture/ScreenDevice.h"

namespace {

// A BMP of the largest picture allowed, with its headers.
constexpr std::size_t kMaxClipboardBytes = kMaxClipboardPictureBytes + 4096;

}  // namespace

ClipboardPicture::ClipboardPicture(ScreenDevice* device) : device_(device) {
  if (device_ != nullptr) worker_ = std::thread([this] { Work(); });
}

ClipboardPicture::~ClipboardPicture() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  device_->StopClipboardReads();
  worker_.join();
}

void ClipboardPicture::Fetch() {
  if (device_ == nullptr) {
    // Our own clipboard, read on this thread; the answer still comes from the event loop.
    const Read own = ReadOwn();
    QMetaObject::invokeMethod(
        &answers_, [this, own, asked = asked_] { Deliver(own, asked); }, Qt::QueuedConnection);
    return;
  }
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
    const Read read = ReadFromDevice();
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
  if (answer_) answer_(read.offer);
}

ClipboardPicture::Read ClipboardPicture::ReadFromDevice() {
  Read read;
  const std::lock_guard lock(reading_);
  const ClipboardBytes answer = device_->ReadClipboardPicture(kTimeout, kMaxClipboardBytes);
  read.offer.ownership = answer.ownership;
  switch (answer.answer) {
    case ClipboardBytes::Answer::Nothing:
      return read;
    case ClipboardBytes::Answer::NoAnswer:
      read.offer.kind = ClipboardOffer::Kind::Unreadable;
      return read;
    case ClipboardBytes::Answer::Picture:
      break;
  }
  read.picture = DecodeClipboardPicture(answer.bytes);
  read.offer.kind =
      read.picture.isNull() ? ClipboardOffer::Kind::Unreadable : ClipboardOffer::Kind::Picture;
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

QImage ClipboardPicture::Take() {
  if (kept_) {
    QImage picture = std::move(*kept_);
    kept_.reset();
    return picture;
  }
  // Our own picture: asking the X server for it here would wait on ourselves.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (device_ == nullptr || (clipboard != nullptr && clipboard->ownsClipboard()))
    return ReadOwn().picture;
  return ReadFromDevice().picture;
}
