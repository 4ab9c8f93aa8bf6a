#pragma once

#include <cstdio>

// Owns one standard I/O stream and closes it at the end of its scope.
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(std::FILE* file) : file_(file) {}
  UniqueFile(UniqueFile&& other) noexcept : file_(other.release()) {}
  UniqueFile& operator=(UniqueFile&& other) noexcept {
    if (this != &other) {
      reset();
      file_ = other.release();
    }
    return *this;
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  ~UniqueFile() { reset(); }

  std::FILE* get() const { return file_; }
  bool valid() const { return file_ != nullptr; }
  std::FILE* release() {
    std::FILE* file = file_;
    file_ = nullptr;
    return file;
  }
  void reset() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }
  // Flushes and closes now and says whether both succeeded.
  bool Close() { return std::fclose(release()) == 0; }

 private:
  std::FILE* file_ = nullptr;
};
