#pragma once

#include <cstddef>
#include <cstdint>

// A GPU buffer's bytes mapped for reading while this lives, with the device's caches brought in
// step at the start and the end. A buffer that is plain memory (or a driver that keeps its
// caches in step itself) refuses the bracket, and is read all the same.
class DmaBufMapping {
 public:
  // Maps size bytes from offset of the buffer fd, which must outlive this.
  DmaBufMapping(int fd, size_t offset, size_t size);
  DmaBufMapping(const DmaBufMapping&) = delete;
  DmaBufMapping& operator=(const DmaBufMapping&) = delete;
  ~DmaBufMapping();

  // The bytes from offset on; null when the buffer cannot be mapped.
  const uint8_t* data() const { return start_; }

 private:
  int fd_;
  void* base_ = nullptr;
  size_t length_ = 0;
  const uint8_t* start_ = nullptr;
};
