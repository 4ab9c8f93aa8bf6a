#pragma once

#include <QPoint>
#include <memory>
#include <optional>

#include "core/capture/CaptureEngine.h"
#include "qt/clipboard/ClipboardImagePixels.h"
#include "qt/clipboard/ClipboardPicture.h"
#include "qt/frame/CaptureFrameHole.h"
#include "qt/widgets/QtTextStamper.h"
#include "qt/windows/PlatformDevices.h"

class CaptureFrame;
class Clock;

// The capture engine wired to the platform's devices, the capture frame and the clipboard's
// pictures, all owned here.
class CaptureAssembly {
 public:
  // The frame is shown at once when showFrame is set, at framePosition when given, else where the
  // window manager puts it. The clipboard's copies tell when they were heard on clock.
  CaptureAssembly(PlatformDevices devices, const Clock& clock, bool showFrame,
                  std::optional<QPoint> framePosition = std::nullopt);
  ~CaptureAssembly();
  CaptureAssembly(const CaptureAssembly&) = delete;
  CaptureAssembly& operator=(const CaptureAssembly&) = delete;

  CaptureFrame& Frame() { return *frame_; }
  ClipboardPicture& Clipboard() { return clipboard_; }
  CaptureEngine& Engine() { return engine_; }

 private:
  std::unique_ptr<ScreenDevice> screen_;
  std::unique_ptr<ClipboardSource> clipboardSource_;
  std::unique_ptr<FrameDesktop> frameDesktop_;
  std::unique_ptr<CaptureFrame> frame_;
  ClipboardPicture clipboard_;
  CaptureFrameHole hole_;
  ClipboardImagePixels clipboardPixels_;
  QtTextStamper stamper_;
  CaptureEngine engine_;
};
