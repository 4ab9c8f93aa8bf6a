#include "core/base/FileStat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

FileStatus Plain(const struct stat& info) {
  FileStatus status;
  status.kind = KindOf(info.st_mode);
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  status.permissions = info.st_mode & 07777;
  status.writeBit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  status.ours = info.st_uid == ::geteuid();
  status.identity = {info.st_dev, info.st_ino};
  return status;
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path, LastLink link) {
  struct stat info;
  const int found =
      link == LastLink::Followed ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (found != 0) return std::nullopt;
  return Plain(info);
}

std::optional<FileStatus> StatusOf(const UniqueFd& fd) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return std::nullopt;
  return Plain(info);
}

std::optional<FileStatus> StatusIn(const UniqueFd& folder, const std::string& leaf) {
  struct stat info;
  if (::fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Plain(info);
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

bool MayWriteInto(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}
