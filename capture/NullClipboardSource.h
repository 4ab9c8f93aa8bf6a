#pragma once

#include "capture/ClipboardSource.h"

// The clipboard where the platform offers no way to read another program's picture: it holds
// none.
class NullClipboardSource final : public ClipboardSource {
 public:
  ClipboardBytes ReadClipboardPicture(std::chrono::milliseconds, std::size_t) override {
    return {};
  }
  void StopClipboardReads() override {}
};
