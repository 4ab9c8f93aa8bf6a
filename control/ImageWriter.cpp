#include "control/ImageWriter.h"

#include "image/BmpWriter.h"
#include "image/JpegWriter.h"

int FileImageWriter::WriteBmp(const BitmapInfoHeader* header, const uint8_t* pixels,
                              const char* path, OutputName name) {
  return WriteBmpFile(header, pixels, path, name);
}

int FileImageWriter::WriteJpeg(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                               const char* path, OutputName name) {
  return WriteJpegFile(header, pixels, quality, path, name);
}
