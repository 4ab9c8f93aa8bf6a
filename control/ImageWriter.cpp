#include "control/ImageWriter.h"

#include <string_view>
#include <utility>

#include "image/BmpWriter.h"
#include "image/JpegWriter.h"

FileImageWriter::FileImageWriter(std::optional<FileTime> counterSaved, WallClock now)
    : replaceBefore_(counterSaved), now_(std::move(now)) {}

int FileImageWriter::WriteBmp(const BitmapInfoHeader* header, const uint8_t* pixels,
                              const char* path, OutputName name) {
  Tidy(path, name);
  return WriteBmpFile(header, pixels, path, name, replaceBefore_);
}

int FileImageWriter::WriteJpeg(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                               const char* path, OutputName name) {
  Tidy(path, name);
  return WriteJpegFile(header, pixels, quality, path, name, replaceBefore_);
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
