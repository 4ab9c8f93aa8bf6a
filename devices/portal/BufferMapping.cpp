#include "devices/portal/BufferMapping.h"

#include <fcntl.h>
#include <linux/dma-buf.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The driver may ask again when it is busy; any other refusal leaves the bytes as they are.
void Sync(int fd, uint64_t flags) {
  dma_buf_sync sync{};
  sync.flags = flags | DMA_BUF_SYNC_READ;
  while (ioctl(fd, DMA_BUF_IOCTL_SYNC, &sync) != 0 && (errno == EINTR || errno == EAGAIN)) {
  }
}

}  // namespace

BufferMapping::BufferMapping(int fd, size_t offset, size_t size)
    : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 3)) {
  if (!fd_.valid() || size == 0) return;
  // A mapping starts on a page; offset need not.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t lead = offset % page;
  void* base = mmap(nullptr, lead + size, PROT_READ, MAP_SHARED, fd_.get(),
                    static_cast<off_t>(offset - lead));
  if (base == MAP_FAILED) return;
  base_ = base;
  length_ = lead + size;
  start_ = static_cast<const uint8_t*>(base) + lead;
}

BufferMapping::~BufferMapping() {
  if (base_ != nullptr) munmap(base_, length_);
}

void BufferMapping::StartRead() const {
  if (start_ != nullptr) Sync(fd_.get(), DMA_BUF_SYNC_START);
}

void BufferMapping::EndRead() const {
  if (start_ != nullptr) Sync(fd_.get(), DMA_BUF_SYNC_END);
}
