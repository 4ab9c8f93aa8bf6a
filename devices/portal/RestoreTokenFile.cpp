#include "devices/portal/RestoreTokenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/base/UniqueFd.h"

namespace {

// Tokens are short printable words; anything else in the file is no token of the desktop's.
constexpr size_t kLongestToken = 512;

bool Plausible(const std::string& token) {
  return !token.empty() && token.size() <= kLongestToken &&
         std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

RestoreTokenFile::RestoreTokenFile(const char* stateHome, const char* home) {
  if (stateHome != nullptr && stateHome[0] == '/')
    folder_ = std::string(stateHome) + "/glimmerbox";
  else if (home != nullptr && home[0] == '/')
    folder_ = std::string(home) + "/.local/state/glimmerbox";
  if (!folder_.empty()) path_ = folder_ + "/screencast-token";
}

std::string RestoreTokenFile::Load() const {
  if (path_.empty()) return {};
  // Only a regular file holds a token: a pipe or a device there is opened without waiting for a
  // writer, and not read.
  UniqueFd file(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info;
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  std::string token(kLongestToken + 2, '\0');
  const ssize_t got = ::read(file.get(), token.data(), token.size());
  if (got <= 0) return {};
  token.resize(static_cast<size_t>(got));
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
    token.pop_back();
  return Plausible(token) ? token : std::string();
}

void RestoreTokenFile::Save(const std::string& token) const {
  if (path_.empty() || !Plausible(token)) return;
  // The folders of the state home may not be there yet; each is made for the user alone.
  for (size_t slash = folder_.find('/', 1);; slash = folder_.find('/', slash + 1)) {
    ::mkdir(folder_.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) break;
  }
  // A pipe or a device in the token's place is none of ours: it stays, and no token is kept.
  struct stat there;
  if (::lstat(path_.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
    return;
  const std::string partial = path_ + ".new";
  ::unlink(partial.c_str());
  UniqueFd file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file.valid()) return;
  const std::string line = token + "\n";
  const bool written =
      ::write(file.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
      file.Close();
  if (!written || std::rename(partial.c_str(), path_.c_str()) != 0) ::unlink(partial.c_str());
}
