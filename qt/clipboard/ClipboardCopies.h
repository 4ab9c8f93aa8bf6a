#pragma once

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/control/ClipboardReader.h"
#include "qt/clipboard/ClipboardDecoder.h"

// The copies read from the clipboard on their way to the window, in the order of the copies:
// each waits for its bytes to be decoded, then for the window to take it. Copies made faster than
// the window saves them wait here, but not without end: once kMaxCopies wait, or what they hold
// comes to kMaxBytes, no other copy is read until the window has taken one. Not locked: its
// owner shares it between threads under a lock of its own.
class ClipboardCopies {
 public:
  static constexpr std::size_t kMaxCopies = 8;
  static constexpr std::int64_t kMaxBytes = kMaxClipboardPictureBytes;

  struct Ready {
    ClipboardOffer offer;
    QImage picture;  // null for all but a picture
    bool answered;   // its owner handed bytes over, which then may not have decoded
  };
  struct ToDecode {
    std::uint64_t id = 0;
    QByteArray bytes;
  };

  // Whether another copy may be read now.
  bool HasRoom() const { return copies_.size() < kMaxCopies && bytes_ < kMaxBytes; }
  // A picture's bytes as they came, to be decoded.
  void PutBytes(const ClipboardOffer& offer, QByteArray bytes);
  // A copy with nothing to decode: unreadable or missed. Missed copies one after another fold
  // into one offer.
  void PutDone(const ClipboardOffer& offer);
  // The bytes of the oldest copy that nobody decodes yet; they count until Decoded.
  std::optional<ToDecode> NextToDecode();
  // What the bytes of copy id gave: a null picture for bytes that are none. Nothing for a copy
  // that is no longer here.
  void Decoded(std::uint64_t id, QImage picture);
  // The oldest copy, once it is ready for the window; none while it is still being decoded.
  std::optional<Ready> TakeReady();
  void Clear();

 private:
  enum class State { Waiting, Decoding, Done };
  struct Copy {
    std::uint64_t id;
    ClipboardOffer offer;
    State state;
    QByteArray bytes;
    QImage picture;
    std::int64_t held;  // the bytes it counts for
    bool answered;
  };

  void Put(Copy copy);

  std::deque<Copy> copies_;
  std::int64_t bytes_ = 0;
  std::uint64_t nextId_ = 0;
};
