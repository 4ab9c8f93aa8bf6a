#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/image/BitmapInfoHeader.h"
#include "core/image/PixelRows.h"

// The one picture in memory: a bitmap header and a pixel block that is reused from capture to
// capture. The block grows to exactly the size a larger picture needs and never shrinks, so its
// capacity says nothing about the picture; only the header does. A picture that the writers can
// read where it was grabbed is held there instead: the header describes it as it would the block
// it is not copied into, and the block is left as it is.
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
  // The picture's rows, top row first, as the writers and the preview read them: the rows held in
  // place, or the block's bottom-up rows. None for the empty image.
  PixelRows Rows() const;
  // True while the picture's rows lie where they were grabbed rather than in the block.
  bool HeldInPlace() const { return held_.has_value(); }

  // Makes the record describe a width x height picture of 16, 24 or 32 bits: the block holds at
  // least its stride * height bytes, the header is rewritten and the whole block, capacity and
  // all, is zeroed for the rows to be filled in. Returns 1; 0 when the picture cannot be held
  // (no positive size, another bit count, more than 4 GiB, no memory), the record unchanged.
  int Prepare(int32_t width, int32_t height, uint16_t bitCount);
  // As Prepare, for a caller that then writes every pixel byte of every row itself: only the
  // bytes that no pixel covers, the padding at the end of each row and the capacity beyond the
  // picture, are zeroed, so that the block ends up as Prepare and the rows would leave it.
  int PrepareToOverwrite(int32_t width, int32_t height, uint16_t bitCount);
  // Makes the record describe rows of 24 or 32 bits where they lie, as Prepare would describe the
  // same picture in the block, without touching the block. The rows stay the caller's and must
  // stay as they are while the picture is read. Returns 1; 0 for rows that Prepare would refuse,
  // or 16-bit ones, the record unchanged.
  int HoldInPlace(const PixelRows& rows);

 private:
  enum class Clear { Everything, AllButPixels };
  int Prepare(int32_t width, int32_t height, uint16_t bitCount, Clear clear);
  // The header of a width x height picture of bitCount bits; nothing when it cannot be held.
  static std::optional<BitmapInfoHeader> HeaderFor(int32_t width, int32_t height,
                                                   uint16_t bitCount);

  struct FreeBlock {
    void operator()(uint8_t* block) const { std::free(block); }
  };

  std::unique_ptr<uint8_t[], FreeBlock> pixels_;
  uint32_t capacity_ = 0;
  BitmapInfoHeader header_{};
  std::optional<PixelRows> held_;
};
