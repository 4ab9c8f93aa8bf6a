#pragma once

#include <optional>
#include <string>

#include "core/capture/ScreenDevice.h"
#include "core/control/CaptureRequest.h"
#include "core/image/FileNaming.h"
#include "core/image/OutputFile.h"
#include "core/image/PixelRows.h"

class FileImageWriter;

// One screen picture written straight from the rows the device grabbed, for a process that takes
// one picture and ends: no bottom-up copy of the whole picture first, and a JPEG compressed in
// bands side by side. The files are those the engine's picture gives: a BMP byte for byte, a JPEG
// that decodes to the same pixels. What it does not do, it declines before it writes anything:
// the pointer, other formats, screens of other depths than 24 and 32 bits and pixels that are not
// 8 bits a channel; the engine takes those.
class DirectShot {
 public:
  enum class Outcome {
    Written,
    NameTaken,   // a generated name is taken by a picture that is to be kept
    NoPicture,   // nothing could be read; Failure says why
    NotWritten,  // the file could not be written; the writer says why
    Declined,    // for the engine
  };
  // Everything given outlives the shot; cores: the processors the JPEG's bands may run on.
  DirectShot(ScreenDevice& screen, FileImageWriter& writer, int cores);

  Outcome Take(const CaptureRequest& request, OutputFormat format, int quality,
               const std::string& path, OutputName name);
  std::string Failure() const { return failure_; }

  // The rows of a grab as a writer reads them in place; nothing for a layout that needs the
  // engine's conversion.
  static std::optional<PixelRows> RowsOf(const ScreenPixels& pixels);

 private:
  Outcome NoPicture(std::string why);

  ScreenDevice& screen_;
  FileImageWriter& writer_;
  int cores_;
  std::string failure_;
};
