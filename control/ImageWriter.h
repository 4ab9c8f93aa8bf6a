#pragma once

#include <cstdint>
#include <string>

#include "image/OutputFile.h"

struct BitmapInfoHeader;

// The two file writers as the capture controller calls them; 1 when the whole file was written.
class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual int WriteBmp(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
                       OutputName name) = 0;
  virtual int WriteJpeg(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                        const char* path, OutputName name) = 0;
  // Why the last file was not written: the system's words for the call that failed.
  virtual std::string WriteFailure() const = 0;
};

// The real files.
class FileImageWriter final : public ImageWriter {
 public:
  int WriteBmp(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
               OutputName name) override;
  int WriteJpeg(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                const char* path, OutputName name) override;
  std::string WriteFailure() const override { return failure_; }

 private:
  // The writers leave errno at the cause when they fail.
  int Noted(int written);

  std::string failure_;
};
