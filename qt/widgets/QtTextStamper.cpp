#include "qt/widgets/QtTextStamper.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <optional>

#include "qt/widgets/QtText.h"

namespace {

// The format in which a QImage can wrap the pixels as they are; none for a layout it has not.
constexpr int kTop = 10;

std::optional<QImage::Format> WrappingFormat(const DrawablePixels& pixels) {
  const ChannelMasks& m = pixels.masks;
  switch (pixels.bitsPerPixel) {
    case 32:
      if (m == kMasks888) return QImage::Format_RGB32;
      if (m == kMasksRgb30) return QImage::Format_RGB30;
      if (m == kMasksBgr30) return QImage::Format_BGR30;
      return std::nullopt;
    case 24:
      if (m == kMasks888) return QImage::Format_BGR888;
      return std::nullopt;
    case 16:
      if (m == kMasks555) return QImage::Format_RGB555;
      if (m == kMasks565) return QImage::Format_RGB16;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

void QtTextStamper::Stamp(DrawablePixels& pixels, std::string_view text) {
  const std::optional<QImage::Format> format = WrappingFormat(pixels);
  if (!format || text.empty()) return;
  QImage view(pixels.rows, pixels.width, pixels.height, pixels.bytesPerLine, *format);
  QPainter painter(&view);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  painter.setPen(Qt::black);
  const QString string = QtText::FromUtf8(text);
  painter.drawText(QPoint(20, kTop + painter.fontMetrics().ascent()), string);
}

int QtTextStamper::Rows(std::string_view text) const {
  if (text.empty()) return 0;
  // The metrics of a painter on a picture, as Stamp has them, not the screen's.
  QImage probe(1, 1, QImage::Format_RGB32);
  const QPainter painter(&probe);
  return kTop + 2 * painter.fontMetrics().height();
}
