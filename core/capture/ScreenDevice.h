#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/PixelGeometry.h"
#include "core/capture/TargetSet.h"

// Where a pixel's word keeps its red, green and blue bits: the screen visual's masks.
struct ChannelMasks {
  uint32_t red = 0, green = 0, blue = 0;
  bool operator==(const ChannelMasks&) const = default;
};
inline constexpr ChannelMasks kMasks888{0xff0000, 0x00ff00, 0x0000ff};
inline constexpr ChannelMasks kMasks565{0xf800, 0x07e0, 0x001f};
inline constexpr ChannelMasks kMasks555{0x7c00, 0x03e0, 0x001f};
// Ten bits a channel, red high or blue high.
inline constexpr ChannelMasks kMasksRgb30{0x3ff00000, 0x000ffc00, 0x000003ff};
inline constexpr ChannelMasks kMasksBgr30{0x000003ff, 0x000ffc00, 0x3ff00000};

// A rectangle of screen pixels as the screen holds them: rows top-down, at the screen's depth.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  int depth = 0;         // 15, 16, 24, 30 or 32
  int bitsPerPixel = 0;  // 16 for depths 15 and 16, 32 for 24, 30 and 32
  int bytesPerLine = 0;
  // Owned by the device until its next grab, and only read: they may be the window system's or
  // the media server's own memory.
  const uint8_t* rows = nullptr;
  ChannelMasks masks;
};

// Pixels laid out as a grab's that may be drawn on: rows of a copy of their own.
struct DrawablePixels {
  int width = 0;
  int height = 0;
  int depth = 0;
  int bitsPerPixel = 0;
  int bytesPerLine = 0;
  uint8_t* rows = nullptr;
  ChannelMasks masks;

  ScreenPixels Read() const {
    return {width, height, depth, bitsPerPixel, bytesPerLine, rows, masks};
  }
};

// The arrow cursor's picture: premultiplied ARGB words, rows top-down, and its hot spot.
struct CursorPicture {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint32_t> argb;
};

// What capturing needs of the screen. Coordinates are device pixels of the whole virtual screen.
class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // The targets whose pictures this screen can give; the clipboard is none of them.
  virtual TargetSet SupportedTargets() const = 0;
  // Bits per pixel of the screen's colour, 8 or less for a palette screen.
  virtual int Depth() const = 0;
  // The whole desktop: every monitor.
  virtual PixelRect DesktopRect() const = 0;
  // The active window with its window manager frame, or nothing when no window is active.
  virtual std::optional<PixelRect> ActiveWindowRect() = 0;
  // Copies what the screen shows in rect; parts of rect off the screen come out black. False
  // when the screen could not be read.
  virtual bool Grab(const PixelRect& rect, ScreenPixels& pixels) = 0;
  // Copies the whole desktop as it is at the moment of the grab; rect receives its rectangle.
  virtual bool GrabDesktop(PixelRect& rect, ScreenPixels& pixels) {
    rect = DesktopRect();
    return Grab(rect, pixels);
  }
  // One band of a grab in bands: its first row within the rectangle, and its pixels, which stay
  // as they are until the device's next grab.
  using BandTaker = std::function<void(int first, const ScreenPixels& band)>;
  // Copies what the screen shows in rect as Grab does, in bands of bandRows rows from the top
  // (the last one the rows left), each handed to take as soon as it has been read: a caller that
  // compresses one band while the next is on its way has both done in about the time of one.
  // False, some bands taken or none, when the screen could not be read.
  virtual bool GrabInBands(const PixelRect& rect, int bandRows, const BandTaker& take) {
    ScreenPixels pixels;
    if (bandRows <= 0 || !Grab(rect, pixels)) return false;
    for (int first = 0; first < pixels.height; first += bandRows) {
      ScreenPixels band = pixels;
      band.height = std::min(bandRows, pixels.height - first);
      band.rows = pixels.rows + static_cast<ptrdiff_t>(first) * pixels.bytesPerLine;
      take(first, band);
    }
    return true;
  }
  // True only when the device knows for certain that nothing within rect has changed on the
  // screen since its last grab, which was a grab of rect, and it still holds that grab's pixels
  // as they were given: a capture of the same rectangle may then reuse the last picture. False
  // wherever it cannot tell (no change reports from the window system, a compositor that sends
  // none, a stream that has ended).
  virtual bool UnchangedSinceLastGrab(const PixelRect& /*rect*/) { return false; }
  // Why the last grab failed, in a few words for the program's log: the window system's error,
  // the desktop's answer.
  virtual std::string GrabFailure() const = 0;
  virtual PixelPoint PointerPosition() = 0;
  // The standard arrow at the desktop's default cursor size, whatever shape the pointer shows.
  virtual const CursorPicture& Arrow() = 0;
  // Says whether the pointer is to show in the grabs that follow. True when the device then
  // draws it into its pixels itself, so that no arrow is to be drawn over them.
  virtual bool EmbedsCursor(bool /*shown*/) { return false; }
  // The window system shows the parts cut out of a shaped window's shape as opaque: a hole shows
  // through only where the window's own pixels are transparent.
  virtual bool ShowsShapesOpaque() const { return false; }
};
