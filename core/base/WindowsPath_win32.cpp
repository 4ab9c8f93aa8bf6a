#include "core/base/WindowsPath.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <vector>

std::wstring Utf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongSharePrefix = L"\\\\?\\UNC\\";

}  // namespace

std::wstring LongPath(const std::string& path) {
  std::wstring wide = Utf16(path);
  if (wide.empty()) return wide;
  if (wide.starts_with(kLongPrefix)) return wide;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // The full path resolves ".", ".." and a relative path as the system does, at any length.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  full.resize(length);
  if (full.starts_with(L"\\\\")) return std::wstring(kLongSharePrefix) + full.substr(2);
  return std::wstring(kLongPrefix) + full;
}

std::string PlainPath(std::wstring_view path) {
  if (path.starts_with(kLongSharePrefix))
    return "\\\\" + Utf8(path.substr(kLongSharePrefix.size()));
  if (path.starts_with(kLongPrefix)) return Utf8(path.substr(kLongPrefix.size()));
  return Utf8(path);
}

size_t LastSeparator(std::string_view path) {
  return path.find_last_of("/\\");
}

std::string FolderOf(const std::string& path) {
  const size_t slash = LastSeparator(path);
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  // A root keeps its separator: "C:" alone is the current folder of drive C, not its root.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

void* HandleOf(const UniqueFd& fd) {
  return reinterpret_cast<void*>(::_get_osfhandle(fd.get()));
}

UniqueFd AdoptHandle(void* handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return UniqueFd();
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  if (fd < 0) ::CloseHandle(handle);
  return UniqueFd(fd);
}

void SetErrnoFromLastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EBUSY;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_CANT_RESOLVE_FILENAME:
      errno = ELOOP;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    default:
      errno = EIO;
  }
}

namespace {

FileTime TimeOf(const FILETIME& time) {
  // Ticks of 100 ns since 1601, the system clock's since 1970.
  constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  const auto since1970 = std::chrono::nanoseconds(
      (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kTicksTo1970)) * 100);
  return FileTime(std::chrono::duration_cast<FileTime::duration>(since1970));
}

// The attributes that a file which takes another's place is given.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether the user the program runs as owns what handle holds open; false where the handle may
// not read the owner.
bool OwnedByUs(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool ours = false;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::byte> user(size);
    if (size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
      TOKEN_USER who;
      std::memcpy(&who, user.data(), sizeof who);
      ours = ::EqualSid(owner, who.User.Sid) != 0;
    }
    ::CloseHandle(token);
  }
  ::LocalFree(descriptor);
  return ours;
}

}  // namespace

std::optional<FileStatus> StatusOfHandle(void* handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    SetErrnoFromLastError();
    return std::nullopt;
  }
  FileStatus status;
  const DWORD attributes = info.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        IsReparseTagNameSurrogate(tag.ReparseTag))
      status.kind = FileKind::Link;
  }
  if (status.kind != FileKind::Link) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      status.kind = FileKind::Folder;
    else if (::GetFileType(handle) == FILE_TYPE_DISK)
      status.kind = FileKind::Regular;
  }
  status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  status.modified = TimeOf(info.ftLastWriteTime);
  status.permissions = attributes & kKeptAttributes;
  status.writeBit = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  status.ours = OwnedByUs(handle);
  status.identity = {info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return status;
}

std::wstring PathOfHandle(void* handle) {
  // As long as a path can be: some systems say nothing of the length a shorter buffer lacks.
  constexpr DWORD kLongestPath = 32768;
  std::wstring path(kLongestPath, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), kLongestPath, 0);
  path.resize(length < kLongestPath ? length : 0);
  return path;
}

UniqueFd OpenForStatus(const std::wstring& path, LastLink link) {
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (link == LastLink::Named ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The owner too where the file lets it be read; its status alone where not.
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
    handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) SetErrnoFromLastError();
  return AdoptHandle(handle);
}

namespace {

// How long the root of a long path is, its prefix included: \\?\C:\ or \\?\UNC\server\share\.
size_t RootLength(const std::wstring& path) {
  if (!path.starts_with(kLongSharePrefix)) return kLongPrefix.size() + 3;
  const size_t server = path.find(L'\\', kLongSharePrefix.size());
  const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
  return share == std::wstring::npos ? path.size() : share + 1;
}

}  // namespace

bool CreateFolders(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return false;
  // A drive or a share is never made here; the folders below it are, parents first.
  if (slash >= RootLength(path) && !CreateFolders(path.substr(0, slash))) return false;
  // A folder that appeared meanwhile is as good as one made here.
  if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
    return true;
  // Below a file nothing can be made, as POSIX says it.
  const DWORD parent = ::GetFileAttributesW(path.substr(0, slash).c_str());
  if (parent != INVALID_FILE_ATTRIBUTES && (parent & FILE_ATTRIBUTE_DIRECTORY) == 0)
    errno = ENOTDIR;
  else
    SetErrnoFromLastError();
  return false;
}

UniqueFd OpenIn(const UniqueFd& folder, std::string_view leaf, const OpenInFolder& how) {
  std::wstring name = Utf16(leaf);
  UNICODE_STRING unicode;
  unicode.Buffer = name.data();
  unicode.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicode.MaximumLength = unicode.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, HandleOf(folder),
                             nullptr);
  IO_STATUS_BLOCK status;
  HANDLE handle = nullptr;
  const ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;
  const NTSTATUS opened = ::NtCreateFile(&handle, how.access | SYNCHRONIZE, &attributes, &status,
                                         nullptr, FILE_ATTRIBUTE_NORMAL, how.share,
                                         how.create ? FILE_CREATE : FILE_OPEN, options, nullptr, 0);
  if (opened < 0) {
    ::SetLastError(::RtlNtStatusToDosError(opened));
    return UniqueFd();
  }
  return AdoptHandle(handle);
}

bool RenameTo(void* handle, const std::wstring& path, bool replace) {
  // The name follows the fixed part of the record.
  std::vector<std::byte> record(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
  FILE_RENAME_INFO info{};
  info.ReplaceIfExists = replace;
  info.FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  std::memcpy(record.data(), &info, sizeof info);
  std::memcpy(record.data() + offsetof(FILE_RENAME_INFO, FileName), path.data(),
              info.FileNameLength);
  return ::SetFileInformationByHandle(handle, FileRenameInfo, record.data(),
                                      static_cast<DWORD>(record.size())) != 0;
}

bool ListedAsLink(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE found =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return false;
  ::FindClose(found);
  // The reparse point's tag is told in the entry's first reserved field.
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (entry.dwReserved0 == 0 || IsReparseTagNameSurrogate(entry.dwReserved0));
}
