#pragma once

#include <string>

#include "core/capture/ScreenDevice.h"

// The picture on the clipboard as a capture takes it, in pixels that the engine can read.
class ClipboardPixelSource {
 public:
  virtual ~ClipboardPixelSource() = default;
  // The clipboard's picture at its own size: rows top-down, 32 bits a pixel with the 8-8-8
  // masks, 24 with them, or 16 with the 5-6-5 or 5-5-5 ones. The rows stay ours until the next
  // take, and are only read: they may be shared with the clipboard's own picture. False when the
  // clipboard holds no picture.
  virtual bool Take(ScreenPixels& pixels) = 0;
  // Why the last take had no picture, in a few words for the program's log.
  virtual std::string TakeFailure() const = 0;
};
