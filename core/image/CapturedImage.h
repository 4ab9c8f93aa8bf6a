#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/image/BitmapInfoHeader.h"

// The one picture in memory: a bitmap header and a pixel block that is reused from capture to
// capture. The block grows to exactly the size a larger picture needs and never shrinks, so its
// capacity says nothing about the picture; only the header does.
class CapturedImage {
 public:
  // The empty image: no block, capacity 0, every header field 0.
  CapturedImage() = default;
  CapturedImage(CapturedImage&&) noexcept = default;
  CapturedImage& operator=(CapturedImage&&) noexcept = default;
  CapturedImage(const CapturedImage&) = delete;
  CapturedImage& operator=(const CapturedImage&) = delete;

  const BitmapInfoHeader& header() const { return header_; }
  const uint8_t* pixels() const { return pixels_.get(); }
  uint8_t* pixels() { return pixels_.get(); }
  uint32_t capacity() const { return capacity_; }

  // Makes the record describe a width x height picture of 16, 24 or 32 bits: the block holds at
  // least its stride * height bytes, the header is rewritten and the whole block, capacity and
  // all, is zeroed for the rows to be filled in. Returns 1; 0 when the picture cannot be held
  // (no positive size, another bit count, more than 4 GiB, no memory), the record unchanged.
  int Prepare(int32_t width, int32_t height, uint16_t bitCount);
  // As Prepare, for a caller that then writes every pixel byte of every row itself: only the
  // bytes that no pixel covers, the padding at the end of each row and the capacity beyond the
  // picture, are zeroed, so that the block ends up as Prepare and the rows would leave it.
  int PrepareToOverwrite(int32_t width, int32_t height, uint16_t bitCount);

 private:
  enum class Clear { Everything, AllButPixels };
  int Prepare(int32_t width, int32_t height, uint16_t bitCount, Clear clear);

  struct FreeBlock {
    void operator()(uint8_t* block) const { std::free(block); }
  };

  std::unique_ptr<uint8_t[], FreeBlock> pixels_;
  uint32_t capacity_ = 0;
  BitmapInfoHeader header_{};
};
