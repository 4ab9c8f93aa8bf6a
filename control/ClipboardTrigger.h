#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "control/ClipboardReader.h"

class Clock;

// Saves every picture that another program puts on the clipboard while the trigger is joined.
// Changes in the first 500 ms after joining are let pass: the picture that was on the clipboard
// before is not a new one.
class ClipboardTrigger {
 public:
  static constexpr std::uint32_t kGuardMilliseconds = 500;

  // captureAndSave takes one capture from the clipboard and answers 1 when it saved it. The
  // clipboard's answers come to the trigger from now on.
  ClipboardTrigger(const Clock& clock, ClipboardReader& clipboard,
                   std::function<int()> captureAndSave);
  ~ClipboardTrigger();
  ClipboardTrigger(const ClipboardTrigger&) = delete;
  ClipboardTrigger& operator=(const ClipboardTrigger&) = delete;

  void Join();
  // No answer to what was asked before comes any more.
  void Leave();
  bool Joined() const { return joined_; }

  // The clipboard has changed: it is read, and what it held is saved once it has come.
  void OnClipboardChanged();

 private:
  void OnOffer(const ClipboardOffer& offer);

  const Clock& clock_;
  ClipboardReader& clipboard_;
  std::function<int()> captureAndSave_;
  bool joined_ = false;
  std::uint32_t joinTime_ = 0;
  // The copy handled last. X tells of a change only after it, so a read for one change may find
  // the next copy already; the next change's read must not save that copy again. A copy is told
  // by its owner and ownership time, never by what it holds: the very same picture copied anew
  // is saved anew.
  std::optional<ClipboardOwnership> handled_;
};
