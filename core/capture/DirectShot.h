#pragma once

#include <optional>
#include <string>

#include "core/capture/ScreenDevice.h"
#include "core/control/CaptureRequest.h"
#include "core/image/FileNaming.h"
#include "core/image/JpegWriter.h"
#include "core/image/OutputFile.h"
#include "core/image/PixelRows.h"

class FileImageWriter;

// One screen picture written straight from the rows the device grabbed, for a process that takes
// one picture and ends: no bottom-up copy of the whole picture first, and a JPEG compressed in
// bands side by side, each band as soon as the device has read it. The files are those the engine's
// picture gives: a BMP or a PNG byte for byte, a JPEG that decodes to the same pixels. What it does
// not do, it declines before it grabs anything: the pointer, screens of other depths than 24 and 32
// bits; and, once grabbed, pixels that are not 8 bits a channel. The engine takes those.
class DirectShot {
 public:
  enum class Grabbed {
    Rows,       // to be written
    NoPicture,  // nothing could be read; Failure says why
    Declined,   // for the engine
  };
  // The screen outlives the shot; cores: the processors the JPEG's bands may run on.
  DirectShot(ScreenDevice& screen, int cores);

  // Grabs the request's target for a file of the format; a JPEG's bands are compressed meanwhile.
  Grabbed Grab(const CaptureRequest& request, OutputFormat format, int quality);
  // The grabbed picture into a file, as often as a name is taken: the writers' answer.
  int Write(FileImageWriter& writer, const char* path, OutputName name);
  std::string Failure() const { return failure_; }

  // The rows of a grab as a writer reads them in place; nothing for a layout that needs the
  // engine's conversion.
  static std::optional<PixelRows> RowsOf(const ScreenPixels& pixels);

 private:
  Grabbed NoPicture(std::string why);
  // The rectangle of the request's target; nothing, with the failure noted, when there is none.
  std::optional<PixelRect> TargetRect(const CaptureRequest& request);
  // A JPEG of more than one band: read and compressed band by band.
  Grabbed GrabBands(const PixelRect& rect, int bandRows, int quality);

  ScreenDevice& screen_;
  int cores_;
  OutputFormat format_ = OutputFormat::Refused;
  int quality_ = 0;
  std::optional<PixelRows> rows_;
  std::optional<JpegBandWriter> bands_;
  std::string failure_;
};
