#include "core/base/UniqueFd.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "core/base/WindowsPath.h"

void UniqueFd::reset() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
}

bool UniqueFd::Close() {
  return ::_close(release()) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  // The system writes at most 4 GiB less one byte at a call.
  constexpr size_t kLargestWrite = size_t{1} << 30;
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      SetErrnoFromLastError();
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}
