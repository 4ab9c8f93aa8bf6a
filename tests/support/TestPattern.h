#pragma once

#include <cstdint>

// The stand-in producer's picture: each channel of a pixel differs from the other two and from
// its neighbours', so that a swapped channel, a lost row padding or a shifted pixel shows. The
// width is odd, so that no row is a power of two by chance.
struct TestPattern {
  static constexpr int kWidth = 61;
  static constexpr int kHeight = 37;
  uint8_t red, green, blue;

  static TestPattern At(int x, int y) {
    return {static_cast<uint8_t>(x * 4 + y), static_cast<uint8_t>(y * 6 + 1),
            static_cast<uint8_t>(255 - x * 3 - y * 2)};
  }
};
