#include "qt/capture/CCaptureWindow.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "qt/frame/CaptureFrame.h"
#include "core/image/CapturedImage.h"
#include "qt/widgets/QtText.h"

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

// One channel of a 32-bit pixel word, as its mask places it: at least 8 bits in a row.
struct Channel {
  int shift = 0;
  int bits = 0;
  static std::optional<Channel> Of(uint32_t mask) {
    if (mask == 0) return std::nullopt;
    const Channel channel{std::countr_zero(mask), std::popcount(mask)};
    const uint32_t run = mask >> channel.shift;
    if (channel.bits < 8 || (run & (run + 1)) != 0) return std::nullopt;  // gaps in the mask
    return channel;
  }
  // The channel's top 8 bits.
  int Top8(uint32_t word) const { return static_cast<int>((word >> (shift + bits - 8)) & 0xff); }
  // An 8-bit value widened to the channel by repeating its bits, so that Top8 gives it back.
  uint32_t Widen(int value) const {
    uint32_t wide = 0;
    for (int filled = 0; filled < bits; filled += 8)
      wide = (wide << 8) | static_cast<uint32_t>(value);
    return (wide >> ((bits + 7) / 8 * 8 - bits)) << shift;
  }
};

// The three channels of a 32-bit layout; nothing for a layout whose colour cannot be read.
struct Channels {
  Channel red, green, blue;
  static std::optional<Channels> Of(const ChannelMasks& masks) {
    const auto red = Channel::Of(masks.red), green = Channel::Of(masks.green),
               blue = Channel::Of(masks.blue);
    if (!red || !green || !blue || (masks.red & masks.green) != 0 ||
        ((masks.red | masks.green) & masks.blue) != 0)
      return std::nullopt;
    return Channels{*red, *green, *blue};
  }
};

// Stamps text at (20, 10) of a picture in a format that a QImage can wrap in place.
void StampText(uint8_t* rows, int width, int height, int bytesPerLine, QImage::Format format,
               std::string_view text) {
  if (text.empty()) return;
  QImage view(rows, width, height, bytesPerLine, format);
  QPainter painter(&view);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(QPoint(20, 10 + painter.fontMetrics().ascent()), QtText::FromUtf8(text));
}

// The format in which a QImage can wrap the pixels as they are; none for a layout it has not.
std::optional<QImage::Format> WrappingFormat(const ScreenPixels& pixels) {
  static constexpr ChannelMasks kRgb30{0x3ff00000, 0x000ffc00, 0x000003ff};
  static constexpr ChannelMasks kBgr30{0x000003ff, 0x000ffc00, 0x3ff00000};
  const ChannelMasks& m = pixels.masks;
  switch (pixels.bitsPerPixel) {
    case 32:
      if (m == kMasks888) return QImage::Format_RGB32;
      if (m == kRgb30) return QImage::Format_RGB30;
      if (m == kBgr30) return QImage::Format_BGR30;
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

// The causes of a capture without a picture, for the program's log.
std::string PaletteScreen(int depth, const ScreenDevice& device) {
  if (depth <= 0) return device.GrabFailure();  // no screen at all
  return "a screen of " + std::to_string(depth) + " bits a pixel, with a palette";
}

std::string UnreadLayout(const ScreenPixels& pixels) {
  char text[96];
  std::snprintf(text, sizeof text, "pixels of %d bits with the masks %x, %x, %x",
                pixels.bitsPerPixel, pixels.masks.red, pixels.masks.green, pixels.masks.blue);
  return text;
}

std::string NoRoomFor(QSize size) {
  return "no memory for a picture of " + std::to_string(size.width()) + " x " +
         std::to_string(size.height());
}

}  // namespace

CCaptureWindow::CCaptureWindow(PlatformDevices devices, const Clock& clock, bool showFrame,
                               std::optional<QPoint> framePosition)
    : device_(std::move(devices.screen)),
      clipboardSource_(std::move(devices.clipboard)),
      frameDesktop_(std::move(devices.frameDesktop)),
      frame_(std::make_unique<CaptureFrame>(frameDesktop_.get())),
      clipboard_(*clipboardSource_, clock) {
  if (device_->ShowsShapesOpaque()) frame_->MakeHoleTransparent();
  if (framePosition) frame_->move(*framePosition);
  if (showFrame) frame_->ShowFrame();
}

CCaptureWindow::~CCaptureWindow() = default;

int CCaptureWindow::Failed(std::string why) {
  failure_ = std::move(why);
  return 0;
}

int CCaptureWindow::CaptureToImage(CapturedImage& image, CaptureTarget target, int drawCursor,
                                   std::string_view overlayText) {
  switch (target) {
    case CaptureTarget::Frame: {
      if (frame_->CaptureWidth() <= 0 || frame_->CaptureHeight() <= 0)
        return Failed("the frame is lower than its status band");
      return CaptureScreen(
          image,
          QRect(frame_->HoleOrigin(), QSize(frame_->CaptureWidth(), frame_->CaptureHeight())),
          drawCursor, overlayText);
    }
    case CaptureTarget::Desktop:
      return CaptureDesktop(image, drawCursor, overlayText);
    case CaptureTarget::Foreground: {
      std::optional<QRect> window = device_->ActiveWindowRect();
      return window ? CaptureScreen(image, *window, drawCursor, overlayText)
                    : Failed("no window is active");
    }
    case CaptureTarget::Clipboard: {
      // The clipboard's own picture at its own size and depth; no cursor belongs in it.
      QImage picture = clipboard_.Take();
      if (picture.isNull()) return Failed(clipboard_.TakeFailure());
      if (!overlayText.empty()) {
        if (picture.depth() < 16) picture = picture.convertToFormat(QImage::Format_RGB32);
        StampText(picture.bits(), picture.width(), picture.height(),
                  static_cast<int>(picture.bytesPerLine()), picture.format(), overlayText);
      }
      return ExtractDib(picture, image) != 0 ? 1 : Failed(NoRoomFor(picture.size()));
    }
    default:
      return Failed("no such source: " + std::to_string(static_cast<int>(target)));
  }
}

int CCaptureWindow::CaptureScreen(CapturedImage& image, const QRect& rect, int drawCursor,
                                  std::string_view overlayText) {
  // A palette screen, or none to read: no picture.
  ScreenPixels pixels;
  const bool embedded = device_->EmbedsCursor(drawCursor != 0);
  if (device_->Depth() < 15) return Failed(PaletteScreen(device_->Depth(), *device_));
  if (!device_->Grab(rect, pixels)) return Failed(device_->GrabFailure());
  return FinishScreen(image, pixels, rect, embedded ? 0 : drawCursor, overlayText);
}

int CCaptureWindow::CaptureDesktop(CapturedImage& image, int drawCursor,
                                   std::string_view overlayText) {
  ScreenPixels pixels;
  QRect rect;
  const bool embedded = device_->EmbedsCursor(drawCursor != 0);
  if (device_->Depth() < 15) return Failed(PaletteScreen(device_->Depth(), *device_));
  if (!device_->GrabDesktop(rect, pixels)) return Failed(device_->GrabFailure());
  return FinishScreen(image, pixels, rect, embedded ? 0 : drawCursor, overlayText);
}

int CCaptureWindow::FinishScreen(CapturedImage& image, ScreenPixels& pixels, const QRect& rect,
                                 int drawCursor, std::string_view overlayText) {
  const std::optional<QImage::Format> format = WrappingFormat(pixels);
  // A layout that no conversion of ours reads right.
  if (!format) return Failed(UnreadLayout(pixels));
  if (drawCursor != 0)
    DrawCursorOverlay(pixels, rect.left(), rect.top(), rect.left() + rect.width(),
                      rect.top() + rect.height());
  StampText(pixels.rows, pixels.width, pixels.height, pixels.bytesPerLine, *format, overlayText);
  return ExtractDib(pixels, image) != 0 ? 1 : Failed(NoRoomFor(QSize(pixels.width, pixels.height)));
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
      if (pixels.bitsPerPixel == 32) {
        const std::optional<Channels> channels = Channels::Of(pixels.masks);
        if (!channels) return;
        uint8_t* p = row + static_cast<size_t>(x0 + x) * 4;
        uint32_t word;
        std::memcpy(&word, p, 4);
        int r = channels->red.Top8(word), g = channels->green.Top8(word),
            b = channels->blue.Top8(word);
        Blend(argb, r, g, b);
        word = (word & ~(pixels.masks.red | pixels.masks.green | pixels.masks.blue)) |
               channels->red.Widen(r) | channels->green.Widen(g) | channels->blue.Widen(b);
        std::memcpy(p, &word, 4);
      } else if (pixels.bitsPerPixel == 24) {
        uint8_t* p = row + static_cast<size_t>(x0 + x) * 3;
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
  return ExtractRows(pixels, pixels.rows, image);
}

int CCaptureWindow::ExtractRows(const ScreenPixels& pixels, const uint8_t* const rows,
                                CapturedImage& image) {
  // Each layout by its masks; one that is none of these gives no picture, never wrong colours.
  enum class Layout { Bgrx, Masked32, Bgr, Rgb565, Rgb555 };
  Layout layout;
  std::optional<Channels> channels;
  if (pixels.bitsPerPixel == 32 && pixels.masks == kMasks888) {
    layout = Layout::Bgrx;
  } else if (pixels.bitsPerPixel == 32 && (channels = Channels::Of(pixels.masks))) {
    layout = Layout::Masked32;
  } else if (pixels.bitsPerPixel == 24 && pixels.masks == kMasks888) {
    layout = Layout::Bgr;
  } else if (pixels.bitsPerPixel == 16 && pixels.masks == kMasks565) {
    layout = Layout::Rgb565;
  } else if (pixels.bitsPerPixel == 16 && pixels.masks == kMasks555) {
    layout = Layout::Rgb555;
  } else {
    return 0;
  }
  const uint16_t bitCount = pixels.bitsPerPixel == 24 ? 24 : pixels.bitsPerPixel == 16 ? 16 : 32;
  // Every pixel byte of every row is written below; Prepare clears only what they leave.
  if (rows == nullptr || image.PrepareToOverwrite(pixels.width, pixels.height, bitCount) == 0)
    return 0;

  // Locals, not the record's fields: the stores below go through byte pointers that could alias
  // the record, which would have every field read again for every pixel.
  const int width = pixels.width, height = pixels.height;
  const size_t stride = static_cast<size_t>(DibStride(width, bitCount));
  const size_t sourceStride = static_cast<size_t>(pixels.bytesPerLine);
  uint8_t* const out = image.pixels();
  for (int r = 0; r < height; ++r) {
    // Bottom-up: the first row of the image is the bottom row of the picture.
    const uint8_t* src = rows + static_cast<size_t>(height - 1 - r) * sourceStride;
    uint8_t* dst = out + r * stride;
    switch (layout) {
      case Layout::Bgr:
        std::memcpy(dst, src, static_cast<size_t>(width) * 3);
        break;
      case Layout::Bgrx:
        for (int x = 0; x < width; ++x) {
          uint32_t word;
          std::memcpy(&word, src + 4 * x, 4);
          word &= 0x00ffffffu;  // the fourth byte carries no colour
          std::memcpy(dst + 4 * x, &word, 4);
        }
        break;
      case Layout::Masked32:
        for (int x = 0; x < width; ++x) {
          uint32_t word;
          std::memcpy(&word, src + 4 * x, 4);
          // The top 8 bits of each channel: a 10-bit screen's colour as 8 bits.
          word = static_cast<uint32_t>(channels->red.Top8(word) << 16 |
                                       channels->green.Top8(word) << 8 | channels->blue.Top8(word));
          std::memcpy(dst + 4 * x, &word, 4);
        }
        break;
      case Layout::Rgb565:
      case Layout::Rgb555:
        for (int x = 0; x < width; ++x) {
          uint16_t word;
          std::memcpy(&word, src + 2 * x, 2);
          // 5-6-5 keeps the top five bits of green.
          word = layout == Layout::Rgb565
                     ? static_cast<uint16_t>(((word >> 1) & 0x7fe0) | (word & 0x1f))
                     : static_cast<uint16_t>(word & 0x7fff);
          std::memcpy(dst + 2 * x, &word, 2);
        }
        break;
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
      pixels.masks = kMasks565;
      break;
    case QImage::Format_RGB555:
      picture = source;
      pixels.depth = 15;
      pixels.bitsPerPixel = 16;
      pixels.masks = kMasks555;
      break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      picture = source.convertToFormat(QImage::Format_BGR888);
      pixels.depth = 24;
      pixels.bitsPerPixel = 24;
      pixels.masks = kMasks888;
      break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      picture = source;
      pixels.depth = 32;
      pixels.bitsPerPixel = 32;
      pixels.masks = kMasks888;
      break;
    default:
      picture = source.convertToFormat(QImage::Format_RGB32);
      pixels.depth = 32;
      pixels.bitsPerPixel = 32;
      pixels.masks = kMasks888;
      break;
  }
  if (picture.isNull()) return 0;
  pixels.width = picture.width();
  pixels.height = picture.height();
  pixels.bytesPerLine = static_cast<int>(picture.bytesPerLine());
  return ExtractRows(pixels, picture.constBits(), image);
}
