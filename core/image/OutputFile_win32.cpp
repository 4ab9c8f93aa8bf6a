#include "core/image/OutputFile.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "core/base/FollowLinks.h"
#include "core/base/UniqueFd.h"
#include "core/base/WindowsPath.h"

namespace {

// A temporary file is this and six letters or digits.
constexpr std::string_view kTemporaryPrefix = ".glimmerbox.saving-";
constexpr size_t kTemporaryRandom = 6;
constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The folder that a picture at path goes in, held open as the name's kind says, and the
// picture's name there. Everything is then done in the very folder that was opened: it is held
// so that it cannot be renamed or removed meanwhile, and its path keeps naming it.
struct Location {
  UniqueFd folder;
  std::wstring listed;
  std::string leaf;
  std::wstring In(std::string_view name) const { return listed + L"\\" + Utf16(name); }
};

Location Locate(const char* path, OutputName name) {
  // A chosen name's links are followed; where they go round in circles, nothing is named.
  const std::string target =
      name == OutputName::Chosen ? FollowLinks(path).value_or(std::string()) : std::string(path);
  const size_t slash = LastSeparator(target);
  Location found;
  found.leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  if (found.leaf.empty()) return found;
  // A generated folder is opened as what stands there, a link or a junction itself, and then
  // refused; the folders above it are the user's, and followed.
  const bool noFollow = name == OutputName::GeneratedWithFolder;
  found.listed = LongPath(FolderOf(target));
  HANDLE handle = ::CreateFileW(
      found.listed.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) SetErrnoFromLastError();
  UniqueFd folder = AdoptHandle(handle);
  if (!folder.valid()) return found;
  const std::optional<FileStatus> info = StatusOf(folder);
  if (!info || info->kind != FileKind::Folder || (noFollow && ListedAsLink(found.listed))) {
    errno = !info || info->kind != FileKind::Folder ? ENOTDIR : ELOOP;
    return found;
  }
  found.folder = std::move(folder);
  return found;
}

// What stands at a picture's name, for a write that is to put a new picture there.
enum class Existing { None, Replaceable, Taken, Refused };

Existing Judge(const Location& at, OutputName name, const std::optional<FileTime>& replaceBefore,
               FileStatus& info) {
  const std::optional<FileStatus> found = StatusIn(at.folder, at.leaf);
  if (!found) return errno == ENOENT ? Existing::None : Existing::Refused;
  info = *found;
  if (ListedAsLink(at.In(at.leaf))) info.kind = FileKind::Link;
  // Folders and devices are nobody's pictures, and a generated name's link leads elsewhere.
  if (info.kind != FileKind::Regular) {
    errno = EEXIST;  // something other than a picture stands there
    return Existing::Refused;
  }
  if (name != OutputName::Chosen && !(replaceBefore && info.modified < *replaceBefore))
    return Existing::Taken;
  if (info.writeBit) return Existing::Replaceable;
  errno = EACCES;  // read-only
  return Existing::Refused;
}

bool IsTemporaryName(std::string_view name) {
  return name.size() == kTemporaryPrefix.size() + kTemporaryRandom &&
         name.starts_with(kTemporaryPrefix) &&
         std::all_of(name.end() - kTemporaryRandom, name.end(),
                     [](char c) { return kTemporaryLetters.find(c) != std::string_view::npos; });
}

// Deletes what handle holds open, by the handle: the very file, whatever its name now.
bool DeleteByHandle(void* handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

struct FindCloser {
  void operator()(HANDLE find) const { ::FindClose(find); }
};

}  // namespace

struct OutputFile::Handle {
  void OpenTemporary();
  void OpenInPlace();
  int Place();
  bool Move(bool replace);

  OutputName name;
  std::optional<FileTime> replaceBefore;
  Location at;
  std::string temporary;  // its name in the folder while it is there
  UniqueFd fd;
  // A second handle of the temporary file, which outlives the writer's close until the file has
  // its final name, and by which it is renamed: while it is open, no cleaner can remove the file.
  UniqueFd lock;
  bool taken = false;
  bool inPlace = false;
  bool installed = false;
  FileIdentity openedInPlace;  // the file opened in place
};

OutputFile::OutputFile(const char* path, OutputName name, std::optional<FileTime> replaceBefore)
    : handle_(std::make_unique<Handle>()) {
  Handle& file = *handle_;
  file.name = name;
  file.replaceBefore = replaceBefore;
  file.at = Locate(path, name);
  if (!file.at.folder.valid()) return;
  FileStatus existing;
  switch (Judge(file.at, file.name, file.replaceBefore, existing)) {
    case Existing::Taken:
      file.taken = true;
      return;
    case Existing::Refused:
      return;
    case Existing::None:
      file.OpenTemporary();
      return;
    case Existing::Replaceable: {
      file.OpenTemporary();
      // The picture that replaces a file keeps its attributes.
      FILE_BASIC_INFO basic{};
      basic.FileAttributes =
          existing.permissions != 0 ? existing.permissions : FILE_ATTRIBUTE_NORMAL;
      if (file.fd.valid() &&
          ::SetFileInformationByHandle(HandleOf(file.lock), FileBasicInfo, &basic, sizeof basic))
        return;
      if (file.fd.valid()) {
        file.fd.reset();
        DeleteByHandle(HandleOf(file.lock));
        file.lock.reset();
        file.temporary.clear();
      }
      if (file.name == OutputName::Chosen) file.OpenInPlace();
      return;
    }
  }
}

OutputFile::~OutputFile() {
  Handle& file = *handle_;
  if (!file.temporary.empty()) {
    file.fd.reset();
    if (file.lock.valid()) DeleteByHandle(HandleOf(file.lock));
  } else if (file.inPlace && !file.installed) {
    // Part of a picture is no capture; but only what was opened here is removed.
    file.fd.reset();
    const UniqueFd named = OpenIn(
        file.at.folder, file.at.leaf,
        {DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE});
    const std::optional<FileStatus> info =
        named.valid() ? StatusOf(named) : std::optional<FileStatus>();
    if (info && info->kind == FileKind::Regular && info->identity == file.openedInPlace)
      DeleteByHandle(HandleOf(named));
  }
}

bool OutputFile::Opened() const {
  return handle_->fd.valid();
}

bool OutputFile::Taken() const {
  return handle_->taken;
}

bool OutputFile::Write(std::string_view bytes) {
  return WriteAll(handle_->fd.get(), bytes);
}

bool OutputFile::CopyFrom(const UniqueFd& source, std::uint64_t size) {
  // The system copies whole files by name only: the bytes of the file held open pass through a
  // buffer of ours, a MiB at a time.
  std::string buffer(static_cast<size_t>(std::min<std::uint64_t>(size, 1u << 20)), '\0');
  for (std::uint64_t done = 0; done < size;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(done >> 32);
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), size - done));
    DWORD got = 0;
    if (!::ReadFile(HandleOf(source), buffer.data(), want, &got, &at)) {
      SetErrnoFromLastError();
      return false;
    }
    if (got == 0) {
      errno = EIO;  // the source ended early: it changed under the copy
      return false;
    }
    if (!Write(std::string_view(buffer.data(), got))) return false;
    done += got;
  }
  return true;
}

UniqueFile OutputFile::Stream() {
  UniqueFile stream(::_fdopen(handle_->fd.get(), "wb"));
  if (stream.valid()) handle_->fd.release();  // the stream owns it now
  return stream;
}

bool OutputFile::Close() {
  return handle_->fd.Close();
}

void OutputFile::Handle::OpenTemporary() {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kTemporaryLetters.size() - 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate(kTemporaryPrefix);
    for (size_t i = 0; i < kTemporaryRandom; ++i)
      candidate += kTemporaryLetters[letter(entropy)];
    // Made anew, which never follows a link. Others may read the file meanwhile; a cleaner, which
    // asks to have it alone, cannot open it at all.
    UniqueFd opened = OpenIn(at.folder, candidate,
                             {GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, true});
    if (!opened.valid()) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      SetErrnoFromLastError();
      return;
    }
    HANDLE second = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), HandleOf(opened), ::GetCurrentProcess(), &second,
                           0, FALSE, DUPLICATE_SAME_ACCESS)) {
      SetErrnoFromLastError();
      DeleteByHandle(HandleOf(opened));
      return;
    }
    UniqueFd held = AdoptHandle(second);
    if (!held.valid()) {
      DeleteByHandle(HandleOf(opened));
      return;
    }
    temporary = std::move(candidate);
    fd = std::move(opened);
    lock = std::move(held);
    return;
  }
}

void OutputFile::Handle::OpenInPlace() {
  UniqueFd opened =
      OpenIn(at.folder, at.leaf, {GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ});
  if (!opened.valid()) {
    SetErrnoFromLastError();
    return;
  }
  const std::optional<FileStatus> info = StatusOf(opened);
  if (!info || info->kind != FileKind::Regular || !info->writeBit ||
      !::SetEndOfFile(HandleOf(opened)))
    return;
  openedInPlace = info->identity;
  inPlace = true;
  fd = std::move(opened);
}

int OutputFile::Install() {
  Handle& file = *handle_;
  if (file.inPlace) {
    file.installed = true;
    return 1;
  }
  if (file.temporary.empty()) return 0;
  const int placed = file.Place();
  // What was not placed is removed at the end, by the handle that still holds it.
  if (placed == 1) {
    file.temporary.clear();
    file.lock.reset();
  }
  return placed;
}

// The temporary file given the picture's name, by the handle that holds it; only a replace puts
// it where a file is.
bool OutputFile::Handle::Move(bool replace) {
  if (RenameTo(HandleOf(lock), at.In(at.leaf), replace)) return true;
  SetErrnoFromLastError();
  return false;
}

int OutputFile::Handle::Place() {
  if (name == OutputName::Chosen) return Move(true) ? 1 : 0;
  // A generated name goes only where nothing is, so that two writers racing for one name never
  // replace each other.
  if (Move(false)) return 1;
  if (errno != EEXIST) return 0;
  FileStatus existing;
  switch (Judge(at, name, replaceBefore, existing)) {
    case Existing::Replaceable:
      return Move(true) ? 1 : 0;
    case Existing::Taken:
      return kNameTaken;
    case Existing::None:
      return Move(false) ? 1 : 0;
    case Existing::Refused:
      break;
  }
  return 0;
}

void RemoveStaleOutputTemporaries(const char* path, OutputName name) {
  const Location at = Locate(path, name);
  if (!at.folder.valid()) return;
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = at.In(kTemporaryPrefix) + L"*";
  HANDLE found = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                    nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, FindCloser> listing(found);
  do {
    const std::string leaf = Utf8(entry.cFileName);
    if (!IsTemporaryName(leaf)) continue;
    // A write under way holds the file open, and one that asks to have it alone gets nothing;
    // one that was killed holds nothing.
    const UniqueFd fd = OpenIn(at.folder, leaf, {DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0});
    if (!fd.valid()) continue;
    const std::optional<FileStatus> opened = StatusOf(fd);
    if (opened && opened->kind == FileKind::Regular && opened->ours) DeleteByHandle(HandleOf(fd));
  } while (::FindNextFileW(listing.get(), &entry));
}

namespace {

LastLink LinkOf(OutputName name) {
  return name == OutputName::Chosen ? LastLink::Followed : LastLink::Named;
}

FileStamp StampOfStatus(const FileStatus& info) {
  return {info.identity, info.size, info.modified};
}

}  // namespace

std::optional<FileStamp> StampOf(const char* path, OutputName name) {
  const std::optional<FileStatus> info = StatusOf(path, LinkOf(name));
  if (!info || info->kind != FileKind::Regular) return std::nullopt;
  return StampOfStatus(*info);
}

int CopyOutputFile(const char* source, OutputName sourceName, const FileStamp& stamp,
                   const char* path, OutputName name, std::optional<FileTime> replaceBefore) {
  // Shared for every use, so that the picture it is may still be replaced or removed meanwhile.
  const DWORD noFollow = sourceName == OutputName::Chosen ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  UniqueFd from =
      AdoptHandle(::CreateFileW(LongPath(source).c_str(), GENERIC_READ | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | noFollow, nullptr));
  const std::optional<FileStatus> info = from.valid() ? StatusOf(from) : std::nullopt;
  if (!info || info->kind != FileKind::Regular || StampOfStatus(*info) != stamp) return kNotCopied;
  // The same name again: its bytes are read first, and the file let go, so that the picture
  // written from them may take its place.
  const std::optional<FileStatus> there = StatusOf(path, LinkOf(name));
  const bool itself = there && there->identity == info->identity;
  std::string bytes;
  if (itself) {
    bytes.resize(static_cast<size_t>(info->size));
    DWORD got = 0;
    if (info->size > 0 && (!::ReadFile(HandleOf(from), bytes.data(),
                                       static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size()))
      return kNotCopied;
    from.reset();
  }
  OutputFile file(path, name, replaceBefore);
  if (!file.Opened()) return file.Taken() ? kNameTaken : 0;
  const bool copied = itself ? file.Write(bytes) : file.CopyFrom(from, info->size);
  const bool closed = file.Close();
  return copied && closed ? file.Install() : 0;
}

std::optional<FileTime> LastChanged(const std::string& path) {
  const std::optional<FileStatus> info = StatusOf(path, LastLink::Followed);
  if (!info || info->kind != FileKind::Regular) return std::nullopt;
  return info->modified;
}
