/*
 * Makes the capture parts in the order the header declares them, since later ones take references
 * to earlier ones; the engine, which uses the most, is made last and destroyed first.
 */
#include "qt/windows/CaptureAssembly.h"

#include "qt/frame/CaptureFrame.h"

CaptureAssembly::CaptureAssembly(PlatformDevices devices, const Clock& clock, bool showFrame,
                                 std::optional<QPoint> framePosition)
    : screen_(std::move(devices.screen)),
      clipboardSource_(std::move(devices.clipboard)),
      frameDesktop_(std::move(devices.frameDesktop)),
      frame_(std::make_unique<CaptureFrame>(frameDesktop_.get())),
      clipboard_(*clipboardSource_, clock),
      hole_(*frame_),
      clipboardPixels_(clipboard_),
      engine_(*screen_, hole_, clipboardPixels_, stamper_) {
  // Transparency and position are settled before the frame is shown.
  if (screen_->ShowsShapesOpaque()) frame_->MakeHoleTransparent();
  if (framePosition) frame_->move(*framePosition);
  if (showFrame) frame_->ShowFrame();
}

CaptureAssembly::~CaptureAssembly() = default;
