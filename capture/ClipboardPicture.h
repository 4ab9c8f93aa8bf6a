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

#include "control/ClipboardReader.h"

class ClipboardSource;

// The picture on the clipboard. Another program's picture is read and decoded on a thread of its
// own, never on the thread that made this object, so that an owner that is slow or never
// answers holds up nothing else; each answer comes back on that thread, in its event loop.
class ClipboardPicture final : public ClipboardReader {
 public:
  // How long another program may take to hand over its picture, all of it.
  static constexpr std::chrono::milliseconds kTimeout{3000};

  explicit ClipboardPicture(ClipboardSource& source);
  // Ends a read under way at once.
  ~ClipboardPicture() override;

  void AnswerTo(Answer answer) override { answer_ = std::move(answer); }
  void Fetch() override;
  void Cancel() override;
  void Release() override { kept_.reset(); }

  // What a capture from the clipboard takes: the picture kept by the last answer, which stays for
  // every capture until it is released, else our own clipboard's. Null when there is none: another
  // program's picture is never read here, where the caller would wait for it.
  QImage Take() const;
  // Why Take has no picture, in a few words for the program's log.
  std::string TakeFailure() const;

 private:
  struct Read {
    ClipboardOffer offer;
    QImage picture;
    const char* failure = "";  // when a picture was offered but not had
  };
  Read ReadFromSource();
  Read ReadOwn() const;
  void Work();
  void Deliver(const Read& read, std::uint64_t asked);

  ClipboardSource& source_;
  Answer answer_;
  std::optional<QImage> kept_;    // a null image keeps that the picture could not be had
  const char* keptFailure_ = "";  // and why
  QObject answers_;               // lives on the asking thread, which runs each answer
  std::mutex mutex_;              // guards what follows, shared with the reading thread
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::uint64_t asked_ = 0;  // grows with each cancel: older answers are dropped
  std::thread worker_;       // last: it starts when everything else is there
};
