#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/control/ClipboardReader.h"

// What another program answered when asked for the picture of one copy to the clipboard.
struct ClipboardBytes {
  enum class Answer {
    Nothing,   // nothing offered in a picture format: text, files
    Picture,   // the bytes of a picture, in the format the owner offered first among ours
    NoAnswer,  // no answer in time, the named picture refused, or more sent than allowed
    Missed,    // gone before it could be asked for: the next copy came first, the owner went
  };
  Answer answer = Answer::Nothing;
  std::vector<std::uint8_t> bytes;
  ClipboardOwnership ownership;                 // of the copy that was asked
  std::chrono::steady_clock::time_point heard;  // when its change of owner was heard
};

// Another program's picture on the clipboard, as the platform hands it over: each copy, read as
// soon as its change of owner is heard, before the next copy can take its place.
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;
  // Forgets every change heard so far: the copies answered from now on are those made after.
  virtual void Follow() = 0;
  // Waits for the next copy and asks its owner, another program, for its picture: one answer for
  // each copy, in their order. The exchange with one owner ends after timeout, and an owner that
  // sends more than maxBytes is cut off; either gives NoAnswer. None when woken or stopped first.
  // Called from one thread at a time, never the user interface's.
  virtual std::optional<ClipboardBytes> NextCopy(std::chrono::milliseconds timeout,
                                                 std::size_t maxBytes) = 0;
  // From any thread: a wait for the next copy under way ends now with none, or else the next one.
  virtual void Wake() = 0;
  // From any thread: a read under way gives NoAnswer now, and every later wait ends at once.
  virtual void StopClipboardReads() = 0;
};
