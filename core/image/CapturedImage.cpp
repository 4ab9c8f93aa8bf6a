/*
 * Keeps one picture, either in an owned block that is reused or as a reference to rows lying
 * elsewhere. Both ways get their header from HeaderFor, which also decides what is acceptable, and
 * members change only after the checks have passed. Rows hides the difference from readers: held
 * rows come first, so preparing the block has to drop them.
 */
#include "core/image/CapturedImage.h"

#include <cstring>
#include <limits>

int CapturedImage::Prepare(int32_t width, int32_t height, uint16_t bitCount) {
  return Prepare(width, height, bitCount, Clear::Everything);
}

int CapturedImage::PrepareToOverwrite(int32_t width, int32_t height, uint16_t bitCount) {
  return Prepare(width, height, bitCount, Clear::AllButPixels);
}

std::optional<BitmapInfoHeader> CapturedImage::HeaderFor(int32_t width, int32_t height,
                                                         uint16_t bitCount) {
  if (width <= 0 || height <= 0 || (bitCount != 16 && bitCount != 24 && bitCount != 32))
    return std::nullopt;
  // A 24-bit picture of 1366 x 768 has 4098 bytes of colour per row, a stride of 4100 and a size
  // of 3148800 bytes.
  const int64_t size = DibStride(width, bitCount) * height;
  if (size > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  BitmapInfoHeader header{};
  header.biSize = sizeof(BitmapInfoHeader);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biCompression = kBiRgb;
  header.biSizeImage = static_cast<uint32_t>(size);
  return header;
}

int CapturedImage::HoldInPlace(const PixelRows& rows) {
  if (rows.top == nullptr || rows.layout == PixelRows::Layout::Rgb555) return 0;
  const std::optional<BitmapInfoHeader> header =
      HeaderFor(rows.width, rows.height, rows.layout == PixelRows::Layout::Bgrx32 ? 32 : 24);
  if (!header) return 0;
  // Header and rows are replaced together, after the last check, so they describe the same
  // picture.
  header_ = *header;
  held_ = rows;
  return 1;
}

PixelRows CapturedImage::Rows() const {
  if (held_) return *held_;
  PixelRows rows;
  if (!pixels_ || header_.biWidth <= 0 || header_.biHeight <= 0) return rows;
  const int64_t stride = DibStride(header_.biWidth, header_.biBitCount);
  rows.width = header_.biWidth;
  rows.height = header_.biHeight;
  rows.layout = header_.biBitCount == 32   ? PixelRows::Layout::Bgrx32
                : header_.biBitCount == 24 ? PixelRows::Layout::Bgr24
                                           : PixelRows::Layout::Rgb555;
  // Bottom-up: the top row is the block's last.
  rows.top = pixels_.get() + (header_.biHeight - 1) * stride;
  // The negative stride walks back through the block: with 768 rows of 4100 bytes, the top row
  // starts at byte 3144700 and the next one at 3140600.
  rows.stride = -static_cast<ptrdiff_t>(stride);
  return rows;
}

int CapturedImage::Prepare(int32_t width, int32_t height, uint16_t bitCount, Clear clear) {
  const std::optional<BitmapInfoHeader> header = HeaderFor(width, height, bitCount);
  if (!header) return 0;
  const int64_t size = header->biSizeImage;

  bool zeroed = false;
  // A block that is large enough is kept, so pixel pointers taken earlier stay valid; a larger
  // picture replaces the block and leaves them dangling.
  if (!pixels_ || capacity_ < size) {
    // A fresh block rather than realloc: nothing of the old picture needs copying, and calloc's
    // pages come zeroed already. The old block stays until the new one exists.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (block == nullptr) return 0;
    pixels_.reset(block);
    capacity_ = static_cast<uint32_t>(size);
    zeroed = true;
  }

  header_ = *header;
  // Rows prefers held rows to the block, so leaving them set would show the previous picture.
  held_.reset();

  // Padding and the bytes beyond a smaller picture must read as 0.
  if (zeroed) return 1;
  if (clear == Clear::Everything) {
    std::memset(pixels_.get(), 0, capacity_);
    return 1;
  }
  const size_t stride = static_cast<size_t>(DibStride(width, bitCount));
  // The accepted bit counts are whole bytes per pixel, so the division is exact.
  const size_t used = static_cast<size_t>(width) * (bitCount / 8);
  if (used < stride) {
    for (int32_t row = 0; row < height; ++row)
      std::memset(pixels_.get() + row * stride + used, 0, stride - used);
  }
  std::memset(pixels_.get() + size, 0, capacity_ - static_cast<size_t>(size));
  return 1;
}
