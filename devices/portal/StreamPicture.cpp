#include "devices/portal/StreamPicture.h"

#include <algorithm>
#include <cstring>

namespace {

// Where each of red, green and blue lies in the four bytes of a pixel.
struct BytePlaces {
  int red, green, blue;
};

constexpr BytePlaces Places(StreamLayout layout) {
  switch (layout) {
    case StreamLayout::BGRx:
    case StreamLayout::BGRA:
      return {2, 1, 0};
    case StreamLayout::RGBx:
    case StreamLayout::RGBA:
      return {0, 1, 2};
    case StreamLayout::xRGB:
    case StreamLayout::ARGB:
      return {1, 2, 3};
    case StreamLayout::xBGR:
    case StreamLayout::ABGR:
      return {3, 2, 1};
  }
  return {2, 1, 0};
}

}  // namespace

void CopyStreamRect(const StreamFrame& frame, PixelRect from, uint8_t* picture, int pictureWidth,
                    int pictureHeight, int pictureBytesPerLine, PixelRect to) {
  if (frame.rows == nullptr || from.width <= 0 || from.height <= 0 || to.width <= 0 ||
      to.height <= 0)
    return;
  const BytePlaces places = Places(frame.layout);
  const bool sameOrder = places.red == 2 && places.green == 1 && places.blue == 0;
  const bool sameSize = from.width == to.width && from.height == to.height;
  // Each destination pixel is read from the source pixel under its centre.
  const auto sourceX = [&](int x) {
    return from.x + static_cast<int>((2LL * x + 1) * from.width / (2LL * to.width));
  };
  const auto sourceY = [&](int y) {
    return from.y + static_cast<int>((2LL * y + 1) * from.height / (2LL * to.height));
  };
  const int x0 = std::max(0, -to.x), x1 = std::min(to.width, pictureWidth - to.x);
  for (int y = std::max(0, -to.y); y < to.height && to.y + y < pictureHeight; ++y) {
    const int sy = sameSize ? from.y + y : sourceY(y);
    if (sy < 0 || sy >= frame.height) continue;
    const uint8_t* source = frame.rows + static_cast<size_t>(sy) * frame.bytesPerLine;
    uint8_t* target = picture + static_cast<size_t>(to.y + y) * pictureBytesPerLine;
    int x = x0;
    if (sameSize && sameOrder) {
      // The common case, a plain copy of the part that lies on the frame.
      const int first = std::max(x0, -from.x), last = std::min(x1, frame.width - from.x);
      if (first < last)
        std::memcpy(target + static_cast<size_t>(to.x + first) * 4,
                    source + static_cast<size_t>(from.x + first) * 4,
                    static_cast<size_t>(last - first) * 4);
      continue;
    }
    for (; x < x1; ++x) {
      const int sx = sameSize ? from.x + x : sourceX(x);
      if (sx < 0 || sx >= frame.width) continue;
      const uint8_t* in = source + static_cast<size_t>(sx) * 4;
      uint8_t* out = target + static_cast<size_t>(to.x + x) * 4;
      out[0] = in[places.blue];
      out[1] = in[places.green];
      out[2] = in[places.red];
    }
  }
}
