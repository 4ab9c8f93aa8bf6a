#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/PixelGeometry.h"
#include "core/capture/PatchedRows.h"
#include "core/capture/ScreenDevice.h"
#include "core/capture/TargetSet.h"
#include "core/control/CaptureSource.h"

class CapturedImage;
class ClipboardPixelSource;
class FrameHole;
class TextStamper;

// Fills the one captured picture from the chosen source: the screen device's pixels, the
// frame's hole among them, or the clipboard's picture.
class CaptureEngine final : public CaptureSource {
 public:
  // Everything given outlives the engine.
  CaptureEngine(ScreenDevice& screen, const FrameHole& frame, ClipboardPixelSource& clipboard,
                TextStamper& stamper);

  // Refills image from target: the frame's hole, the desktop, the active window with its frame,
  // or the clipboard's picture. The arrow is drawn into screen captures when drawCursor is set;
  // a non-empty overlay text is stamped at (20, 10); only copies of the rows they cover are drawn
  // on. A screen picture of 24 or 32 bits with the 8-8-8 masks is held where the device grabbed it
  // (the rows drawn on from the engine's copies), until the device's next grab and the engine's
  // next capture; the others are converted into the image's block. Returns 1 when the image was
  // refilled and 0 when it was not: nothing could be read, the target is unknown, no window is
  // active, the frame is lower than its status band, or the clipboard holds no picture. The image
  // is then unchanged.
  int CaptureToImage(CapturedImage& image, CaptureTarget target, int drawCursor,
                     std::string_view overlayText) override;
  int CaptureRegion(CapturedImage& image, const PixelRect& rect, int drawCursor) override;
  std::string CaptureFailure() const override { return failure_; }
  // A capture of the screen keeps the picture of the one before when it asks for the same
  // rectangle with the same text, and the same arrow at the same place, of a screen that the
  // device knows unchanged since: nothing is grabbed or converted then.
  bool ReusedLastPicture() const override { return reused_; }

  // The targets that can give a picture here: the clipboard and what the screen device takes.
  TargetSet SupportedTargets() const;

  // Converts pixels into the image's bottom-up layout, each pixel read by its masks: 32 bits
  // from any 32-bit layout with at least 8 bits a channel (the top 8 bits of each: depth 30
  // too), the 5-5-5 16-bit layout from 5-6-5 and 5-5-5, 24 bits from 24-bit pixels. The rows of
  // patches are read from there instead of from pixels. Returns 0, the image unchanged, for any
  // other layout or when the block cannot be had.
  static int ExtractDib(const ScreenPixels& pixels, CapturedImage& image,
                        const std::array<PixelRows::Patch, PixelRows::kMaxPatches>& patches = {});

  // The layouts that a screen capture takes, which a text can be stamped on: 32 bits with the
  // 8-8-8 masks or 10 bits a channel in either order, 24 bits with the 8-8-8 masks, 16 bits with
  // the 5-6-5 or 5-5-5 ones.
  static bool StampsLayout(const ScreenPixels& pixels);

  // The rows of a picture whose (0, 0) shows the screen point (left, top) that the arrow at the
  // pointer covers; right and bottom are one past the captured area. None where the arrow's
  // clipping tests leave it out.
  static RowSpan ArrowRows(const CursorPicture& arrow, PixelPoint pointer, int left, int top,
                           int right, int bottom);
  // The arrow's clipping tests and blending, on the given pointer and arrow, into pixels that hold
  // the picture's rows from firstRow on.
  static void DrawArrow(DrawablePixels& pixels, const CursorPicture& arrow, PixelPoint pointer,
                        int left, int top, int right, int bottom, int firstRow = 0);

 private:
  // Notes why the capture gives no picture; 0.
  int Failed(std::string why);
  int CaptureScreen(CapturedImage& image, const PixelRect& rect, int drawCursor,
                    std::string_view overlayText);
  int CaptureDesktop(CapturedImage& image, int drawCursor, std::string_view overlayText);
  int CaptureClipboard(CapturedImage& image, std::string_view overlayText);
  // The cursor, the text and the picture, on pixels grabbed from rect.
  int FinishScreen(CapturedImage& image, const ScreenPixels& pixels, const PixelRect& rect,
                   int drawCursor, std::string_view overlayText);
  // The rows from the top that the text is stamped on; none for no text.
  RowSpan TextRows(const ScreenPixels& pixels, std::string_view text) const;
  void Stamp(RowSpan rows, std::string_view text);
  // The picture of pixels with the patched rows: its rows held where they lie when the writers
  // read them so, else converted into the block.
  int Picture(CapturedImage& image, const ScreenPixels& pixels);
  // Whether image holds the picture that a capture of rect would give; notes it.
  bool Reuses(const CapturedImage& image, const PixelRect& rect, int drawCursor,
              std::string_view overlayText);
  // Notes how the picture now in the image was taken, after a capture of rect.
  int Taken(int captured, const CapturedImage& image, const PixelRect& rect, int drawCursor,
            std::string_view overlayText);

  // How the picture in the image was taken from the screen.
  struct ScreenShot {
    // The image it went into, which no one else fills, and where that image's rows lay: the
    // device's rows or the image's block; another image in the same place has other rows.
    const CapturedImage* image = nullptr;
    const uint8_t* pixels = nullptr;
    PixelRect rect;
    int drawCursor = 0;
    std::optional<PixelPoint> arrowAt;  // where the arrow was drawn, by the engine
    std::string overlayText;
  };

  ScreenDevice& screen_;
  const FrameHole& frame_;
  ClipboardPixelSource& clipboard_;
  TextStamper& stamper_;
  // The rows drawn on in the last picture, which that picture takes from here.
  PatchedRows patched_;
  std::string failure_;             // of the last capture that gave no picture
  std::optional<ScreenShot> last_;  // none when the image holds no screen picture of ours
  bool reused_ = false;
  std::optional<PixelPoint> arrowAt_;  // of the last arrow drawn
};
