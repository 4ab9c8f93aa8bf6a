#include "devices/portal/StreamPicture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A recognisable colour for each source pixel.
Rgb ColourAt(int x, int y) {
  return {static_cast<uint8_t>(10 + x), static_cast<uint8_t>(100 + y),
          static_cast<uint8_t>(200 + x + y)};
}

// A frame laid out as the layout's name spells its bytes: "xRGB" is a pad byte, then red, ...
std::vector<uint8_t> FrameBytes(const std::string& name, int width, int height, int bytesPerLine) {
  std::vector<uint8_t> bytes(static_cast<size_t>(bytesPerLine) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = ColourAt(x, y);
      for (int i = 0; i < 4; ++i) {
        uint8_t& byte = bytes[static_cast<size_t>(y) * bytesPerLine + x * 4 + i];
        switch (name[i]) {
          case 'R':
            byte = c.r;
            break;
          case 'G':
            byte = c.g;
            break;
          case 'B':
            byte = c.b;
            break;
          default:
            byte = 0x55;  // alpha or padding: no colour
        }
      }
    }
  return bytes;
}

// A picture's pixel as a reader of blue-green-red-pad words sees it.
Rgb PictureAt(const std::vector<uint8_t>& picture, int width, int x, int y) {
  const uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
  return {p[2], p[1], p[0]};
}

struct LayoutCase {
  StreamLayout layout;
  const char* name;
};

TEST(StreamPicture, EveryLayoutGivesTheSameColours) {
  const LayoutCase cases[] = {
      {StreamLayout::BGRx, "BGRx"}, {StreamLayout::BGRA, "BGRA"}, {StreamLayout::RGBx, "RGBx"},
      {StreamLayout::RGBA, "RGBA"}, {StreamLayout::xRGB, "xRGB"}, {StreamLayout::ARGB, "ARGB"},
      {StreamLayout::xBGR, "xBGR"}, {StreamLayout::ABGR, "ABGR"},
  };
  constexpr int kWidth = 7, kHeight = 5, kLine = kWidth * 4 + 12;  // rows padded
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = FrameBytes(c.name, kWidth, kHeight, kLine);
    const StreamFrame frame{bytes.data(), kWidth, kHeight, kLine, c.layout};
    // The part (2, 1) 4 x 3 of the frame, into a 6 x 4 picture at (1, 1).
    std::vector<uint8_t> picture(6 * 4 * 4, 0);
    CopyStreamRect(frame, {2, 1, 4, 3}, picture.data(), 6, 4, 6 * 4, {1, 1, 4, 3});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
        const Rgb expected = inside ? ColourAt(x + 1, y) : Rgb{0, 0, 0};
        EXPECT_EQ(PictureAt(picture, 6, x, y), expected) << x << "," << y;
      }
  }
}

struct PartCase {
  const char* what;
  PixelRect from, to;
  // For each picture pixel of a 4 x 4 picture, the source pixel it shows, or none (-1).
  std::array<std::array<int, 2>, 16> sources;
};

TEST(StreamPicture, PartsOffTheFrameOrThePictureStayUntouched) {
  constexpr int kWidth = 4, kHeight = 4;
  const std::vector<uint8_t> bytes = FrameBytes("BGRx", kWidth, kHeight, kWidth * 4);
  const StreamFrame frame{bytes.data(), kWidth, kHeight, kWidth * 4, StreamLayout::BGRx};
  constexpr std::array<int, 2> none{-1, -1};
  // Each table is the 4 x 4 picture, row by row.
  // clang-format off
  const PartCase cases[] = {
      // Half the part lies left of the frame: the picture's left half stays black.
      {"left of the frame", {-2, 0, 4, 4}, {0, 0, 4, 4},
       {{none, none, {0, 0}, {1, 0},
         none, none, {0, 1}, {1, 1},
         none, none, {0, 2}, {1, 2},
         none, none, {0, 3}, {1, 3}}}},
      // The part is placed partly below the picture: only its top row lands.
      {"below the picture", {0, 0, 2, 2}, {2, 3, 2, 2},
       {{none, none, none, none,
         none, none, none, none,
         none, none, none, none,
         none, none, {0, 0}, {1, 0}}}},
      // Twice as fine: each source pixel fills 2 x 2.
      {"scaled up", {1, 1, 2, 2}, {0, 0, 4, 4},
       {{{1, 1}, {1, 1}, {2, 1}, {2, 1},
         {1, 1}, {1, 1}, {2, 1}, {2, 1},
         {1, 2}, {1, 2}, {2, 2}, {2, 2},
         {1, 2}, {1, 2}, {2, 2}, {2, 2}}}},
      // Half as fine: every other source pixel, the one under each target pixel's centre.
      {"scaled down", {0, 0, 4, 4}, {0, 0, 2, 2},
       {{{1, 1}, {3, 1}, none, none,
         {1, 3}, {3, 3}, none, none,
         none,   none,   none, none,
         none,   none,   none, none}}},
  };
  // clang-format on
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> picture(4 * 4 * 4, 0);
    CopyStreamRect(frame, c.from, picture.data(), 4, 4, 16, c.to);
    for (int i = 0; i < 16; ++i) {
      const auto [sx, sy] = c.sources[i];
      const Rgb expected = sx < 0 ? Rgb{0, 0, 0} : ColourAt(sx, sy);
      EXPECT_EQ(PictureAt(picture, 4, i % 4, i / 4), expected) << "pixel " << i;
    }
  }
}

}  // namespace
