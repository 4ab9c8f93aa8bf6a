#include "core/capture/CaptureEngine.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/capture/ClipboardPixelSource.h"
#include "core/capture/DirectShot.h"
#include "core/capture/FrameHole.h"
#include "core/capture/TextStamper.h"
#include "core/image/CapturedImage.h"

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

std::string NoRoomFor(int width, int height) {
  return "no memory for a picture of " + std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

CaptureEngine::CaptureEngine(ScreenDevice& screen, const FrameHole& frame,
                             ClipboardPixelSource& clipboard, TextStamper& stamper)
    : screen_(screen), frame_(frame), clipboard_(clipboard), stamper_(stamper) {}

TargetSet CaptureEngine::SupportedTargets() const {
  return screen_.SupportedTargets().With(CaptureTarget::Clipboard);
}

int CaptureEngine::Failed(std::string why) {
  failure_ = std::move(why);
  last_.reset();
  return 0;
}

int CaptureEngine::CaptureToImage(CapturedImage& image, CaptureTarget target, int drawCursor,
                                  std::string_view overlayText) {
  reused_ = false;
  switch (target) {
    case CaptureTarget::Frame: {
      const std::optional<PixelRect> hole = frame_.HoleRect();
      if (!hole) return Failed("the frame is lower than its status band");
      return CaptureScreen(image, *hole, drawCursor, overlayText);
    }
    case CaptureTarget::Desktop:
      return CaptureDesktop(image, drawCursor, overlayText);
    case CaptureTarget::Foreground: {
      std::optional<PixelRect> window = screen_.ActiveWindowRect();
      return window ? CaptureScreen(image, *window, drawCursor, overlayText)
                    : Failed("no window is active");
    }
    case CaptureTarget::Clipboard:
      return CaptureClipboard(image, overlayText);
    default:
      return Failed("no such source: " + std::to_string(static_cast<int>(target)));
  }
}

int CaptureEngine::CaptureRegion(CapturedImage& image, const PixelRect& rect, int drawCursor) {
  reused_ = false;
  const PixelRect desktop = screen_.DesktopRect();
  const bool onDesktop = rect.x < desktop.Right() && desktop.x < rect.Right() &&
                         rect.y < desktop.Bottom() && desktop.y < rect.Bottom();
  if (rect.Empty() || !onDesktop) return Failed("the region lies off the desktop");
  return CaptureScreen(image, rect, drawCursor, "");
}

int CaptureEngine::CaptureClipboard(CapturedImage& image, std::string_view overlayText) {
  // The clipboard's own picture at its own size and depth; no cursor belongs in it.
  ScreenPixels pixels;
  last_.reset();
  if (!clipboard_.Take(pixels)) return Failed(clipboard_.TakeFailure());
  const RowSpan textRows = TextRows(pixels, overlayText);
  patched_.Copy(pixels, textRows, {});
  Stamp(textRows, overlayText);
  return ExtractDib(pixels, image, patched_.Patches()) != 0
             ? 1
             : Failed(NoRoomFor(pixels.width, pixels.height));
}

int CaptureEngine::CaptureScreen(CapturedImage& image, const PixelRect& rect, int drawCursor,
                                 std::string_view overlayText) {
  // A palette screen, or none to read: no picture.
  ScreenPixels pixels;
  const bool embedded = screen_.EmbedsCursor(drawCursor != 0);
  if (screen_.Depth() < 15) return Failed(PaletteScreen(screen_.Depth(), screen_));
  if (Reuses(image, rect, drawCursor, overlayText)) return 1;
  if (!screen_.Grab(rect, pixels)) return Failed(screen_.GrabFailure());
  return Taken(FinishScreen(image, pixels, rect, embedded ? 0 : drawCursor, overlayText), image,
               rect, drawCursor, overlayText);
}

int CaptureEngine::CaptureDesktop(CapturedImage& image, int drawCursor,
                                  std::string_view overlayText) {
  ScreenPixels pixels;
  PixelRect rect;
  const bool embedded = screen_.EmbedsCursor(drawCursor != 0);
  if (screen_.Depth() < 15) return Failed(PaletteScreen(screen_.Depth(), screen_));
  // The desktop's size is asked for only where the last picture might do.
  if (last_ && Reuses(image, screen_.DesktopRect(), drawCursor, overlayText)) return 1;
  if (!screen_.GrabDesktop(rect, pixels)) return Failed(screen_.GrabFailure());
  return Taken(FinishScreen(image, pixels, rect, embedded ? 0 : drawCursor, overlayText), image,
               rect, drawCursor, overlayText);
}

bool CaptureEngine::Reuses(const CapturedImage& image, const PixelRect& rect, int drawCursor,
                           std::string_view overlayText) {
  // The arrow is the standard one whatever the pointer's shape: its place alone changes it.
  reused_ = last_ && last_->image == &image && last_->pixels == image.Rows().top &&
            last_->rect == rect && last_->drawCursor == drawCursor &&
            last_->overlayText == overlayText &&
            (!last_->arrowAt || screen_.PointerPosition() == *last_->arrowAt) &&
            screen_.UnchangedSinceLastGrab(rect);
  if (!reused_) last_.reset();
  return reused_;
}

int CaptureEngine::Taken(int captured, const CapturedImage& image, const PixelRect& rect,
                         int drawCursor, std::string_view overlayText) {
  std::optional<PixelPoint> arrowAt = std::exchange(arrowAt_, std::nullopt);
  if (captured == 1)
    last_ =
        ScreenShot{&image, image.Rows().top, rect, drawCursor, arrowAt, std::string(overlayText)};
  return captured;
}

bool CaptureEngine::StampsLayout(const ScreenPixels& pixels) {
  const ChannelMasks& m = pixels.masks;
  switch (pixels.bitsPerPixel) {
    case 32:
      return m == kMasks888 || m == kMasksRgb30 || m == kMasksBgr30;
    case 24:
      return m == kMasks888;
    case 16:
      return m == kMasks555 || m == kMasks565;
    default:
      return false;
  }
}

int CaptureEngine::FinishScreen(CapturedImage& image, const ScreenPixels& pixels,
                                const PixelRect& rect, int drawCursor,
                                std::string_view overlayText) {
  // A layout that no conversion of ours reads right.
  if (!StampsLayout(pixels)) return Failed(UnreadLayout(pixels));
  // The pointer is read once: the rows copied are the rows drawn on.
  const CursorPicture* arrow = drawCursor != 0 ? &screen_.Arrow() : nullptr;
  const PixelPoint pointer = arrow != nullptr ? screen_.PointerPosition() : PixelPoint{};
  if (arrow != nullptr) arrowAt_ = pointer;
  const RowSpan arrowRows =
      arrow != nullptr ? ArrowRows(*arrow, pointer, rect.x, rect.y, rect.Right(), rect.Bottom())
                       : RowSpan{};
  const RowSpan textRows = TextRows(pixels, overlayText);
  patched_.Copy(pixels, arrowRows, textRows);
  if (arrow != nullptr) {
    int first = 0;
    DrawablePixels rows = patched_.Drawable(arrowRows, first);
    DrawArrow(rows, *arrow, pointer, rect.x, rect.y, rect.Right(), rect.Bottom(), first);
  }
  // The text lies over the arrow where both meet.
  Stamp(textRows, overlayText);
  return Picture(image, pixels);
}

int CaptureEngine::Picture(CapturedImage& image, const ScreenPixels& pixels) {
  const std::array<PixelRows::Patch, PixelRows::kMaxPatches> patches = patched_.Patches();
  if (std::optional<PixelRows> rows = DirectShot::RowsOf(pixels)) {
    rows->patches = patches;
    if (image.HoldInPlace(*rows) != 0) return 1;
  }
  return ExtractDib(pixels, image, patches) != 0 ? 1
                                                 : Failed(NoRoomFor(pixels.width, pixels.height));
}

RowSpan CaptureEngine::TextRows(const ScreenPixels& pixels, std::string_view text) const {
  if (text.empty() || pixels.rows == nullptr) return {};
  return {0, stamper_.Rows(text)};
}

void CaptureEngine::Stamp(RowSpan rows, std::string_view text) {
  int first = 0;
  DrawablePixels top = patched_.Drawable(rows, first);
  // The text's rows start at the picture's top, and so does any run that holds them.
  if (top.rows != nullptr && first == 0) stamper_.Stamp(top, text);
}

RowSpan CaptureEngine::ArrowRows(const CursorPicture& arrow, PixelPoint pointer, int left, int top,
                                 int right, int bottom) {
  const int px = pointer.x, py = pointer.y;
  // The hot spot is added on the left and top and subtracted on the right and bottom, so an
  // arrow that would reach into the area from just outside its top-left is still left out.
  if (px + arrow.hotX < left || px - arrow.hotX > right || py + arrow.hotY < top ||
      py - arrow.hotY > bottom)
    return {};
  return {py - arrow.hotY - top, arrow.height};
}

void CaptureEngine::DrawArrow(DrawablePixels& pixels, const CursorPicture& arrow,
                              PixelPoint pointer, int left, int top, int right, int bottom,
                              int firstRow) {
  if (ArrowRows(arrow, pointer, left, top, right, bottom).Empty()) return;
  const int px = pointer.x, py = pointer.y;
  const int x0 = px - arrow.hotX - left;
  // Within the rows that pixels hold.
  const int y0 = py - arrow.hotY - top - firstRow;
  for (int y = std::max(0, -y0); y < arrow.height && y0 + y < pixels.height; ++y) {
    uint8_t* row = pixels.rows + static_cast<ptrdiff_t>(y0 + y) * pixels.bytesPerLine;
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

int CaptureEngine::ExtractDib(const ScreenPixels& pixels, CapturedImage& image,
                              const std::array<PixelRows::Patch, PixelRows::kMaxPatches>& patches) {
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
  // Only the rows' places are read from it, not its layout.
  const PixelRows rows{pixels.width, pixels.height,       PixelRows::Layout::Bgr24,
                       pixels.rows,  pixels.bytesPerLine, patches};
  // Every pixel byte of every row is written below; Prepare clears only what they leave.
  if (rows.top == nullptr || image.PrepareToOverwrite(pixels.width, pixels.height, bitCount) == 0)
    return 0;

  // Locals, not the record's fields: the stores below go through byte pointers that could alias
  // the record, which would have every field read again for every pixel.
  const int width = pixels.width, height = pixels.height;
  const size_t stride = static_cast<size_t>(DibStride(width, bitCount));
  uint8_t* const out = image.pixels();
  for (int r = 0; r < height; ++r) {
    // Bottom-up: the first row of the image is the bottom row of the picture.
    const uint8_t* src = rows.Row(height - 1 - r);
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
