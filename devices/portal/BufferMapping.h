#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/UniqueFd.h"

// A stream buffer's bytes mapped for reading, on a descriptor of its own: they stay readable
// while this lives, also once the stream has removed the buffer and its producer has let it go,
// so that a frame handed out cannot vanish under its reader. A GPU buffer has the device's caches
// brought in step around each read; plain memory (or a driver that keeps its caches in step
// itself) refuses the bracket, and is read all the same.
class BufferMapping {
 public:
  // Maps size bytes from offset of the buffer fd, which is duplicated.
  BufferMapping(int fd, size_t offset, size_t size);
  BufferMapping(const BufferMapping&) = delete;
  BufferMapping& operator=(const BufferMapping&) = delete;
  ~BufferMapping();

  // The bytes from offset on; null when the buffer cannot be mapped.
  const uint8_t* data() const { return start_; }
  // Before and after a read of what the producer last wrote.
  void StartRead() const;
  void EndRead() const;

 private:
  UniqueFd fd_;
  void* base_ = nullptr;
  size_t length_ = 0;
  const uint8_t* start_ = nullptr;
};
