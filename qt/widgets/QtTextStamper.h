#pragma once

#include <string_view>

#include "core/capture/TextStamper.h"

// Stamps the text with Qt's painter, in the application's font.
class QtTextStamper final : public TextStamper {
 public:
  void Stamp(DrawablePixels& pixels, std::string_view text) override;
  // Twice the line's height below (20, 10): the opaque background is one line high, and no glyph
  // of the font reaches a whole line below it.
  int Rows(std::string_view text) const override;
};
