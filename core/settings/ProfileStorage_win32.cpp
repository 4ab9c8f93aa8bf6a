#include "core/settings/ProfileStorage.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <random>
#include <utility>

#include "core/base/FileStat.h"
#include "core/base/UniqueFd.h"
#include "core/base/WindowsPath.h"

namespace {

// A save's temporary file is the settings file's name, this, and six letters or digits.
constexpr std::string_view kTemporaryInfix = ".saving-";
constexpr size_t kTemporaryRandom = 6;
constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Marks a file written in UTF-8, which the system's code page could not hold.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The settings file is in the system's ANSI code page, as the system's own profile functions
// read and write it (932 on a Japanese system): a file written by them reads the same here. Text
// that the code page cannot hold, a folder's name in another script, would come back as question
// marks and name another folder: such a file is written in UTF-8 behind its mark instead, and read
// back whole.
std::string FromFileText(std::string bytes) {
  if (bytes.starts_with(kUtf8Mark)) return bytes.substr(kUtf8Mark.size());
  const UINT page = ::GetACP();
  if (page == CP_UTF8 || bytes.empty()) return bytes;
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(page, 0, bytes.data(), size, wide.data(), length);
  return Utf8(wide);
}

std::string ToFileText(std::string_view text) {
  const UINT page = ::GetACP();
  if (page == CP_UTF8 || text.empty()) return std::string(text);
  const std::wstring wide = Utf16(text);
  const int size = static_cast<int>(wide.size());
  BOOL lost = FALSE;
  const int length = ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, &lost);
  if (lost) return std::string(kUtf8Mark) + std::string(text);
  std::string bytes(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length,
                        nullptr, nullptr);
  return bytes;
}

// Appends up to limit bytes; false on a read error.
bool ReadAtMost(void* handle, size_t limit, std::string& bytes) {
  char buffer[65536];
  while (bytes.size() < limit) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, limit - bytes.size()));
    if (!::ReadFile(handle, buffer, wanted, &n, nullptr)) return false;
    if (n == 0) return true;
    bytes.append(buffer, n);
  }
  return true;
}

bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTemporaryInfix.size() + kTemporaryRandom ||
      !name.starts_with(base) ||
      name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix)
    return false;
  return std::all_of(name.end() - kTemporaryRandom, name.end(),
                     [](char c) { return kTemporaryLetters.find(c) != std::string_view::npos; });
}

// A temporary file beside path, held open until it has its final name: others may read and
// rename it meanwhile, and a start that cleans up after killed saves, which asks to have a file
// alone, cannot open it.
struct Temporary {
  std::wstring path;
  UniqueFd fd;
};

std::optional<Temporary> CreateTemporary(const std::wstring& path) {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kTemporaryLetters.size() - 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring candidate = path + Utf16(kTemporaryInfix);
    for (size_t i = 0; i < kTemporaryRandom; ++i)
      candidate += static_cast<wchar_t>(kTemporaryLetters[letter(entropy)]);
    HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
    UniqueFd fd = AdoptHandle(handle);
    if (!fd.valid()) return std::nullopt;
    return Temporary{std::move(candidate), std::move(fd)};
  }
  return std::nullopt;
}

struct FindCloser {
  void operator()(HANDLE find) const { ::FindClose(find); }
};

bool DeleteByHandle(void* handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Writes bytes over the file from its start and cuts it to their length.
bool RewriteInPlace(const std::wstring& path, std::string_view bytes) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  UniqueFd fd = AdoptHandle(handle);
  if (!fd.valid()) return false;
  const std::optional<FileStatus> info = StatusOf(fd);
  if (!info || info->kind != FileKind::Regular || !info->writeBit) return false;
  return WriteAll(fd.get(), bytes) && ::SetEndOfFile(HandleOf(fd)) &&
         ::FlushFileBuffers(HandleOf(fd)) && fd.Close();
}

}  // namespace

ProfileRead ReadProfile(const std::string& path) {
  ProfileRead result;
  const std::optional<FileStatus> named = StatusOf(path, LastLink::Followed);
  if (!named) {
    if (errno != ENOENT) result.outcome = ProfileRead::Outcome::Refused;
    return result;
  }
  result.outcome = ProfileRead::Outcome::Refused;
  if (named->kind != FileKind::Regular || named->size > kMaxProfileBytes) return result;
  HANDLE handle = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const UniqueFd fd = AdoptHandle(handle);
  if (!fd.valid()) return result;
  const std::optional<FileStatus> opened = StatusOf(fd);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(named->size) + 1);
  if (!opened || opened->identity != named->identity ||
      !ReadAtMost(HandleOf(fd), kMaxProfileBytes + 1, bytes) || bytes.size() > kMaxProfileBytes)
    return result;
  result.outcome = ProfileRead::Outcome::Read;
  result.file = ProfileFile(FromFileText(std::move(bytes)));
  return result;
}

bool ReplaceProfileFile(const std::string& path, std::string_view text) {
  // A link or a junction in the settings file's place is refused, as anything else that is not a
  // regular file.
  const std::optional<FileStatus> existing = StatusOf(path, LastLink::Named);
  const bool exists = existing.has_value();
  if (exists && (existing->kind != FileKind::Regular || !existing->writeBit)) return false;
  const std::string bytes = ToFileText(text);
  const std::wstring target = LongPath(path);

  // The temporary file lives in the same folder, so that the move never crosses volumes.
  std::optional<Temporary> temporary = CreateTemporary(target);
  if (!temporary) return exists && RewriteInPlace(target, bytes);
  FILE_BASIC_INFO basic{};
  basic.FileAttributes =
      exists && existing->permissions != 0 ? existing->permissions : FILE_ATTRIBUTE_NORMAL;
  const bool written =
      ::SetFileInformationByHandle(HandleOf(temporary->fd), FileBasicInfo, &basic, sizeof basic) &&
      WriteAll(temporary->fd.get(), bytes) && ::FlushFileBuffers(HandleOf(temporary->fd)) &&
      ::MoveFileExW(temporary->path.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!written) DeleteByHandle(HandleOf(temporary->fd));
  // Closed after the move: the file is held until it has its final name.
  temporary->fd.reset();
  return written;
}

void CreateProfileFolder(const std::string& path) {
  const size_t slash = LastSeparator(path);
  if (slash != std::string::npos) CreateFolders(LongPath(FolderOf(path)));
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::wstring settings = LongPath(path);
  const size_t slash = settings.find_last_of(L'\\');
  if (slash == std::wstring::npos) return;
  const std::string base = Utf8(settings.substr(slash + 1));
  const std::wstring folder = settings.substr(0, slash + 1);
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = settings + Utf16(kTemporaryInfix) + L"*";
  HANDLE found = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                    nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, FindCloser> listing(found);
  do {
    const std::string leaf = Utf8(entry.cFileName);
    if (!IsTemporaryName(leaf, base)) continue;
    // A save under way holds its file open; one that was killed holds nothing.
    HANDLE handle = ::CreateFileW((folder + entry.cFileName).c_str(),
                                  DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const UniqueFd fd = AdoptHandle(handle);
    if (!fd.valid()) continue;
    const std::optional<FileStatus> opened = StatusOf(fd);
    if (opened && opened->kind == FileKind::Regular && opened->ours) DeleteByHandle(HandleOf(fd));
  } while (::FindNextFileW(listing.get(), &entry));
}
