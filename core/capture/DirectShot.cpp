#include "core/capture/DirectShot.h"

#include <algorithm>

#include "core/control/ImageWriter.h"

namespace {

// Measured on a picture of 1920 x 1080 read in bands: eight bands by two or three threads end
// first; fewer bands leave the threads idle while the first arrives, more add requests, and
// threads beyond three slow the reading more than they add.
constexpr int kReadBands = 8;
constexpr int kBandThreads = 3;

}  // namespace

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

std::optional<PixelRect> DirectShot::TargetRect(const CaptureRequest& request) {
  switch (request.target) {
    case CaptureRequest::Target::Desktop:
      return screen_.DesktopRect();
    case CaptureRequest::Target::ActiveWindow: {
      const std::optional<PixelRect> window = screen_.ActiveWindowRect();
      if (!window) failure_ = "no window is active";
      return window;
    }
    case CaptureRequest::Target::Region:
      return request.region;
  }
  return std::nullopt;
}

DirectShot::Grabbed DirectShot::Grab(const CaptureRequest& request, OutputFormat format,
                                     int quality) {
  rows_.reset();
  bands_.reset();
  format_ = format;
  quality_ = quality;
  const int depth = screen_.Depth();
  if (request.pointer || format == OutputFormat::Refused || (depth != 24 && depth != 32))
    return Grabbed::Declined;

  ScreenPixels pixels;
  bool grabbed = false;
  // A desktop that a device learns only as it grabs (a screen-sharing service's streams, opened
  // at the first grab) is grabbed whole.
  if (request.target == CaptureRequest::Target::Desktop &&
      (format != OutputFormat::Jpeg || screen_.DesktopRect().Empty())) {
    // The desktop's size is asked for in the same round trip as its pixels.
    PixelRect rect;
    grabbed = screen_.GrabDesktop(rect, pixels);
  } else {
    const std::optional<PixelRect> rect = TargetRect(request);
    if (!rect) return Grabbed::NoPicture;
    // As many bands as a picture of this size carries, read one after the other and compressed
    // by a few threads, no more than there are processors: more bands than threads let the
    // threads start while most of the picture is still on its way.
    const int bandRows = format == OutputFormat::Jpeg
                             ? JpegBandRows(rect->width, rect->height,
                                            JpegStripsFor(rect->width, rect->height, kReadBands))
                             : 0;
    if (bandRows > 0) return GrabBands(*rect, bandRows, quality);
    grabbed = screen_.Grab(*rect, pixels);
  }
  if (!grabbed) return NoPicture(screen_.GrabFailure());
  rows_ = RowsOf(pixels);
  return rows_ ? Grabbed::Rows : Grabbed::Declined;
}

DirectShot::Grabbed DirectShot::GrabBands(const PixelRect& rect, int bandRows, int quality) {
  bands_.emplace(rect.width, rect.height, bandRows, quality, std::min(cores_, kBandThreads));
  bool direct = true;
  const bool grabbed =
      screen_.GrabInBands(rect, bandRows, [&](int first, const ScreenPixels& band) {
        const std::optional<PixelRows> rows = RowsOf(band);
        direct = direct && rows.has_value();
        if (direct) bands_->Compress(first, *rows);
      });
  // The engine grabs again and has its own answer where the screen changed size meanwhile.
  if (grabbed && direct) return Grabbed::Rows;
  bands_.reset();
  return Grabbed::Declined;
}

int DirectShot::Write(FileImageWriter& writer, const char* path, OutputName name) {
  if (bands_) return writer.WriteJpegBands(*bands_, path, name);
  if (!rows_) return 0;
  if (format_ == OutputFormat::Bmp) return writer.WriteBmpRows(*rows_, path, name);
  if (format_ == OutputFormat::Png) return writer.WritePngRows(*rows_, path, name);
  return writer.WriteJpegRows(*rows_, quality_, 1, path, name);
}
