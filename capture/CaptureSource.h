#pragma once

#include <string_view>

class CapturedImage;

// What the capture controller needs of the capture engine.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Refills image from target; 1 when it was refilled, 0 when it was left as it was.
  virtual int CaptureToImage(CapturedImage& image, int target, int drawCursor,
                             std::string_view overlayText) = 0;
};
