#pragma once

#include <cstdint>

#include "core/base/PixelGeometry.h"

// The pixel layouts a screen stream may deliver in shared memory, named by their bytes in memory.
enum class StreamLayout { BGRx, BGRA, RGBx, RGBA, xRGB, ARGB, xBGR, ABGR };

// One frame of a stream as it lies in memory: rows top-down, four bytes a pixel.
struct StreamFrame {
  const uint8_t* rows = nullptr;
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  StreamLayout layout = StreamLayout::BGRx;
};

// Copies the part `from` of a frame into the part `to` of a picture whose rows are BGRx words
// (blue in the lowest byte), scaling by the nearest pixel where the two sizes differ. Both parts
// are clipped to what the frame and the picture hold. The fourth byte of a pixel is no colour.
void CopyStreamRect(const StreamFrame& frame, PixelRect from, uint8_t* picture, int pictureWidth,
                    int pictureHeight, int pictureBytesPerLine, PixelRect to);
