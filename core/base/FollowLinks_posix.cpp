#include "core/base/FollowLinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// As the kernel allows for a path.
constexpr int kMaxLinks = 40;

}  // namespace

std::optional<std::string> FollowLinks(const std::string& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current.string();
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(info.st_size, 255)) + 1);
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
    // A relative link is read from the folder it lies in.
    current = current.parent_path() / std::string(target.data(), static_cast<size_t>(length));
  }
  return std::nullopt;
}
