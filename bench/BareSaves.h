#pragma once

#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/UniqueFd.h"
#include "core/image/BitmapInfoHeader.h"

// The floors of a saved capture: the least a program can do with the rows a screen gives, 32 bits
// a pixel in blue-green-red-unused order, top-down. A source of rows has width(), height() and
// Rows(), which reads the screen once.

// Where the rows of one reading of the screen lie; none when it could not be read.
struct BareRows {
  const uint8_t* top = nullptr;
  size_t stride = 0;
};

// One write of the whole file.
inline bool WriteOnce(const std::string& path, const uint8_t* bytes, size_t size) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return fd.valid() && ::write(fd.get(), bytes, size) == static_cast<ssize_t>(size) && fd.Close();
}

// The floor of a JPEG capture: the library's compression at the given quality straight from the
// rows in their order, into memory made once, and one write.
template <typename Source>
class BareJpegSave {
 public:
  BareJpegSave(Source& source, int quality)
      : source_(source),
        quality_(quality),
        rows_(static_cast<size_t>(source.height())),
        capacity_(static_cast<size_t>(source.width()) * source.height() * 3),
        out_(static_cast<unsigned char*>(std::malloc(capacity_))) {}
  BareJpegSave(const BareJpegSave&) = delete;
  BareJpegSave& operator=(const BareJpegSave&) = delete;
  ~BareJpegSave() { std::free(out_); }

  bool Save(const std::string& path) {
    const BareRows screen = source_.Rows();
    if (screen.top == nullptr) return false;
    const int w = source_.width(), h = source_.height();
    for (int y = 0; y < h; ++y)
      rows_[static_cast<size_t>(y)] =
          const_cast<uint8_t*>(screen.top + static_cast<size_t>(y) * screen.stride);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = out_;
    unsigned long size = capacity_;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality_, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_scanlines(&cinfo, rows_.data(), static_cast<JDIMENSION>(h));
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer holds three bytes a pixel, more than any file of this quality needs.
    if (buffer != out_) {
      std::free(buffer);
      return false;
    }
    return WriteOnce(path, buffer, size);
  }

 private:
  Source& source_;
  int quality_;
  std::vector<JSAMPROW> rows_;
  unsigned long capacity_;
  unsigned char* out_;
};

// The floor of a BMP capture: the rows turned bottom-up behind the two headers in one pass, and
// one write.
template <typename Source>
class BareBmpSave {
 public:
  explicit BareBmpSave(Source& source)
      : source_(source),
        line_(static_cast<size_t>(source.width()) * 4),
        file_(kPixelOffset + line_ * source.height()) {
    BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = source.width();
    header.biHeight = source.height();
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<uint32_t>(file_.size() - kPixelOffset);
    const uint32_t fileSize = static_cast<uint32_t>(file_.size());
    file_[0] = 'B';
    file_[1] = 'M';
    std::memcpy(&file_[2], &fileSize, 4);
    std::memcpy(&file_[10], &kPixelOffset, 4);
    std::memcpy(&file_[14], &header, sizeof header);
  }

  bool Save(const std::string& path) {
    const BareRows screen = source_.Rows();
    if (screen.top == nullptr) return false;
    const int h = source_.height();
    for (int y = 0; y < h; ++y)
      std::memcpy(&file_[kPixelOffset + static_cast<size_t>(h - 1 - y) * line_],
                  screen.top + static_cast<size_t>(y) * screen.stride, line_);
    return WriteOnce(path, file_.data(), file_.size());
  }

 private:
  static constexpr uint32_t kPixelOffset = 14 + sizeof(BitmapInfoHeader);
  Source& source_;
  size_t line_;
  std::vector<uint8_t> file_;
};
