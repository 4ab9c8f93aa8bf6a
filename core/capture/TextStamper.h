#pragma once

#include <string_view>

#include "core/capture/ScreenDevice.h"

// Writes a line of text into a picture, in the front-end's own font: black on white at (20, 10),
// the top of its first line there.
class TextStamper {
 public:
  virtual ~TextStamper() = default;
  // The pixels are the top rows of a picture, at least Rows(text) of them where the picture has
  // as many, in one of the layouts that CaptureEngine::StampsLayout accepts; the text is UTF-8 and
  // not empty.
  virtual void Stamp(DrawablePixels& pixels, std::string_view text) = 0;
  // How many rows from a picture's top the text may touch, at most: only those are drawn on.
  virtual int Rows(std::string_view text) const = 0;
};
