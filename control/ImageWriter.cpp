#include "control/ImageWriter.h"

#include <cerrno>
#include <cstring>

#include "image/BmpWriter.h"
#include "image/JpegWriter.h"

int FileImageWriter::Noted(int written) {
  failure_ = written != 0 || errno == 0 ? std::string() : std::string(std::strerror(errno));
  return written;
}

int FileImageWriter::WriteBmp(const BitmapInfoHeader* header, const uint8_t* pixels,
                              const char* path, OutputName name) {
  errno = 0;
  return Noted(WriteBmpFile(header, pixels, path, name));
}

int FileImageWriter::WriteJpeg(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                               const char* path, OutputName name) {
  errno = 0;
  return Noted(WriteJpegFile(header, pixels, quality, path, name));
}
