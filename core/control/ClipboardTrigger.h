#pragma once

#include <cstdint>
#include <functional>

#include "core/control/ClipboardReader.h"

class Clock;
class FailureReport;
class MessagePresenter;

// Saves every picture that another program puts on the clipboard while the trigger is joined,
// one after another in the order of the copies. Copies heard in the first 500 ms after joining
// are let pass: the picture that was on the clipboard before is not a new one. A copy whose
// picture was gone before it could be read is said, never lost in silence.
class ClipboardTrigger {
 public:
  static constexpr std::uint32_t kGuardMilliseconds = 500;

  // captureAndSave takes one capture from the clipboard and answers 1 when it saved it. The
  // clipboard's answers come to the trigger from now on.
  ClipboardTrigger(const Clock& clock, ClipboardReader& clipboard, MessagePresenter& messages,
                   FailureReport& failures, std::function<int()> captureAndSave);
  ~ClipboardTrigger();
  ClipboardTrigger(const ClipboardTrigger&) = delete;
  ClipboardTrigger& operator=(const ClipboardTrigger&) = delete;

  void Join();
  // No answer to what was copied before comes any more.
  void Leave();
  bool Joined() const { return joined_; }

 private:
  void OnOffer(const ClipboardOffer& offer);

  const Clock& clock_;
  ClipboardReader& clipboard_;
  MessagePresenter& messages_;
  FailureReport& failures_;
  std::function<int()> captureAndSave_;
  bool joined_ = false;
  std::uint32_t joinTime_ = 0;
};
