#pragma once

#include <string_view>

// Owns one file descriptor of the system and closes it at the end of its scope. The core's own
// per-system sources and the devices share it; the calls themselves lie in the system's source.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();
  // Closes now and says whether the close itself succeeded: on some file systems a full disk
  // shows only there.
  bool Close();

 private:
  int fd_ = -1;
};

// Writes all of bytes, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes);
