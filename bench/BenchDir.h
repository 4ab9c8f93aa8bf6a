/*
 * Gives the benchmarks a temporary folder of their own, deleted with its contents.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A folder for the files written, removed at exit.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glimmerbox-bench-XXXXXX");
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline const BenchDir& Dir() {
  static BenchDir dir;
  return dir;
}
