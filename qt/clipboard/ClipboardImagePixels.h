#pragma once

#include <QImage>
#include <string>

#include "core/capture/ClipboardPixelSource.h"

class ClipboardPicture;

// The clipboard's picture, a QImage, as the pixels that the engine reads.
class ClipboardImagePixels final : public ClipboardPixelSource {
 public:
  // The clipboard outlives this.
  explicit ClipboardImagePixels(const ClipboardPicture& clipboard) : clipboard_(clipboard) {}

  bool Take(ScreenPixels& pixels) override;
  std::string TakeFailure() const override;

  // The pixels of source: 16-, 24- and 32-bit pictures keep their depth; any other becomes
  // 32-bit, as a bitmap made for the screen would. held receives the picture whose rows they
  // are, source itself where it has such a layout already. The rows are none when the converted
  // picture cannot be had.
  static ScreenPixels PixelsOf(const QImage& source, QImage& held);

 private:
  const ClipboardPicture& clipboard_;
  QImage held_;  // the rows of the last take
};
