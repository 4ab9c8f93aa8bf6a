#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/image/FileNaming.h"
#include "core/image/OutputFile.h"
#include "core/image/PixelRows.h"

class CapturedImage;
class JpegBandWriter;

// The file writers as the capture controller calls them, on the picture's rows wherever they lie:
// 1 when the whole file was written, kNameTaken when a generated name is taken by a picture that
// is to be kept, 0 otherwise.
class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual int WriteBmp(const CapturedImage& image, const char* path, OutputName name) = 0;
  virtual int WriteJpeg(const CapturedImage& image, int quality, const char* path,
                        OutputName name) = 0;
  virtual int WritePng(const CapturedImage& image, const char* path, OutputName name) = 0;
  // The last file written, from the picture that is still the one to write, once more under
  // path: 1, kNameTaken or 0 as above; kNotCopied, with nothing done, when that file was of
  // another format or quality, was not written whole, or is gone or changed since.
  virtual int WriteAgain(OutputFormat /*format*/, int /*quality*/, const char* /*path*/,
                         OutputName /*name*/) {
    return kNotCopied;
  }
  // Why the last file was not written: the system's words for the call that failed.
  virtual std::string WriteFailure() const = 0;
  // The counter has wrapped after its notice: from now on a generated name replaces the pictures
  // written before this moment.
  virtual void OnCounterWrapped() = 0;
};

// The picture into path in format by the writer's call for it, a JPEG at quality.
int WriteInFormat(ImageWriter& writer, OutputFormat format, const CapturedImage& image, int quality,
                  const char* path, OutputName name);

// The real files. A generated name replaces only pictures older than the last save of the
// counter, the settings file's last change (none without a file), until the counter's wrap moves
// that moment on. The first picture into a folder clears away what killed writes left there.
class FileImageWriter final : public ImageWriter {
 public:
  using WallClock = std::function<FileTime()>;
  explicit FileImageWriter(
      std::optional<FileTime> counterSaved = std::nullopt,
      WallClock now = [] { return std::chrono::system_clock::now(); });

  // A picture held in place is written from its rows, one converted into the block from the
  // block: the same bytes either way.
  int WriteBmp(const CapturedImage& image, const char* path, OutputName name) override;
  int WriteJpeg(const CapturedImage& image, int quality, const char* path,
                OutputName name) override;
  int WritePng(const CapturedImage& image, const char* path, OutputName name) override;
  // Copies the last file's bytes in the kernel, through the same temporary file and rename.
  int WriteAgain(OutputFormat format, int quality, const char* path, OutputName name) override;
  std::string WriteFailure() const override { return failure_; }
  void OnCounterWrapped() override;
  // The same files from rows that lie top-down in place, as a screen device gives them; the JPEG
  // compressed in up to strips bands side by side.
  int WriteBmpRows(const PixelRows& rows, const char* path, OutputName name);
  int WritePngRows(const PixelRows& rows, const char* path, OutputName name);
  int WriteJpegRows(const PixelRows& rows, int quality, int strips, const char* path,
                    OutputName name);
  int WriteJpegBands(JpegBandWriter& bands, const char* path, OutputName name);

 private:
  // The writers leave errno at the cause when they fail.
  int Noted(int written);
  void Tidy(const char* path, OutputName name);
  // Notes the file just written at path, for a write of the same picture again.
  int Remember(int written, OutputFormat format, int quality, const char* path, OutputName name);

  // The last file written from the controller's picture, as it was written.
  struct WrittenFile {
    OutputFormat format;
    int quality;
    std::string path;
    OutputName name;
    FileStamp stamp;
  };
  std::optional<WrittenFile> last_;
  std::string failure_;
  std::optional<FileTime> replaceBefore_;
  WallClock now_;
  std::optional<std::string> tidiedFolder_;
};
