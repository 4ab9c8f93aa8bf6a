#include "core/control/ImageWriter.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/JpegWriter.h"
#include "core/image/PngWriter.h"

FileImageWriter::FileImageWriter(std::optional<FileTime> counterSaved, WallClock now)
    : replaceBefore_(counterSaved), now_(std::move(now)) {}

int FileImageWriter::Noted(int written) {
  failure_ = written != 0 || errno == 0 ? std::string() : std::string(std::strerror(errno));
  return written;
}

int FileImageWriter::WriteBmp(const CapturedImage& image, const char* path, OutputName name) {
  if (image.HeldInPlace()) return WriteBmpRows(image.Rows(), path, name);
  Tidy(path, name);
  errno = 0;
  return Noted(WriteBmpFile(&image.header(), image.pixels(), path, name, replaceBefore_));
}

int FileImageWriter::WriteJpeg(const CapturedImage& image, int quality, const char* path,
                               OutputName name) {
  // One strip: the bytes of the block's file.
  if (image.HeldInPlace()) return WriteJpegRows(image.Rows(), quality, 1, path, name);
  Tidy(path, name);
  errno = 0;
  return Noted(WriteJpegFile(&image.header(), image.pixels(), quality, path, name, replaceBefore_));
}

int FileImageWriter::WritePng(const CapturedImage& image, const char* path, OutputName name) {
  if (image.HeldInPlace()) return WritePngRows(image.Rows(), path, name);
  Tidy(path, name);
  errno = 0;
  return Noted(WritePngFile(&image.header(), image.pixels(), path, name, replaceBefore_));
}

int FileImageWriter::WriteBmpRows(const PixelRows& rows, const char* path, OutputName name) {
  Tidy(path, name);
  errno = 0;
  return Noted(::WriteBmpRows(rows, path, name, replaceBefore_));
}

int FileImageWriter::WritePngRows(const PixelRows& rows, const char* path, OutputName name) {
  Tidy(path, name);
  errno = 0;
  return Noted(WritePngFile(rows, path, name, replaceBefore_));
}

int FileImageWriter::WriteJpegRows(const PixelRows& rows, int quality, int strips, const char* path,
                                   OutputName name) {
  Tidy(path, name);
  errno = 0;
  return Noted(::WriteJpegRows(rows, quality, strips, path, name, replaceBefore_));
}

int FileImageWriter::WriteJpegBands(JpegBandWriter& bands, const char* path, OutputName name) {
  Tidy(path, name);
  errno = 0;
  return Noted(bands.Write(path, name, replaceBefore_));
}

void FileImageWriter::OnCounterWrapped() {
  replaceBefore_ = now_();
}

void FileImageWriter::Tidy(const char* path, OutputName name) {
  if (path == nullptr) return;
  const std::string_view named(path);
  const std::string folder(named.substr(0, named.rfind('/') + 1));
  if (tidiedFolder_ == folder) return;
  RemoveStaleOutputTemporaries(path, name);
  tidiedFolder_ = folder;
}
