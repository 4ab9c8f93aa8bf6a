#pragma once

#include <cstdint>

struct BitmapInfoHeader;

// The preview of the main tab as the capture controller sees it.
class PreviewDisplay {
 public:
  virtual ~PreviewDisplay() = default;
  // Black all over.
  virtual void ClearPreview() = 0;
  // The picture scaled to fit with its proportions kept; nothing for no pixels or an empty size.
  virtual void ShowPreviewImage(const uint8_t* pixels, const BitmapInfoHeader* header) = 0;
  // One large white number on black: the seconds a countdown has left.
  virtual void ShowCountdown(int seconds) = 0;
};
