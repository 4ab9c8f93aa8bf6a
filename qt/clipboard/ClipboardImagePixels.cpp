#include "qt/clipboard/ClipboardImagePixels.h"

#include "qt/clipboard/ClipboardPicture.h"

bool ClipboardImagePixels::Take(ScreenPixels& pixels) {
  const QImage picture = clipboard_.Take();
  if (picture.isNull()) return false;
  pixels = PixelsOf(picture, held_);
  return true;
}

std::string ClipboardImagePixels::TakeFailure() const {
  return clipboard_.TakeFailure();
}

ScreenPixels ClipboardImagePixels::PixelsOf(const QImage& source, QImage& held) {
  ScreenPixels pixels;
  switch (source.format()) {
    case QImage::Format_RGB16:
      held = source;
      pixels.depth = 16;
      pixels.bitsPerPixel = 16;
      pixels.masks = kMasks565;
      break;
    case QImage::Format_RGB555:
      held = source;
      pixels.depth = 15;
      pixels.bitsPerPixel = 16;
      pixels.masks = kMasks555;
      break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      held = source.convertToFormat(QImage::Format_BGR888);
      pixels.depth = 24;
      pixels.bitsPerPixel = 24;
      pixels.masks = kMasks888;
      break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      held = source;
      pixels.depth = 32;
      pixels.bitsPerPixel = 32;
      pixels.masks = kMasks888;
      break;
    default:
      held = source.convertToFormat(QImage::Format_RGB32);
      pixels.depth = 32;
      pixels.bitsPerPixel = 32;
      pixels.masks = kMasks888;
      break;
  }
  pixels.width = source.width();
  pixels.height = source.height();
  if (held.isNull()) return pixels;
  pixels.bytesPerLine = static_cast<int>(held.bytesPerLine());
  // Only read, so they stay shared with the clipboard's picture.
  pixels.rows = held.constBits();
  return pixels;
}
