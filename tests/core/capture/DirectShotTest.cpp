#include "core/capture/DirectShot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/capture/CaptureEngine.h"
#include "core/control/ImageWriter.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/PngWriter.h"
#include "support/TempDir.h"

namespace {

// A screen of 40 x 24 pixels whose every pixel shows its place, the fourth byte of each word
// not zero; a grab of a rectangle partly off it comes out black there.
class StandInScreen final : public ScreenDevice {
 public:
  TargetSet SupportedTargets() const override { return {CaptureTarget::Desktop}; }
  int Depth() const override { return depth; }
  PixelRect DesktopRect() const override { return known ? kDesktop : PixelRect{}; }
  // As a screen-sharing service's device, which learns the desktop from its first grab.
  bool GrabDesktop(PixelRect& rect, ScreenPixels& pixels) override {
    known = true;
    rect = kDesktop;
    return Grab(rect, pixels);
  }
  std::optional<PixelRect> ActiveWindowRect() override { return active; }
  bool Grab(const PixelRect& rect, ScreenPixels& pixels) override {
    grabs.push_back(rect);
    if (!answers) return false;
    rows_.assign(static_cast<size_t>(rect.width) * rect.height, 0);
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x)
        if (kDesktop.Contains({rect.x + x, rect.y + y}))
          rows_[static_cast<size_t>(y) * rect.width + x] =
              0xa5000000u | static_cast<uint32_t>((rect.x + x) * 6) << 16 |
              static_cast<uint32_t>((rect.y + y) * 10) << 8 | 0x40u;
    pixels = {rect.width,   rect.height,    depth,
              bitsPerPixel, rect.width * 4, reinterpret_cast<uint8_t*>(rows_.data()),
              masks};
    return true;
  }
  std::string GrabFailure() const override { return "the stand-in's grab failed"; }
  PixelPoint PointerPosition() override { return {}; }
  const CursorPicture& Arrow() override { return arrow_; }

  int depth = 24;
  int bitsPerPixel = 32;
  ChannelMasks masks = kMasks888;
  std::optional<PixelRect> active;
  bool answers = true;
  bool known = true;  // the desktop's rectangle before any grab
  std::vector<PixelRect> grabs;
  static constexpr PixelRect kDesktop{0, 0, 40, 24};

 private:
  CursorPicture arrow_;
  std::vector<uint32_t> rows_;
};

CaptureRequest Request(CaptureRequest::Target target, PixelRect region = {}) {
  CaptureRequest request;
  request.target = target;
  request.region = region;
  return request;
}

struct DeclinedCase {
  const char* what;
  bool pointer;
  OutputFormat format;
  int depth;
  ChannelMasks masks;
  bool grabs;  // the layout shows only in the grab
};

void PrintTo(const DeclinedCase& c, std::ostream* os) {
  *os << c.what;
}

class DirectShotDeclines : public ::testing::TestWithParam<DeclinedCase> {};

TEST_P(DirectShotDeclines, WhatTheEngineMustDoAndWritesNothing) {
  const DeclinedCase& c = GetParam();
  StandInScreen screen;
  screen.depth = c.depth;
  screen.masks = c.masks;
  DirectShot shot(screen, 4);
  CaptureRequest request = Request(CaptureRequest::Target::Desktop);
  request.pointer = c.pointer;
  EXPECT_EQ(shot.Grab(request, c.format, 75), DirectShot::Grabbed::Declined);
  EXPECT_EQ(screen.grabs.size(), c.grabs ? 1u : 0u);
  TempDir dir;
  FileImageWriter writer;
  const std::string path = dir / "shot.bmp";
  EXPECT_EQ(shot.Write(writer, path.c_str(), OutputName::Chosen), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectShotDeclines,
    ::testing::Values(
        DeclinedCase{"the pointer", true, OutputFormat::Jpeg, 24, kMasks888, false},
        DeclinedCase{"a format it has no writer for", false, OutputFormat::Refused, 24, kMasks888,
                     false},
        DeclinedCase{"a 16-bit screen", false, OutputFormat::Jpeg, 16, kMasks565, false},
        DeclinedCase{"a 10-bit screen", false, OutputFormat::Jpeg, 30, kMasksRgb30, false},
        DeclinedCase{"a palette screen", false, OutputFormat::Bmp, 8, kMasks888, false},
        DeclinedCase{"32 bits with red and blue swapped",
                     false,
                     OutputFormat::Bmp,
                     32,
                     {0x0000ff, 0x00ff00, 0xff0000},
                     true}));

struct TargetCase {
  const char* what;
  CaptureRequest request;
  std::optional<PixelRect> active;
  PixelRect grabbed;  // as the engine grabs the same target
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.what;
}

class DirectShotTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(DirectShotTargets, GrabAsTheEngineAndWriteItsLosslessBytes) {
  const TargetCase& c = GetParam();
  for (const OutputFormat format : {OutputFormat::Bmp, OutputFormat::Png}) {
    SCOPED_TRACE(format == OutputFormat::Bmp ? "BMP" : "PNG");
    StandInScreen screen;
    screen.active = c.active;
    DirectShot shot(screen, 4);
    ASSERT_EQ(shot.Grab(c.request, format, 75), DirectShot::Grabbed::Rows);
    ASSERT_EQ(screen.grabs.size(), 1u);
    EXPECT_EQ(screen.grabs[0], c.grabbed);

    // The engine's picture of the same grab, through the window's writer.
    ScreenPixels pixels;
    ASSERT_TRUE(screen.Grab(c.grabbed, pixels));
    CapturedImage image;
    ASSERT_EQ(CaptureEngine::ExtractDib(pixels, image), 1);
    TempDir dir;
    FileImageWriter writer;
    const std::string want = dir / "engine", got = dir / "direct";
    ASSERT_EQ(format == OutputFormat::Bmp
                  ? WriteBmpFile(&image.header(), image.pixels(), want.c_str())
                  : WritePngFile(&image.header(), image.pixels(), want.c_str()),
              1);
    ASSERT_EQ(shot.Write(writer, got.c_str(), OutputName::Chosen), 1);
    EXPECT_EQ(ReadBytes(got), ReadBytes(want));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectShotTargets,
    ::testing::Values(
        TargetCase{"the desktop", Request(CaptureRequest::Target::Desktop), {}, {0, 0, 40, 24}},
        TargetCase{"the active window",
                   Request(CaptureRequest::Target::ActiveWindow),
                   PixelRect{3, 4, 17, 9},
                   {3, 4, 17, 9}},
        TargetCase{"a region partly off the screen",
                   Request(CaptureRequest::Target::Region, {30, -3, 15, 11}),
                   {},
                   {30, -3, 15, 11}}));

TEST(DirectShotFailures, NoPictureWithTheCause) {
  StandInScreen screen;
  DirectShot shot(screen, 4);
  EXPECT_EQ(shot.Grab(Request(CaptureRequest::Target::ActiveWindow), OutputFormat::Jpeg, 75),
            DirectShot::Grabbed::NoPicture);
  EXPECT_EQ(shot.Failure(), "no window is active");
  EXPECT_TRUE(screen.grabs.empty());
  screen.answers = false;
  EXPECT_EQ(shot.Grab(Request(CaptureRequest::Target::Desktop), OutputFormat::Jpeg, 75),
            DirectShot::Grabbed::NoPicture);
  EXPECT_EQ(shot.Failure(), "the stand-in's grab failed");
}

TEST(DirectShotDesktop, OneLearnedInTheGrabIsGrabbedWhole) {
  for (const OutputFormat format : {OutputFormat::Jpeg, OutputFormat::Bmp, OutputFormat::Png}) {
    StandInScreen screen;
    screen.known = false;
    DirectShot shot(screen, 4);
    ASSERT_EQ(shot.Grab(Request(CaptureRequest::Target::Desktop), format, 75),
              DirectShot::Grabbed::Rows);
    EXPECT_EQ(screen.grabs, std::vector<PixelRect>{StandInScreen::kDesktop});
  }
}

}  // namespace
