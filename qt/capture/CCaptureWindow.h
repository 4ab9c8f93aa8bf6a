#pragma once

#include <QPoint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qt/clipboard/ClipboardPicture.h"
#include "qt/app/PlatformDevices.h"
#include "core/capture/ScreenDevice.h"
#include "core/control/CaptureSource.h"

class CapturedImage;
class Clock;
class CaptureFrame;
class QImage;

// Owns the capture frame and fills the one captured picture from the chosen source.
class CCaptureWindow final : public CaptureSource {
 public:
  // The frame is shown at once when showFrame is set, at framePosition when given, else where the
  // window manager puts it. The clipboard's copies tell when they were heard on clock.
  CCaptureWindow(PlatformDevices devices, const Clock& clock, bool showFrame,
                 std::optional<QPoint> framePosition = std::nullopt);
  ~CCaptureWindow() override;

  CaptureFrame& Frame() { return *frame_; }
  ClipboardPicture& Clipboard() { return clipboard_; }

  // Refills image from target: the frame's hole, the desktop, the active window with its frame,
  // or the clipboard's picture. The arrow is drawn into screen captures when drawCursor is set;
  // a non-empty overlay text is stamped at (20, 10). Returns 1 when the image was refilled and
  // 0 when it was not: nothing could be read, the target is unknown, no window is active, the
  // frame is lower than its status band, or the clipboard holds no picture. The image is then
  // unchanged.
  int CaptureToImage(CapturedImage& image, CaptureTarget target, int drawCursor,
                     std::string_view overlayText) override;
  std::string CaptureFailure() const override { return failure_; }

  // Draws the arrow into pixels, whose (0, 0) shows the screen point (left, top); right and
  // bottom are one past the captured area. Returns 1.
  int DrawCursorOverlay(ScreenPixels& pixels, int left, int top, int right, int bottom);

  // Converts screen pixels into the image's bottom-up layout, each pixel read by its masks: 32
  // bits from any 32-bit layout with at least 8 bits a channel (the top 8 bits of each: depth 30
  // too), the 5-5-5 16-bit layout from 5-6-5 and 5-5-5, 24 bits from 24-bit pixels. Returns 0,
  // the image unchanged, for any other layout or when the block cannot be had.
  static int ExtractDib(const ScreenPixels& pixels, CapturedImage& image);
  static int ExtractDib(const QImage& source, CapturedImage& image);

  // The arrow's clipping tests and blending, on the given pointer and arrow.
  static void DrawArrow(ScreenPixels& pixels, const CursorPicture& arrow, QPoint pointer, int left,
                        int top, int right, int bottom);

 private:
  // Notes why the capture gives no picture; 0.
  int Failed(std::string why);
  int CaptureScreen(CapturedImage& image, const QRect& rect, int drawCursor,
                    std::string_view overlayText);
  int CaptureDesktop(CapturedImage& image, int drawCursor, std::string_view overlayText);
  // The extraction of rows laid out as pixels says, which only reads them.
  static int ExtractRows(const ScreenPixels& pixels, const uint8_t* rows, CapturedImage& image);
  // The cursor, the text and the extraction, on pixels grabbed from rect.
  int FinishScreen(CapturedImage& image, ScreenPixels& pixels, const QRect& rect, int drawCursor,
                   std::string_view overlayText);

  std::unique_ptr<ScreenDevice> device_;
  std::unique_ptr<ClipboardSource> clipboardSource_;
  std::unique_ptr<FrameDesktop> frameDesktop_;
  std::unique_ptr<CaptureFrame> frame_;
  ClipboardPicture clipboard_;
  std::string failure_;  // of the last capture that gave no picture
};
