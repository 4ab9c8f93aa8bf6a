// The command-line capture on a Wayland desktop, whose screen only its screen-sharing service may
// read: QtCore's event loop and QtDBus for the service's answers, no window and no GUI library.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/capture/CaptureEngine.h"
#include "core/capture/ClipboardPixelSource.h"
#include "core/capture/FrameHole.h"
#include "core/capture/TextStamper.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/JpegWriter.h"
#include "core/resources/StringTable.h"
#include "devices/portal/PortalScreenDevice.h"

namespace {

class RegionHole final : public FrameHole {
 public:
  std::optional<PixelRect> HoleRect() const override { return region; }
  std::optional<PixelRect> region;
};

class NoClipboardPixels final : public ClipboardPixelSource {
 public:
  bool Take(ScreenPixels&, bool) override { return false; }
  std::string TakeFailure() const override { return "no clipboard on the command line"; }
};

class NoTextStamper final : public TextStamper {
 public:
  void Stamp(ScreenPixels&, std::string_view) override {}
};

int Fail(int id, const std::string& why) {
  std::fprintf(stderr, "%s\n", StringTable::Text(id).c_str());
  std::fprintf(stderr, "glimmerbox: %s: %s\n", StringTable::Text(id).c_str(), why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  CaptureTarget target = CaptureTarget::Desktop;
  RegionHole hole;
  const char* output = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i], value = argv[i + 1];
    if (option == "--output") {
      output = argv[i + 1];
    } else if (option == "--capture" && value == "window") {
      target = CaptureTarget::Foreground;
    } else if (option == "--capture" && value.starts_with("region=")) {
      PixelRect r;
      if (std::sscanf(argv[i + 1], "region=%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4)
        return 2;
      hole.region = r;
      target = CaptureTarget::Frame;
    }
  }
  if (output == nullptr) return 2;
  const std::unique_ptr<ScreenDevice> screen = CreatePortalScreenDevice(PortalWindowSystem{});
  NoClipboardPixels clipboard;
  NoTextStamper stamper;
  CaptureEngine engine(*screen, hole, clipboard, stamper);
  CapturedImage image;
  if (engine.CaptureToImage(image, target, 0, {}) != 1)
    return Fail(StringTable::kNotCaptured, engine.CaptureFailure());
  const std::string_view path = output;
  const int written = path.ends_with(".bmp")
                          ? WriteBmpFile(&image.header(), image.pixels(), output)
                          : WriteJpegFile(&image.header(), image.pixels(), 75, output);
  if (written != 1) return Fail(StringTable::kFileNotSaved, "write");
  std::printf("%s\n", output);
  return 0;
}
