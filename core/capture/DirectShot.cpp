#include "core/capture/DirectShot.h"

#include "core/control/ImageWriter.h"
#include "core/image/JpegWriter.h"

DirectShot::DirectShot(ScreenDevice& screen, FileImageWriter& writer, int cores)
    : screen_(screen), writer_(writer), cores_(cores) {}

std::optional<PixelRows> DirectShot::RowsOf(const ScreenPixels& pixels) {
  if (pixels.rows == nullptr || pixels.masks != kMasks888) return std::nullopt;
  PixelRows rows;
  if (pixels.bitsPerPixel == 32)
    rows.layout = PixelRows::Layout::Bgrx32;
  else if (pixels.bitsPerPixel == 24)
    rows.layout = PixelRows::Layout::Bgr24;
  else
    return std::nullopt;
  rows.width = pixels.width;
  rows.height = pixels.height;
  rows.top = pixels.rows;
  rows.stride = pixels.bytesPerLine;
  return rows;
}

DirectShot::Outcome DirectShot::NoPicture(std::string why) {
  failure_ = std::move(why);
  return Outcome::NoPicture;
}

DirectShot::Outcome DirectShot::Take(const CaptureRequest& request, OutputFormat format,
                                     int quality, const std::string& path, OutputName name) {
  const int depth = screen_.Depth();
  if (request.pointer || (format != OutputFormat::Bmp && format != OutputFormat::Jpeg) ||
      (depth != 24 && depth != 32))
    return Outcome::Declined;

  ScreenPixels pixels;
  bool grabbed = false;
  switch (request.target) {
    case CaptureRequest::Target::Desktop: {
      PixelRect rect;
      grabbed = screen_.GrabDesktop(rect, pixels);
      break;
    }
    case CaptureRequest::Target::ActiveWindow: {
      const std::optional<PixelRect> window = screen_.ActiveWindowRect();
      if (!window) return NoPicture("no window is active");
      grabbed = screen_.Grab(*window, pixels);
      break;
    }
    case CaptureRequest::Target::Region:
      grabbed = screen_.Grab(request.region, pixels);
      break;
  }
  if (!grabbed) return NoPicture(screen_.GrabFailure());
  const std::optional<PixelRows> rows = RowsOf(pixels);
  if (!rows) return Outcome::Declined;

  const int written =
      format == OutputFormat::Bmp
          ? writer_.WriteBmpRows(*rows, path.c_str(), name)
          : writer_.WriteJpegRows(*rows, quality, JpegStripsFor(rows->width, rows->height, cores_),
                                  path.c_str(), name);
  return written == 1            ? Outcome::Written
         : written == kNameTaken ? Outcome::NameTaken
                                 : Outcome::NotWritten;
}
