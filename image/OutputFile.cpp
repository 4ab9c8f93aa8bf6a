#include "image/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

OutputFile Describe(UniqueFd fd) {
  OutputFile file;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return file;
  file.regular = S_ISREG(info.st_mode);
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.fd = std::move(fd);
  return file;
}

}  // namespace

OutputFile CreateOutputFile(const char* path, OutputName name) {
  const int flags = kOpenFlags | (name != OutputName::Chosen ? O_NOFOLLOW : 0);
  // A generated folder is opened without following a link there (the folders above it are the
  // user's, and followed); the file is then made in the very folder that was checked.
  UniqueFd folder;
  const char* leaf = path;
  if (name == OutputName::GeneratedWithFolder) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return {};
    folder = UniqueFd(
        ::open(std::string(path, slash).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return {};
    leaf = slash + 1;
  }
  const int at = folder.valid() ? folder.get() : AT_FDCWD;
  // A new file needs no checks, and its mode is ours even under a umask that takes away writing.
  // O_EXCL never follows a link either.
  UniqueFd created(::openat(at, leaf, flags | O_CREAT | O_EXCL, 0644));
  if (created.valid()) return Describe(std::move(created));
  if (errno != EEXIST) return {};

  // An existing file is truncated only after it passed the read-only test, so that a refused
  // file keeps its bytes. O_NONBLOCK keeps a pipe without a reader from hanging the call.
  UniqueFd fd(::openat(at, leaf, flags | O_CREAT | O_NONBLOCK, 0644));
  if (!fd.valid()) return {};
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return {};
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EACCES;  // read-only
    return {};
  }
  if (S_ISREG(info.st_mode) && ::ftruncate(fd.get(), 0) != 0) return {};
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return {};
  return Describe(std::move(fd));
}

void RemoveOutputFile(const char* path, const OutputFile& file) {
  struct stat info;
  if (!file.regular || ::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (info.st_dev == file.device && info.st_ino == file.inode) ::unlink(path);
}
