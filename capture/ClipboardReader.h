#pragma once

#include <cstdint>

// What the clipboard held when it was read.
struct ClipboardOffer {
  enum class Kind {
    Nothing,     // no picture: text, files, or an empty clipboard
    Picture,     // a picture, held for the next capture from the clipboard
    Unreadable,  // a picture was offered but could not be had: too large, broken, no answer
  };
  Kind kind = Kind::Nothing;
  std::uint64_t fingerprint = 0;  // of the picture's pixels, for a picture
};

// The clipboard as its change notices need it.
class ClipboardReader {
 public:
  virtual ~ClipboardReader() = default;
  // Reads what the clipboard holds now; a picture, or that it was unreadable, is kept for the
  // next capture from the clipboard.
  virtual ClipboardOffer Fetch() = 0;
  // Lets go of whatever Fetch kept and no capture took.
  virtual void Release() = 0;
};
