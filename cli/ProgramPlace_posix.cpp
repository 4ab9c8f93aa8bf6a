/*
 * Finds programs by their place relative to this executable, replaces the process with one, and
 * tests a Wayland display by connecting to its socket, since a set variable alone does not show
 * that a compositor listens.
 */
#include "cli/ProgramPlace.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/base/UniqueFd.h"

std::optional<std::string> CompanionProgram(std::string_view name,
                                            std::string_view libexecFromBin) {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path folder = exe.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / name, (folder / libexecFromBin / name).lexically_normal()}) {
    // Folders can pass the X_OK test too, so the regular file check is needed as well.
    if (::access(candidate.c_str(), X_OK) == 0 &&
        std::filesystem::is_regular_file(candidate, error))
      return candidate.string();
  }
  return std::nullopt;
}

void ExecProgram(const std::string& path, char** argv) {
  ::execv(path.c_str(), argv);
}

bool WaylandDisplayAnswers() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  std::string socketPath = name;
  // A bare name lies in the runtime folder: "wayland-0" becomes "/run/user/1000/wayland-0".
  if (socketPath.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    socketPath = std::string(runtime) + "/" + socketPath;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The closing null must fit as well; a longer path is refused, not cut.
  if (socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return fd.valid() &&
         ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}
