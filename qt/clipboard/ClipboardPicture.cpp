#include "qt/clipboard/ClipboardPicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <utility>

#include "core/base/Clock.h"
#include "core/capture/ClipboardSource.h"
#include "qt/clipboard/ClipboardDecoder.h"

namespace {

// A BMP of the largest picture allowed, with its headers.
constexpr std::size_t kMaxClipboardBytes = kMaxClipboardPictureBytes + 4096;

}  // namespace

ClipboardPicture::ClipboardPicture(ClipboardSource& source, const Clock& clock)
    : source_(source),
      clock_(clock),
      fetcher_([this] { Fetch(); }),
      decoder_([this] { Decode(); }) {}

ClipboardPicture::~ClipboardPicture() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  source_.StopClipboardReads();
  fetcher_.join();
  decoder_.join();
}

void ClipboardPicture::Restart(bool following) {
  {
    const std::lock_guard lock(mutex_);
    following_ = following;
    ++round_;
    copies_.Clear();
  }
  changed_.notify_all();
  source_.Wake();
}

void ClipboardPicture::Follow() {
  Restart(true);
}

void ClipboardPicture::Cancel() {
  Restart(false);
}

void ClipboardPicture::Fetch() {
  for (;;) {
    std::uint64_t round;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return following_ || stopping_; });
      if (stopping_) return;
      round = round_;
    }
    source_.Follow();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || round_ != round || copies_.HasRoom(); });
        if (stopping_ || round_ != round) break;
      }
      std::optional<ClipboardBytes> read = source_.NextCopy(kTimeout, kMaxClipboardBytes);
      if (!read || read->answer == ClipboardBytes::Answer::Nothing) continue;
      const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - read->heard);
      ClipboardOffer offer;
      offer.ownership = read->ownership;
      offer.noticed = clock_.Milliseconds() - static_cast<std::uint32_t>(age.count());
      {
        const std::lock_guard lock(mutex_);
        if (round_ != round) continue;
        switch (read->answer) {
          case ClipboardBytes::Answer::Picture:
            copies_.PutBytes(offer, QByteArray(reinterpret_cast<const char*>(read->bytes.data()),
                                               static_cast<qsizetype>(read->bytes.size())));
            break;
          case ClipboardBytes::Answer::NoAnswer:
            offer.kind = ClipboardOffer::Kind::Unreadable;
            copies_.PutDone(offer);
            break;
          case ClipboardBytes::Answer::Missed:
            offer.kind = ClipboardOffer::Kind::Missed;
            copies_.PutDone(offer);
            break;
          case ClipboardBytes::Answer::Nothing:
            break;
        }
      }
      changed_.notify_all();
      Post();
    }
  }
}

void ClipboardPicture::Decode() {
  for (;;) {
    std::optional<ClipboardCopies::ToDecode> next;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || (next = copies_.NextToDecode()).has_value(); });
      if (stopping_) return;
    }
    QImage picture = DecodeClipboardPicture(next->bytes);
    next->bytes.clear();
    {
      const std::lock_guard lock(mutex_);
      copies_.Decoded(next->id, std::move(picture));
    }
    changed_.notify_all();
    Post();
  }
}

void ClipboardPicture::Post() {
  QMetaObject::invokeMethod(
      &answers_, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ClipboardPicture::Deliver() {
  for (;;) {
    std::optional<ClipboardCopies::Ready> ready;
    {
      const std::lock_guard lock(mutex_);
      ready = copies_.TakeReady();
    }
    if (!ready) return;
    changed_.notify_all();  // room for the next copy
    // An answer that shows a message lets the next copies be answered within it; each capture
    // keeps taking its own copy.
    const char* failure = !ready->picture.isNull() ? ""
                          : ready->answered
                              ? "the clipboard's picture does not decode whole, or is too large"
                              : "the clipboard's owner gave no picture: no answer within 3 s, a "
                                "refusal or too many bytes";
    std::optional<QImage> outer = std::exchange(kept_, std::move(ready->picture));
    const char* outerFailure = std::exchange(keptFailure_, failure);
    if (answer_) answer_(ready->offer);
    kept_ = std::move(outer);
    keptFailure_ = outerFailure;
  }
}

std::string ClipboardPicture::TakeFailure() const {
  return kept_ ? keptFailure_ : "no picture on the clipboard";
}

QImage ClipboardPicture::Take() const {
  // Shared, not moved: a capture inside another (a run restarted at the counter's wrap) takes
  // the same copy.
  if (kept_) return *kept_;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || !clipboard->ownsClipboard()) return {};
  return clipboard->image();
}
