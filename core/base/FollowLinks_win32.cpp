#include "core/base/FollowLinks.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/base/WindowsPath.h"

namespace {

// As the system allows for a path.
constexpr int kMaxLinks = 63;

// The reparse data of a symbolic link or a junction, as the system lays it out.
struct ReparseData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};
constexpr ULONG kRelativeLink = 1;  // SYMLINK_FLAG_RELATIVE

// Where the link at path points, as it is written in the link: nothing when it is no link.
std::optional<std::wstring> TargetOf(const std::wstring& path, bool& relative) {
  HANDLE handle = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const UniqueFd fd = AdoptHandle(handle);
  if (!fd.valid()) return std::nullopt;
  std::vector<std::byte> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD length = 0;
  if (!::DeviceIoControl(HandleOf(fd), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &length, nullptr) ||
      length < sizeof(ReparseData))
    return std::nullopt;
  ReparseData head;
  std::memcpy(&head, buffer.data(), sizeof head);
  // A symbolic link has its flags before the names; a junction has none and is never relative.
  size_t names = sizeof head;
  relative = false;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    std::memcpy(&flags, buffer.data() + names, sizeof flags);
    relative = (flags & kRelativeLink) != 0;
    names += sizeof flags;
  } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;
  }
  const size_t begin = names + head.printOffset;
  if (head.printLength == 0 || begin + head.printLength > length) return std::nullopt;
  std::wstring target(head.printLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + begin, head.printLength);
  return target;
}

}  // namespace

std::optional<std::string> FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    const std::optional<FileStatus> status = StatusOf(current, LastLink::Named);
    if (!status || status->kind != FileKind::Link) return current;
    // Where the links lead, as the system resolves them; for a dangling one, what it names.
    const UniqueFd followed = OpenForStatus(LongPath(current), LastLink::Followed);
    if (followed.valid()) {
      const std::wstring resolved = PathOfHandle(HandleOf(followed));
      if (!resolved.empty()) return PlainPath(resolved);
    }
    bool relative = false;
    const std::optional<std::wstring> target = TargetOf(LongPath(current), relative);
    if (!target) return std::nullopt;
    // A relative link is read from the folder it lies in.
    current = relative ? FolderOf(current) + "\\" + Utf8(*target) : Utf8(*target);
  }
  return std::nullopt;
}
