#include "core/capture/DirectShot.h"

#include "core/control/ImageWriter.h"
#include "core/image/JpegWriter.h"

DirectShot::DirectShot(ScreenDevice& screen, int cores) : screen_(screen), cores_(cores) {}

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

DirectShot::Grabbed DirectShot::NoPicture(std::string why) {
  failure_ = std::move(why);
  return Grabbed::NoPicture;
}

DirectShot::Grabbed DirectShot::Grab(const CaptureRequest& request, OutputFormat format) {
  rows_.reset();
  const int depth = screen_.Depth();
  if (request.pointer || (format != OutputFormat::Bmp && format != OutputFormat::Jpeg) ||
      (depth != 24 && depth != 32))
    return Grabbed::Declined;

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
  rows_ = RowsOf(pixels);
  return rows_ ? Grabbed::Rows : Grabbed::Declined;
}

int DirectShot::Write(FileImageWriter& writer, OutputFormat format, int quality, const char* path,
                      OutputName name) const {
  if (!rows_) return 0;
  if (format == OutputFormat::Bmp) return writer.WriteBmpRows(*rows_, path, name);
  return writer.WriteJpegRows(*rows_, quality, JpegStripsFor(rows_->width, rows_->height, cores_),
                              path, name);
}
