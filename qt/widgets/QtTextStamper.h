#pragma once

#include <string_view>

#include "core/capture/TextStamper.h"

// Stamps the text with Qt's painter, in the application's font.
class QtTextStamper final : public TextStamper {
 public:
  void Stamp(ScreenPixels& pixels, std::string_view text) override;
};
