#pragma once

#include <condition_variable>
#include <mutex>

#include "core/capture/ClipboardSource.h"

// The clipboard where the platform offers no way to read another program's picture: no copy
// ever comes.
class NullClipboardSource final : public ClipboardSource {
 public:
  void Follow() override {}
  std::optional<ClipboardBytes> NextCopy(std::chrono::milliseconds, std::size_t) override {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [this] { return wake_ || stopped_; });
    wake_ = false;
    return std::nullopt;
  }
  void Wake() override {
    {
      const std::lock_guard lock(mutex_);
      wake_ = true;
    }
    woken_.notify_all();
  }
  void StopClipboardReads() override {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
  bool stopped_ = false;
};
