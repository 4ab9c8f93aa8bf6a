#pragma once

#include <string_view>

#include "core/capture/ScreenDevice.h"

// Writes a line of text into a picture, in the front-end's own font: black on white at (20, 10),
// the top of its first line there.
class TextStamper {
 public:
  virtual ~TextStamper() = default;
  // The pixels are in one of the layouts that CaptureEngine::StampsLayout accepts, the text is
  // UTF-8 and not empty.
  virtual void Stamp(ScreenPixels& pixels, std::string_view text) = 0;
};
