#include "capture/CCaptureWindow.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "capture/CaptureFrame.h"
#include "image/CapturedImage.h"

namespace {

// Blends one premultiplied ARGB pixel over an 8-bit channel triple.
inline void Blend(uint32_t argb, int& r, int& g, int& b) {
  const int a = static_cast<int>(argb >> 24);
  const int keep = 255 - a;
  r = static_cast<int>((argb >> 16) & 0xff) + (r * keep + 127) / 255;
  g = static_cast<int>((argb >> 8) & 0xff) + (g * keep + 127) / 255;
  b = static_cast<int>(argb & 0xff) + (b * keep + 127) / 255;
}

inline int Expand(int value, int bits) {
  return bits == 5 ? (value << 3) | (value >> 2) : (value << 2) | (value >> 4);
}

// Stamps text at (20, 10) of a picture in a format that a QImage can wrap in place.
void StampText(uint8_t* rows, int width, int height, int bytesPerLine, QImage::Format format,
               std::string_view text) {
  if (text.empty()) return;
  QImage view(rows, width, height, bytesPerLine, format);
  QPainter painter(&view);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  painter.setPen(Qt::black);
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  painter.drawText(QPoint(20, 10 + painter.fontMetrics().ascent()), string);
}

QImage::Format WrappingFormat(const ScreenPixels& pixels) {
  if (pixels.bitsPerPixel == 32) return QImage::Format_RGB32;
  if (pixels.bitsPerPixel == 24) return QImage::Format_BGR888;
  return pixels.depth == 15 ? QImage::Format_RGB555 : QImage::Format_RGB16;
}

}  // namespace

CCaptureWindow::CCaptureWindow(std::unique_ptr<ScreenDevice> device, bool showFrame,
                               std::optional<QPoint> framePosition)
    : device_(std::move(device)),
      frame_(std::make_unique<CaptureFrame>()),
      clipboard_(device_.get()) {
  if (framePosition) frame_->move(*framePosition);
  if (showFrame) frame_->ShowFrame();
}

CCaptureWindow::~CCaptureWindow() = default;

int CCaptureWindow::CaptureToImage(CapturedImage& image, int target, int drawCursor,
                                   std::string_view overlayText) {
  switch (target) {
    case TargetFrame: {
      if (frame_->CaptureWidth() <= 0 || frame_->CaptureHeight() <= 0) return 0;
      return CaptureScreen(
          image,
          QRect(frame_->HoleOrigin(), QSize(frame_->CaptureWidth(), frame_->CaptureHeight())),
          drawCursor, overlayText);
    }
    case TargetDesktop:
      return device_ ? CaptureDesktop(image, drawCursor, overlayText) : 0;
    case TargetForeground: {
      std::optional<QRect> window = device_ ? device_->ActiveWindowRect() : std::nullopt;
      return window ? CaptureScreen(image, *window, drawCursor, overlayText) : 0;
    }
    case TargetClipboard: {
      // The clipboard's own picture at its own size and depth; no cursor belongs in it.
      QImage picture = clipboard_.Take();
      if (picture.isNull()) return 0;
      if (!overlayText.empty()) {
        if (picture.depth() < 16) picture = picture.convertToFormat(QImage::Format_RGB32);
        StampText(picture.bits(), picture.width(), picture.height(),
                  static_cast<int>(picture.bytesPerLine()), picture.format(), overlayText);
      }
      return ExtractDib(picture, image);
    }
    default:
      return 0;
  }
}

int CCaptureWindow::CaptureScreen(CapturedImage& image, const QRect& rect, int drawCursor,
                                  std::string_view overlayText) {
  ScreenPixels pixels;
  if (device_->Depth() < 15 || !device_->Grab(rect, pixels)) return 0;
  return FinishScreen(image, pixels, rect, drawCursor, overlayText);
}

int CCaptureWindow::CaptureDesktop(CapturedImage& image, int drawCursor,
                                   std::string_view overlayText) {
  ScreenPixels pixels;
  QRect rect;
  if (device_->Depth() < 15 || !device_->GrabDesktop(rect, pixels)) return 0;
  return FinishScreen(image, pixels, rect, drawCursor, overlayText);
}

int CCaptureWindow::FinishScreen(CapturedImage& image, ScreenPixels& pixels, const QRect& rect,
                                 int drawCursor, std::string_view overlayText) {
  if (drawCursor != 0)
    DrawCursorOverlay(pixels, rect.left(), rect.top(), rect.left() + rect.width(),
                      rect.top() + rect.height());
  StampText(pixels.rows, pixels.width, pixels.height, pixels.bytesPerLine, WrappingFormat(pixels),
            overlayText);
  return ExtractDib(pixels, image);
}

int CCaptureWindow::DrawCursorOverlay(ScreenPixels& pixels, int left, int top, int right,
                                      int bottom) {
  DrawArrow(pixels, device_->Arrow(), device_->PointerPosition(), left, top, right, bottom);
  return 1;
}

void CCaptureWindow::DrawArrow(ScreenPixels& pixels, const CursorPicture& arrow, QPoint pointer,
                               int left, int top, int right, int bottom) {
  const int px = pointer.x(), py = pointer.y();
  // The hot spot is added on the left and top and subtracted on the right and bottom, so an
  // arrow that would reach into the area from just outside its top-left is still left out.
  if (px + arrow.hotX < left || px - arrow.hotX > right || py + arrow.hotY < top ||
      py - arrow.hotY > bottom)
    return;
  const int x0 = px - arrow.hotX - left;
  const int y0 = py - arrow.hotY - top;
  for (int y = std::max(0, -y0); y < arrow.height && y0 + y < pixels.height; ++y) {
    uint8_t* row = pixels.rows + static_cast<size_t>(y0 + y) * pixels.bytesPerLine;
    for (int x = std::max(0, -x0); x < arrow.width && x0 + x < pixels.width; ++x) {
      const uint32_t argb = arrow.argb[static_cast<size_t>(y) * arrow.width + x];
      if ((argb >> 24) == 0) continue;
      if (pixels.bitsPerPixel == 32 || pixels.bitsPerPixel == 24) {
        uint8_t* p = row + static_cast<size_t>(x0 + x) * (pixels.bitsPerPixel / 8);
        int r = p[2], g = p[1], b = p[0];
        Blend(argb, r, g, b);
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
      } else {
        uint16_t word;
        std::memcpy(&word, row + static_cast<size_t>(x0 + x) * 2, 2);
        const int greenBits = pixels.depth == 15 ? 5 : 6;
        const int redShift = 5 + greenBits;
        int r = Expand((word >> redShift) & 31, 5);
        int g = Expand((word >> 5) & ((1 << greenBits) - 1), greenBits);
        int b = Expand(word & 31, 5);
        Blend(argb, r, g, b);
        word = static_cast<uint16_t>(((r >> 3) << redShift) | ((g >> (8 - greenBits)) << 5) |
                                     (b >> 3));
        std::memcpy(row + static_cast<size_t>(x0 + x) * 2, &word, 2);
      }
    }
  }
}

int CCaptureWindow::ExtractDib(const ScreenPixels& pixels, CapturedImage& image) {
  uint16_t bitCount;
  if (pixels.bitsPerPixel == 32 && pixels.depth >= 24)
    bitCount = 32;
  else if (pixels.bitsPerPixel == 24 && pixels.depth == 24)
    bitCount = 24;
  else if (pixels.bitsPerPixel == 16 && (pixels.depth == 15 || pixels.depth == 16))
    bitCount = 16;
  else
    return 0;
  // Every pixel byte of every row is written below; Prepare clears only what they leave.
  if (pixels.rows == nullptr ||
      image.PrepareToOverwrite(pixels.width, pixels.height, bitCount) == 0)
    return 0;

  // Locals, not the record's fields: the stores below go through byte pointers that could alias
  // the record, which would have every field read again for every pixel.
  const int width = pixels.width, height = pixels.height;
  const size_t stride = static_cast<size_t>(DibStride(width, bitCount));
  const size_t sourceStride = static_cast<size_t>(pixels.bytesPerLine);
  const bool fromSixBitGreen = pixels.depth == 16;
  const uint8_t* const rows = pixels.rows;
  uint8_t* const out = image.pixels();
  for (int r = 0; r < height; ++r) {
    // Bottom-up: the first row of the image is the bottom row of the picture.
    const uint8_t* src = rows + static_cast<size_t>(height - 1 - r) * sourceStride;
    uint8_t* dst = out + r * stride;
    if (bitCount == 24) {
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
    } else if (bitCount == 32) {
      for (int x = 0; x < width; ++x) {
        uint32_t word;
        std::memcpy(&word, src + 4 * x, 4);
        word &= 0x00ffffffu;  // the fourth byte carries no colour
        std::memcpy(dst + 4 * x, &word, 4);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        uint16_t word;
        std::memcpy(&word, src + 2 * x, 2);
        // 5-6-5 keeps the top five bits of green.
        word = fromSixBitGreen ? static_cast<uint16_t>(((word >> 1) & 0x7fe0) | (word & 0x1f))
                               : static_cast<uint16_t>(word & 0x7fff);
        std::memcpy(dst + 2 * x, &word, 2);
      }
    }
  }
  return 1;
}

int CCaptureWindow::ExtractDib(const QImage& source, CapturedImage& image) {
  // 16-, 24- and 32-bit pictures keep their depth; any other becomes 32-bit, as a bitmap made
  // for the screen would.
  QImage picture;
  ScreenPixels pixels;
  switch (source.format()) {
    case QImage::Format_RGB16:
      picture = source;
      pixels.depth = 16;
      pixels.bitsPerPixel = 16;
      break;
    case QImage::Format_RGB555:
      picture = source;
      pixels.depth = 15;
      pixels.bitsPerPixel = 16;
      break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      picture = source.convertToFormat(QImage::Format_BGR888);
      pixels.depth = 24;
      pixels.bitsPerPixel = 24;
      break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      picture = source;
      pixels.depth = 32;
      pixels.bitsPerPixel = 32;
      break;
    default:
      picture = source.convertToFormat(QImage::Format_RGB32);
      pixels.depth = 32;
      pixels.bitsPerPixel = 32;
      break;
  }
  if (picture.isNull()) return 0;
  pixels.width = picture.width();
  pixels.height = picture.height();
  pixels.bytesPerLine = static_cast<int>(picture.bytesPerLine());
  pixels.rows = const_cast<uint8_t*>(picture.constBits());
  return ExtractDib(pixels, image);
}
