#pragma once

#include <QImage>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/control/ClipboardReader.h"
#include "qt/clipboard/ClipboardCopies.h"

class Clock;
class ClipboardSource;

// The pictures copied to the clipboard. While it follows the clipboard, each copy of another
// program is read on a thread of its own as soon as it is made, and decoded on another, never on
// the thread that made this object, so that an owner that is slow or never answers, or a window
// busy saving, holds up nothing else; the copies wait in a bounded queue, and each answer comes
// back on that thread, in its event loop, in the order of the copies.
class ClipboardPicture final : public ClipboardReader {
 public:
  // How long another program may take to hand over its picture, all of it.
  static constexpr std::chrono::milliseconds kTimeout{3000};

  // The offers tell when their copies were heard on clock.
  ClipboardPicture(ClipboardSource& source, const Clock& clock);
  // Ends a read under way at once.
  ~ClipboardPicture() override;
  ClipboardPicture(const ClipboardPicture&) = delete;
  ClipboardPicture& operator=(const ClipboardPicture&) = delete;

  void AnswerTo(Answer answer) override { answer_ = std::move(answer); }
  void Follow() override;
  void Cancel() override;

  // What a capture from the clipboard takes: while an answer runs, the picture it offers, else
  // our own clipboard's. Null when there is none: another program's picture is never read here,
  // where the caller would wait for it.
  QImage Take() const;
  // Why Take has no picture, in a few words for the program's log.
  std::string TakeFailure() const;

 private:
  void Fetch();
  void Decode();
  // Hands over the oldest copies that are ready, one after another.
  void Deliver();
  void Post();
  // Restarts following: what was read for earlier copies is dropped.
  void Restart(bool following);

  ClipboardSource& source_;
  const Clock& clock_;
  Answer answer_;
  std::optional<QImage> kept_;    // a null image keeps that the picture could not be had
  const char* keptFailure_ = "";  // and why
  QObject answers_;               // lives on the asking thread, which runs each answer
  std::mutex mutex_;              // guards what follows, shared with the two threads
  std::condition_variable changed_;
  ClipboardCopies copies_;
  bool following_ = false;
  bool stopping_ = false;
  std::uint64_t round_ = 0;  // grows with each follow and cancel: older copies are dropped
  std::thread fetcher_;      // last: they start when everything else is there
  std::thread decoder_;
};
