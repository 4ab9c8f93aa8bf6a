#pragma once

#include <cstdint>
#include <functional>

// Who put what the clipboard holds there, and when: each copy in another program makes a new
// one, the very same picture copied again too. The X server says so (XFixes selection notify).
struct ClipboardOwnership {
  std::uint32_t owner = 0;          // the owner's window, 0 for none
  std::uint32_t since = 0;          // the server's time of the change
  std::uint32_t selectionTime = 0;  // the time the owner gave with it
  std::uint32_t changes = 0;        // changes of owner seen: two within one millisecond differ
  bool operator==(const ClipboardOwnership&) const = default;
};

// What the clipboard held when it was read.
struct ClipboardOffer {
  enum class Kind {
    Nothing,     // no picture: text, files, or an empty clipboard
    Picture,     // a picture, held for the next capture from the clipboard
    Unreadable,  // a picture was offered but could not be had: too large, broken, no answer
  };
  Kind kind = Kind::Nothing;
  ClipboardOwnership ownership;  // of the copy that was read
};

// The clipboard as its change notices need it. Reading another program's picture may take
// seconds; it never holds up the thread that asks.
class ClipboardReader {
 public:
  using Answer = std::function<void(const ClipboardOffer& offer)>;

  virtual ~ClipboardReader() = default;
  // Where the answers go, on the thread that asks, one after another in the order of the reads.
  virtual void AnswerTo(Answer answer) = 0;
  // Asks what the clipboard holds now and returns at once. Asks made while a read is under way
  // are answered by one read after it, which finds the clipboard as it is then. A picture, or
  // that it was unreadable, is kept for the captures from the clipboard when its answer comes.
  virtual void Fetch() = 0;
  // No answer comes for what was asked so far.
  virtual void Cancel() = 0;
  // Lets go of whatever an answer kept.
  virtual void Release() = 0;
};
