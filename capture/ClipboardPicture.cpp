#include "capture/ClipboardPicture.h"

#include <QClipboard>
#include <QGuiApplication>

#include "capture/ClipboardDecoder.h"
#include "capture/ScreenDevice.h"

namespace {

// A BMP of the largest picture allowed, with its headers.
constexpr std::size_t kMaxClipboardBytes = kMaxClipboardPictureBytes + 4096;

}  // namespace

QImage ClipboardPicture::ReadNow(ClipboardOffer::Kind& kind) {
  kind = ClipboardOffer::Kind::Nothing;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard != nullptr && clipboard->ownsClipboard()) {
    // Our own picture: asking the X server for it would wait on ourselves.
    QImage picture = clipboard->image();
    if (!picture.isNull()) kind = ClipboardOffer::Kind::Picture;
    return picture;
  }
  if (device_ == nullptr) return {};
  const ClipboardBytes answer = device_->ReadClipboardPicture(kTimeout, kMaxClipboardBytes);
  switch (answer.answer) {
    case ClipboardBytes::Answer::Nothing:
      return {};
    case ClipboardBytes::Answer::NoAnswer:
      kind = ClipboardOffer::Kind::Unreadable;
      return {};
    case ClipboardBytes::Answer::Picture:
      break;
  }
  QImage picture = DecodeClipboardPicture(answer.bytes);
  kind = picture.isNull() ? ClipboardOffer::Kind::Unreadable : ClipboardOffer::Kind::Picture;
  return picture;
}

ClipboardOffer ClipboardPicture::Fetch() {
  ClipboardOffer offer;
  QImage picture = ReadNow(offer.kind);
  if (offer.kind == ClipboardOffer::Kind::Nothing) {
    kept_.reset();
    return offer;
  }
  if (offer.kind == ClipboardOffer::Kind::Picture) offer.fingerprint = PictureFingerprint(picture);
  kept_ = std::move(picture);
  return offer;
}

QImage ClipboardPicture::Take() {
  if (kept_) {
    QImage picture = std::move(*kept_);
    kept_.reset();
    return picture;
  }
  ClipboardOffer::Kind kind;
  return ReadNow(kind);
}
