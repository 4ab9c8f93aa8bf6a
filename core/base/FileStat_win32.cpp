#include "core/base/FileStat.h"

#include <windows.h>

#include "core/base/WindowsPath.h"

std::optional<FileStatus> StatusOf(const std::string& path, LastLink link) {
  const std::wstring place = LongPath(path);
  const UniqueFd fd = OpenForStatus(place, link);
  if (!fd.valid()) return std::nullopt;
  std::optional<FileStatus> status = StatusOfHandle(HandleOf(fd));
  if (status && link == LastLink::Named && ListedAsLink(place)) status->kind = FileKind::Link;
  return status;
}

std::optional<FileStatus> StatusOf(const UniqueFd& fd) {
  return StatusOfHandle(HandleOf(fd));
}

std::optional<FileStatus> StatusIn(const UniqueFd& folder, const std::string& leaf) {
  const UniqueFd fd = OpenIn(
      folder, leaf, {FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE});
  if (!fd.valid()) {
    SetErrnoFromLastError();
    return std::nullopt;
  }
  return StatusOfHandle(HandleOf(fd));
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system's access checks weigh the folder's whole access list: a file made and gone again
// is the one answer that they give themselves.
bool MayWriteInto(const std::string& path) {
  const std::wstring folder = LongPath(path);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::wstring probe =
        folder + L"\\.glimmerbox-probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(::GetTickCount64() + static_cast<ULONGLONG>(attempt));
    HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}
