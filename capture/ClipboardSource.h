#pragma once

#include <QByteArray>
#include <chrono>
#include <cstddef>

#include "control/ClipboardReader.h"

// What another program answered when asked for the picture it holds on the clipboard.
struct ClipboardBytes {
  enum class Answer {
    Nothing,   // no owner, or nothing offered in a picture format
    Picture,   // the bytes of a picture, in the format the owner offered first among ours
    NoAnswer,  // no answer in time, the named picture refused, or more sent than allowed
  };
  Answer answer = Answer::Nothing;
  QByteArray bytes;
  ClipboardOwnership ownership;  // of the copy that was asked
};

// Another program's picture on the clipboard, as the platform hands it over.
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;
  // Asks the clipboard's owner, another program, for its picture. The whole exchange ends after
  // timeout, and an owner that sends more than maxBytes is cut off; either gives NoAnswer. Called
  // from one thread at a time, never the user interface's.
  virtual ClipboardBytes ReadClipboardPicture(std::chrono::milliseconds timeout,
                                              std::size_t maxBytes) = 0;
  // From any thread: a read under way gives NoAnswer now, and so does every later one.
  virtual void StopClipboardReads() = 0;
};
