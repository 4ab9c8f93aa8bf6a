#include "core/settings/ProfileStorage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/base/FileStat.h"
#include "core/base/UniqueFd.h"

namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A save's temporary file is the settings file's name, this, and six characters of mkstemp's.
constexpr std::string_view kTemporaryInfix = ".saving-";
constexpr size_t kTemporaryRandom = 6;

// Appends up to limit bytes; false on a read error.
bool ReadAtMost(int fd, size_t limit, std::string& bytes) {
  char buffer[65536];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTemporaryInfix.size() + kTemporaryRandom ||
      !name.starts_with(base) ||
      name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix)
    return false;
  return std::all_of(name.end() - kTemporaryRandom, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A temporary file beside path, locked for as long as it is open: a start that cleans up after
// killed saves leaves a locked one alone.
struct Temporary {
  std::string path;
  UniqueFd fd;
};

std::optional<Temporary> CreateTemporary(const std::string& path) {
  // A few tries: a cleaner may take a fresh file's lock before its save does, and remove it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    Temporary temporary{path + std::string(kTemporaryInfix) + std::string(kTemporaryRandom, 'X'),
                        UniqueFd()};
    temporary.fd = UniqueFd(::mkostemp(temporary.path.data(), O_CLOEXEC));
    if (!temporary.fd.valid()) return std::nullopt;
    if (::flock(temporary.fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::optional<FileStatus> opened = StatusOf(temporary.fd);
    const std::optional<FileStatus> named =
        opened ? StatusOf(temporary.path, LastLink::Named) : std::nullopt;
    if (named && opened->identity == named->identity) return temporary;
  }
  return std::nullopt;
}

// Writes bytes over the file from its start and cuts it to their length.
bool RewriteInPlace(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  const std::optional<FileStatus> info = StatusOf(fd);
  if (!info || info->kind != FileKind::Regular || !info->writeBit) return false;
  return WriteAll(fd.get(), bytes) &&
         ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd.get()) == 0 &&
         fd.Close();
}

}  // namespace

ProfileRead ReadProfile(const std::string& path) {
  ProfileRead result;
  const std::optional<FileStatus> named = StatusOf(path, LastLink::Followed);
  if (!named) {
    if (errno != ENOENT && errno != ENOTDIR) result.outcome = ProfileRead::Outcome::Refused;
    return result;
  }
  result.outcome = ProfileRead::Outcome::Refused;
  if (named->kind != FileKind::Regular || named->size > kMaxProfileBytes) return result;
  UniqueFd fd(::open(path.c_str(), kReadFlags));
  if (!fd.valid()) return result;
  const std::optional<FileStatus> opened = StatusOf(fd);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(named->size) + 1);
  if (!opened || opened->identity != named->identity ||
      !ReadAtMost(fd.get(), kMaxProfileBytes + 1, bytes) || bytes.size() > kMaxProfileBytes)
    return result;
  result.outcome = ProfileRead::Outcome::Read;
  result.file = ProfileFile(std::move(bytes));
  return result;
}

bool ReplaceProfileFile(const std::string& path, std::string_view bytes) {
  mode_t mode;
  const std::optional<FileStatus> existing = StatusOf(path, LastLink::Named);
  const bool exists = existing.has_value();
  if (exists) {
    if (existing->kind != FileKind::Regular || !existing->writeBit) return false;
    mode = existing->permissions;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  // The temporary file lives in the same folder, so that the rename never crosses file systems.
  std::optional<Temporary> temporary = CreateTemporary(path);
  if (!temporary) return exists && RewriteInPlace(path, bytes);
  const bool written = ::fchmod(temporary->fd.get(), mode) == 0 &&
                       WriteAll(temporary->fd.get(), bytes) && ::fsync(temporary->fd.get()) == 0 &&
                       ::rename(temporary->path.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(temporary->path.c_str());
  // Closed after the rename: the lock is held until the file has its final name.
  temporary->fd.reset();
  return written;
}

void CreateProfileFolder(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::filesystem::path settings = path;
  const std::string base = settings.filename().string();
  std::filesystem::path folder = settings.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string candidate = entry.path().string();
    if (!IsTemporaryName(entry.path().filename().string(), base)) continue;
    const std::optional<FileStatus> named = StatusOf(candidate, LastLink::Named);
    if (!named || named->kind != FileKind::Regular || !named->ours) continue;
    UniqueFd fd(::open(candidate.c_str(), kReadFlags | O_NOFOLLOW));
    // A save under way holds its lock; one that was killed holds none.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::optional<FileStatus> opened = StatusOf(fd);
    if (opened && opened->identity == named->identity) ::unlink(candidate.c_str());
  }
}
