#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The 40-byte header of a device-independent bitmap. Its bytes go into BMP files as they are, so
// the layout is pinned below and the host must be little-endian like the file format.
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: rows are stored bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;  // 16 (5-5-5), 24 or 32
  uint32_t biCompression;
  uint32_t biSizeImage;  // stride * height
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

static_assert(std::endian::native == std::endian::little);
static_assert(std::is_standard_layout_v<BitmapInfoHeader>);
static_assert(std::is_trivially_copyable_v<BitmapInfoHeader>);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biSize) == 0);
static_assert(offsetof(BitmapInfoHeader, biWidth) == 4);
static_assert(offsetof(BitmapInfoHeader, biHeight) == 8);
static_assert(offsetof(BitmapInfoHeader, biPlanes) == 12);
static_assert(offsetof(BitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, biCompression) == 16);
static_assert(offsetof(BitmapInfoHeader, biSizeImage) == 20);
static_assert(offsetof(BitmapInfoHeader, biXPelsPerMeter) == 24);
static_assert(offsetof(BitmapInfoHeader, biYPelsPerMeter) == 28);
static_assert(offsetof(BitmapInfoHeader, biClrUsed) == 32);
static_assert(offsetof(BitmapInfoHeader, biClrImportant) == 36);

inline constexpr uint32_t kBiRgb = 0;

// Bytes per row: the row's bits raised to a whole number of 32-bit words. Computed in 64 bits so
// that no width can overflow it.
constexpr int64_t DibStride(int64_t width, int64_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}
