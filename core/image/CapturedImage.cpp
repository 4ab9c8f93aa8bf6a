#include "core/image/CapturedImage.h"

#include <cstring>
#include <limits>

int CapturedImage::Prepare(int32_t width, int32_t height, uint16_t bitCount) {
  return Prepare(width, height, bitCount, Clear::Everything);
}

int CapturedImage::PrepareToOverwrite(int32_t width, int32_t height, uint16_t bitCount) {
  return Prepare(width, height, bitCount, Clear::AllButPixels);
}

int CapturedImage::Prepare(int32_t width, int32_t height, uint16_t bitCount, Clear clear) {
  if (width <= 0 || height <= 0 || (bitCount != 16 && bitCount != 24 && bitCount != 32)) return 0;
  int64_t size = DibStride(width, bitCount) * height;
  if (size > std::numeric_limits<uint32_t>::max()) return 0;

  bool zeroed = false;
  if (!pixels_ || capacity_ < size) {
    // A fresh block rather than realloc: nothing of the old picture needs copying, and calloc's
    // pages come zeroed already. The old block stays until the new one exists.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (block == nullptr) return 0;
    pixels_.reset(block);
    capacity_ = static_cast<uint32_t>(size);
    zeroed = true;
  }

  header_ = BitmapInfoHeader{};
  header_.biSize = sizeof(BitmapInfoHeader);
  header_.biWidth = width;
  header_.biHeight = height;
  header_.biPlanes = 1;
  header_.biBitCount = bitCount;
  header_.biCompression = kBiRgb;
  header_.biSizeImage = static_cast<uint32_t>(size);

  // Padding and the bytes beyond a smaller picture must read as 0.
  if (zeroed) return 1;
  if (clear == Clear::Everything) {
    std::memset(pixels_.get(), 0, capacity_);
    return 1;
  }
  const size_t stride = static_cast<size_t>(DibStride(width, bitCount));
  const size_t used = static_cast<size_t>(width) * (bitCount / 8);
  if (used < stride) {
    for (int32_t row = 0; row < height; ++row)
      std::memset(pixels_.get() + row * stride + used, 0, stride - used);
  }
  std::memset(pixels_.get() + size, 0, capacity_ - static_cast<size_t>(size));
  return 1;
}
