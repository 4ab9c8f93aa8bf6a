#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/PixelGeometry.h"

class CapturedImage;

// Where a capture comes from, numbered as the settings store it.
enum class CaptureTarget : int32_t { Frame = 0, Desktop = 1, Foreground = 2, Clipboard = 3 };

// The target a stored number names; a number that names none stays one that no capture takes.
constexpr CaptureTarget TargetOf(int32_t stored) {
  return static_cast<CaptureTarget>(stored);
}

// What the capture controller needs of the capture engine.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Refills image from target; 1 when it was refilled, 0 when it was left as it was.
  virtual int CaptureToImage(CapturedImage& image, CaptureTarget target, int drawCursor,
                             std::string_view overlayText) = 0;
  // Refills image from rect of the desktop, in device pixels; 1 when it was refilled, 0 when it was
  // left as it was (rect is empty or lies off the desktop, the screen could not be read).
  virtual int CaptureRegion(CapturedImage& image, const PixelRect& rect, int drawCursor) = 0;
  // Why the last capture left the image as it was, in a few words for the program's log.
  virtual std::string CaptureFailure() const = 0;
  // Whether the last capture that gave 1 found the image already holding its picture: the one
  // before it was taken the same way, and the screen has not changed since.
  virtual bool ReusedLastPicture() const { return false; }
};
