#include "core/image/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "core/base/FollowLinks.h"
#include "core/base/UniqueFd.h"

namespace {

// A temporary file is this and six letters or digits, hidden from a plain listing of the folder.
constexpr std::string_view kTemporaryPrefix = ".glimmerbox.saving-";
constexpr size_t kTemporaryRandom = 6;
constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The folder that a picture at path goes in, opened as the name's kind says, and its name there.
struct Location {
  UniqueFd folder;
  std::string leaf;
};

Location Locate(const char* path, OutputName name) {
  // A chosen name's links are followed; where they go round in circles, nothing is named.
  const std::string place =
      name == OutputName::Chosen ? FollowLinks(path).value_or(std::string()) : std::string(path);
  const size_t slash = place.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : place.substr(0, slash);
  Location found;
  found.leaf = slash == std::string::npos ? place : place.substr(slash + 1);
  if (found.leaf.empty()) return found;
  // A generated folder is opened without following a link there; the folders above it are the
  // user's, and followed. Everything is then done in the very folder that was opened.
  const int noFollow = name == OutputName::GeneratedWithFolder ? O_NOFOLLOW : 0;
  found.folder = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | noFollow));
  return found;
}

// What stands at a picture's name, for a write that is to put a new picture there.
enum class Existing { None, Replaceable, Taken, Refused };

Existing Judge(const UniqueFd& folder, const std::string& leaf, OutputName name,
               const std::optional<FileTime>& replaceBefore, FileStatus& info) {
  const std::optional<FileStatus> found = StatusIn(folder, leaf);
  if (!found) return errno == ENOENT ? Existing::None : Existing::Refused;
  info = *found;
  // Pipes, devices and folders are nobody's pictures, and a generated name's link leads elsewhere.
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

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

struct OutputFile::Handle {
  void OpenTemporary();
  void OpenInPlace();
  int Place();

  OutputName name;
  std::optional<FileTime> replaceBefore;
  UniqueFd folder;
  std::string leaf;
  std::string temporary;  // its name in the folder while it is there
  UniqueFd fd;
  UniqueFd lock;  // holds the temporary's lock until it has its final name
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
  Location place = Locate(path, name);
  if (!place.folder.valid()) return;
  file.folder = std::move(place.folder);
  file.leaf = std::move(place.leaf);
  FileStatus existing;
  switch (Judge(file.folder, file.leaf, file.name, file.replaceBefore, existing)) {
    case Existing::Taken:
      file.taken = true;
      return;
    case Existing::Refused:
      return;
    case Existing::None:
      file.OpenTemporary();
      return;
    case Existing::Replaceable:
      file.OpenTemporary();
      // The picture that replaces a file keeps its permissions.
      if (file.fd.valid() && ::fchmod(file.fd.get(), existing.permissions) == 0) return;
      if (file.fd.valid()) {
        file.fd.reset();
        ::unlinkat(file.folder.get(), file.temporary.c_str(), 0);
        file.temporary.clear();
        file.lock.reset();
      }
      if (file.name == OutputName::Chosen) file.OpenInPlace();
      return;
  }
}

OutputFile::~OutputFile() {
  const Handle& file = *handle_;
  if (!file.temporary.empty()) {
    ::unlinkat(file.folder.get(), file.temporary.c_str(), 0);
  } else if (file.inPlace && !file.installed) {
    // Part of a picture is no capture; but only what was opened here is removed.
    const std::optional<FileStatus> named = StatusIn(file.folder, file.leaf);
    if (named && named->kind == FileKind::Regular && named->identity == file.openedInPlace)
      ::unlinkat(file.folder.get(), file.leaf.c_str(), 0);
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
  const int to = handle_->fd.get();
  off_t offset = 0;
  // In the kernel, without passing through here: where the file system shares blocks, none
  // are even copied.
  while (static_cast<std::uint64_t>(offset) < size) {
    const ssize_t copied = ::copy_file_range(source.get(), &offset, to, nullptr,
                                             size - static_cast<std::uint64_t>(offset), 0);
    if (copied > 0) continue;
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0) {
      errno = EIO;  // the source ended early: it changed under the copy
      return false;
    }
    // A kernel or file system without the call, or a copy between file systems it refuses.
    if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) return false;
    while (static_cast<std::uint64_t>(offset) < size) {
      const ssize_t sent =
          ::sendfile(to, source.get(), &offset, size - static_cast<std::uint64_t>(offset));
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        if (sent == 0) errno = EIO;
        return false;
      }
    }
  }
  return true;
}

UniqueFile OutputFile::Stream() {
  UniqueFile stream(::fdopen(handle_->fd.get(), "wb"));
  if (stream.valid()) handle_->fd.release();  // the stream owns it now
  return stream;
}

bool OutputFile::Close() {
  return handle_->fd.Close();
}

void OutputFile::Handle::OpenTemporary() {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kTemporaryLetters.size() - 1);
  // A few tries: a name may be in use, and a start that cleans up after killed writes may take a
  // fresh file's lock before its write does, and remove it.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate(kTemporaryPrefix);
    for (size_t i = 0; i < kTemporaryRandom; ++i)
      candidate += kTemporaryLetters[letter(entropy)];
    // The mode is 0644 less the umask, as for any new file; O_EXCL never follows a link.
    UniqueFd opened(::openat(folder.get(), candidate.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644));
    if (!opened.valid()) {
      if (errno == EEXIST) continue;
      return;
    }
    // Locked for as long as it is written, through a second descriptor that outlives the
    // writer's close, until the rename. A file system without locks leaves it unlocked, and then
    // never clears it away either.
    UniqueFd held(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid()) {
      ::unlinkat(folder.get(), candidate.c_str(), 0);
      return;
    }
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    const std::optional<FileStatus> written = StatusOf(opened);
    const std::optional<FileStatus> named = written ? StatusIn(folder, candidate) : std::nullopt;
    if (named && written->identity == named->identity) {
      temporary = std::move(candidate);
      fd = std::move(opened);
      lock = std::move(held);
      return;
    }
  }
}

void OutputFile::Handle::OpenInPlace() {
  // O_NONBLOCK: should a pipe have taken the file's place meanwhile, the open does not wait for
  // a reader, and it is refused below.
  UniqueFd opened(::openat(folder.get(), leaf.c_str(),
                           O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (!opened.valid()) return;
  const std::optional<FileStatus> info = StatusOf(opened);
  if (!info || info->kind != FileKind::Regular || !info->writeBit ||
      ::ftruncate(opened.get(), 0) != 0)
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
  if (placed == 1) file.temporary.clear();
  file.lock.reset();
  return placed;
}

int OutputFile::Handle::Place() {
  const int at = folder.get();
  const char* from = temporary.c_str();
  const char* to = leaf.c_str();
  if (name == OutputName::Chosen) return ::renameat(at, from, at, to) == 0 ? 1 : 0;
  // A generated name goes only where nothing is, so that two writers racing for one name never
  // replace each other; a file system without that kind of rename takes a link, which never
  // replaces either.
  const auto placeNew = [&] {
    if (::renameat2(at, from, at, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL || ::linkat(at, from, at, to, 0) != 0) return false;
    ::unlinkat(at, from, 0);
    return true;
  };
  if (placeNew()) return 1;
  if (errno != EEXIST) return 0;
  FileStatus existing;
  switch (Judge(folder, leaf, name, replaceBefore, existing)) {
    case Existing::Replaceable:
      return ::renameat(at, from, at, to) == 0 ? 1 : 0;
    case Existing::Taken:
      return kNameTaken;
    case Existing::None:
      return placeNew() ? 1 : 0;
    case Existing::Refused:
      break;
  }
  return 0;
}

void RemoveStaleOutputTemporaries(const char* path, OutputName name) {
  const Location place = Locate(path, name);
  if (!place.folder.valid()) return;
  const int at = place.folder.get();
  UniqueFd listed(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return;
  const std::unique_ptr<DIR, DirectoryCloser> folder(::fdopendir(listed.get()));
  if (!folder) return;
  listed.release();  // the listing owns it now
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const std::optional<FileStatus> named = StatusIn(place.folder, entry->d_name);
    if (!named || named->kind != FileKind::Regular || !named->ours) continue;
    const UniqueFd fd(
        ::openat(at, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    // A write under way holds its lock; one that was killed holds none.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::optional<FileStatus> opened = StatusOf(fd);
    if (opened && opened->identity == named->identity) ::unlinkat(at, entry->d_name, 0);
  }
}

namespace {

LastLink LinkOf(OutputName name) {
  return name == OutputName::Chosen ? LastLink::Followed : LastLink::Named;
}

// The size bytes of the file that fd holds open, from its start.
bool ReadAll(const UniqueFd& fd, std::uint64_t size, std::string& bytes) {
  bytes.resize(size);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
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
  const int noFollow = sourceName == OutputName::Chosen ? 0 : O_NOFOLLOW;
  const UniqueFd from(::open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
  const std::optional<FileStatus> info = from.valid() ? StatusOf(from) : std::nullopt;
  if (!info || info->kind != FileKind::Regular || StampOfStatus(*info) != stamp) return kNotCopied;
  // The same name again: where the folder takes no new file, the file is written in place and
  // emptied first, so its bytes are read beforehand.
  const std::optional<FileStatus> there = StatusOf(path, LinkOf(name));
  std::string bytes;
  const bool itself = there && there->identity == info->identity;
  if (itself && !ReadAll(from, info->size, bytes)) return kNotCopied;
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
