#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    // A name nobody has taken: made here, so that no other test or run shares it.
    std::random_device entropy;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    do {
      path_ = base / ("glimmerbox-test-" + std::to_string(entropy() % 1000000000u));
    } while (!std::filesystem::create_directory(path_));
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // Give back write permission that a test took away, or the removal fails.
    // A folder that cannot be listed ends the walk, which would otherwise stay on it.
    std::error_code walk;
    for (std::filesystem::recursive_directory_iterator entry(path_, walk), end;
         !walk && entry != end; entry.increment(walk))
      std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // Joined by a slash, as the program joins a folder and a name, on Windows too.
  std::string operator/(const std::string& name) const { return path_.string() + "/" + name; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
