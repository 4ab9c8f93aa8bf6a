#include "core/image/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "core/base/FileStat.h"
#include "core/base/FollowLinks.h"

namespace {

// A temporary file is this and six letters or digits, hidden from a plain listing of the folder.
constexpr std::string_view kTemporaryPrefix = ".glimmerbox.saving-";
constexpr size_t kTemporaryRandom = 6;
constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

FileTime ModifiedAt(const struct stat& info) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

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

Existing Judge(int folder, const std::string& leaf, OutputName name,
               const std::optional<FileTime>& replaceBefore, struct stat& info) {
  if (::fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Existing::None : Existing::Refused;
  // Pipes, devices and folders are nobody's pictures, and a generated name's link leads elsewhere.
  if (!S_ISREG(info.st_mode)) {
    errno = EEXIST;  // something other than a picture stands there
    return Existing::Refused;
  }
  if (name != OutputName::Chosen && !(replaceBefore && ModifiedAt(info) < *replaceBefore))
    return Existing::Taken;
  if (HasWriteBit(info)) return Existing::Replaceable;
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

OutputFile::OutputFile(const char* path, OutputName name, std::optional<FileTime> replaceBefore)
    : name_(name), replaceBefore_(replaceBefore) {
  Location place = Locate(path, name);
  if (!place.folder.valid()) return;
  folder_ = std::move(place.folder);
  leaf_ = std::move(place.leaf);
  struct stat existing;
  switch (Judge(folder_.get(), leaf_, name_, replaceBefore_, existing)) {
    case Existing::Taken:
      taken_ = true;
      return;
    case Existing::Refused:
      return;
    case Existing::None:
      OpenTemporary();
      return;
    case Existing::Replaceable:
      OpenTemporary();
      // The picture that replaces a file keeps its permissions.
      if (fd_.valid() && ::fchmod(fd_.get(), existing.st_mode & 07777) == 0) return;
      if (fd_.valid()) {
        fd_.reset();
        ::unlinkat(folder_.get(), temporary_.c_str(), 0);
        temporary_.clear();
        lock_.reset();
      }
      if (name_ == OutputName::Chosen) OpenInPlace();
      return;
  }
}

OutputFile::~OutputFile() {
  if (!temporary_.empty()) {
    ::unlinkat(folder_.get(), temporary_.c_str(), 0);
  } else if (inPlace_ && !installed_) {
    // Part of a picture is no capture; but only what was opened here is removed.
    struct stat named;
    if (::fstatat(folder_.get(), leaf_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode) && named.st_dev == device_ && named.st_ino == inode_)
      ::unlinkat(folder_.get(), leaf_.c_str(), 0);
  }
}

void OutputFile::OpenTemporary() {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kTemporaryLetters.size() - 1);
  // A few tries: a name may be in use, and a start that cleans up after killed writes may take a
  // fresh file's lock before its write does, and remove it.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name(kTemporaryPrefix);
    for (size_t i = 0; i < kTemporaryRandom; ++i)
      name += kTemporaryLetters[letter(entropy)];
    // The mode is 0644 less the umask, as for any new file; O_EXCL never follows a link.
    UniqueFd fd(::openat(folder_.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return;
    }
    // Locked for as long as it is written, through a second descriptor that outlives the
    // writer's close, until the rename. A file system without locks leaves it unlocked, and then
    // never clears it away either.
    UniqueFd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock.valid()) {
      ::unlinkat(folder_.get(), name.c_str(), 0);
      return;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    struct stat opened, named;
    if (::fstat(fd.get(), &opened) == 0 &&
        ::fstatat(folder_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named)) {
      temporary_ = std::move(name);
      fd_ = std::move(fd);
      lock_ = std::move(lock);
      return;
    }
  }
}

void OutputFile::OpenInPlace() {
  // O_NONBLOCK: should a pipe have taken the file's place meanwhile, the open does not wait for
  // a reader, and it is refused below.
  UniqueFd fd(::openat(folder_.get(), leaf_.c_str(),
                       O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !HasWriteBit(info) || ::ftruncate(fd.get(), 0) != 0)
    return;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  inPlace_ = true;
  fd_ = std::move(fd);
}

int OutputFile::Install() {
  if (inPlace_) {
    installed_ = true;
    return 1;
  }
  if (temporary_.empty()) return 0;
  const int placed = Place();
  if (placed == 1) temporary_.clear();
  lock_.reset();
  return placed;
}

int OutputFile::Place() {
  const int at = folder_.get();
  const char* from = temporary_.c_str();
  const char* to = leaf_.c_str();
  if (name_ == OutputName::Chosen) return ::renameat(at, from, at, to) == 0 ? 1 : 0;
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
  struct stat existing;
  switch (Judge(at, leaf_, name_, replaceBefore_, existing)) {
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
    struct stat named, opened;
    if (!IsTemporaryName(entry->d_name) ||
        ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid())
      continue;
    const UniqueFd fd(
        ::openat(at, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    // A write under way holds its lock; one that was killed holds none.
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstat(fd.get(), &opened) == 0 && SameFile(named, opened))
      ::unlinkat(at, entry->d_name, 0);
  }
}

std::optional<FileTime> LastChanged(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ModifiedAt(info);
}
