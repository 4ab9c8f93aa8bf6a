#pragma once

#include <cstdint>
#include <functional>

// Who put what the clipboard holds there, and when: each copy in another program makes a new
// one, the very same picture copied again too. The window system tells of each change of owner.
struct ClipboardOwnership {
  std::uint32_t owner = 0;          // the owner's window, 0 for none
  std::uint32_t since = 0;          // the window system's time of the change
  std::uint32_t selectionTime = 0;  // the time the owner gave with it
  std::uint32_t changes = 0;        // changes of owner seen: two within one millisecond differ
  bool operator==(const ClipboardOwnership&) const = default;
};

// One copy of a picture to the clipboard, as it was read.
struct ClipboardOffer {
  enum class Kind {
    Picture,     // a picture, held for the captures from the clipboard while its answer runs
    Unreadable,  // a picture was offered but could not be had: too large, broken, no answer
    Missed,      // copies whose picture was gone before it could be read: the next copy took
                 // the clipboard first, or the owner went
  };
  Kind kind = Kind::Picture;
  ClipboardOwnership ownership;  // of the copy, the last of them for missed ones
  std::uint32_t noticed = 0;     // when the change was heard, on the reader's clock
  std::uint32_t copies = 1;      // how many copies the offer stands for: missed ones fold into one
};

// The clipboard as the trigger follows it. Reading another program's picture may take seconds;
// it never holds up the thread that asks.
class ClipboardReader {
 public:
  using Answer = std::function<void(const ClipboardOffer& offer)>;

  virtual ~ClipboardReader() = default;
  // Where the answers go, on the thread that asks, one for each copy in the order of the copies.
  // A copy that text or files make gives none.
  virtual void AnswerTo(Answer answer) = 0;
  // From now on each copy to the clipboard is read as soon as it is made, and answered.
  virtual void Follow() = 0;
  // No answer comes for what was copied so far, and no copy is read until the next Follow.
  virtual void Cancel() = 0;
};
