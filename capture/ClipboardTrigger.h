#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class Clock;
class ClipboardReader;

// Saves every picture that another program puts on the clipboard while the trigger is joined.
// Changes in the first 500 ms after joining are let pass: the picture that was on the clipboard
// before is not a new one.
class ClipboardTrigger {
 public:
  static constexpr std::uint32_t kGuardMilliseconds = 500;

  // captureAndSave takes one capture from the clipboard and answers 1 when it saved it.
  ClipboardTrigger(const Clock& clock, ClipboardReader& clipboard,
                   std::function<int()> captureAndSave);

  void Join();
  void Leave();
  bool Joined() const { return joined_; }

  // The clipboard has changed.
  void OnClipboardChanged();

 private:
  const Clock& clock_;
  ClipboardReader& clipboard_;
  std::function<int()> captureAndSave_;
  bool joined_ = false;
  std::uint32_t joinTime_ = 0;
  // The picture saved last. X tells of a change only after it, so by the time one change is
  // handled the clipboard may hold the next picture already; the next change must not save it
  // again.
  std::optional<std::uint64_t> saved_;
};
