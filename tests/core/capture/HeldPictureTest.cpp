#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/capture/CaptureEngine.h"
#include "core/capture/ClipboardPixelSource.h"
#include "core/capture/FrameHole.h"
#include "core/capture/ScreenPixelsProbe.h"
#include "core/capture/TextStamper.h"
#include "core/control/ImageWriter.h"
#include "core/image/BmpWriter.h"
#include "core/image/CapturedImage.h"
#include "core/image/JpegWriter.h"
#include "core/image/PngWriter.h"
#include "core/image/TestPictures.h"
#include "support/TempDir.h"

namespace {

// A screen's pixels as the window system hands them over: memory that the process may only read
// (a write ends the test), top-down rows padded with bytes of no pixel, the bits of a 32-bit word
// that carry no colour not zero.
class ReadOnlyRows {
 public:
  ReadOnlyRows(int width, int height, int depth, int bitsPerPixel, ChannelMasks masks) {
    const int bytes = bitsPerPixel / 8;
    pixels_ = {width, height, depth, bitsPerPixel, width * bytes + 12, nullptr, masks};
    size_ = static_cast<size_t>(pixels_.bytesPerLine) * height;
    void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    rows_ = static_cast<uint8_t*>(mapped);
    std::memset(rows_, 0x5a, size_);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb c = PhotoColor(x, y, width, height);
        const uint32_t colour = static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b;
        uint32_t word = StoredColour(depth, colour);
        if (bitsPerPixel == 32) word |= depth == 30 ? 0xc0000000u : 0xa5000000u;
        std::memcpy(rows_ + static_cast<size_t>(y) * pixels_.bytesPerLine + x * bytes, &word,
                    static_cast<size_t>(bytes));
      }
    mprotect(rows_, size_, PROT_READ);
    pixels_.rows = rows_;
  }
  ReadOnlyRows(const ReadOnlyRows&) = delete;
  ReadOnlyRows& operator=(const ReadOnlyRows&) = delete;
  ~ReadOnlyRows() {
    if (rows_ != nullptr) munmap(rows_, size_);
  }
  const ScreenPixels& pixels() const { return pixels_; }

 private:
  ScreenPixels pixels_;
  uint8_t* rows_ = nullptr;
  size_t size_ = 0;
};

constexpr PixelRect kHole{100, 200, 67, 45};

// A screen whose every grab is the same read-only rows, with a pointer and an arrow that is
// partly transparent.
class ReadOnlyScreen final : public ScreenDevice {
 public:
  explicit ReadOnlyScreen(const ReadOnlyRows& rows) : rows_(rows) {}
  TargetSet SupportedTargets() const override { return {CaptureTarget::Frame}; }
  int Depth() const override { return rows_.pixels().depth; }
  PixelRect DesktopRect() const override { return {0, 0, 1000, 1000}; }
  std::optional<PixelRect> ActiveWindowRect() override { return std::nullopt; }
  bool Grab(const PixelRect&, ScreenPixels& pixels) override {
    pixels = rows_.pixels();
    return true;
  }
  std::string GrabFailure() const override { return {}; }
  PixelPoint PointerPosition() override { return pointer; }
  const CursorPicture& Arrow() override { return arrow; }

  PixelPoint pointer;
  CursorPicture arrow{5, 7, 1, 1, ArrowPixels()};

 private:
  static std::vector<uint32_t> ArrowPixels() {
    std::vector<uint32_t> argb(35);
    for (size_t i = 0; i < argb.size(); ++i)  // opaque black, half white, transparent
      argb[i] = i % 3 == 0 ? 0xff000000u : i % 3 == 1 ? 0x80808080u : 0u;
    return argb;
  }
  const ReadOnlyRows& rows_;
};

class Hole final : public FrameHole {
 public:
  std::optional<PixelRect> HoleRect() const override { return kHole; }
};

class NoClipboard final : public ClipboardPixelSource {
 public:
  bool Take(ScreenPixels&) override { return false; }
  std::string TakeFailure() const override { return {}; }
};

// Black pixels along rows 10 to 13 from x = 20, three a byte of the text; it says so.
class BarStamper final : public TextStamper {
 public:
  void Stamp(DrawablePixels& pixels, std::string_view text) override {
    const int bytes = pixels.bitsPerPixel / 8;
    for (int y = 10; y < 14 && y < pixels.height; ++y)
      for (int x = 20; x < 20 + 3 * static_cast<int>(text.size()) && x < pixels.width; ++x)
        std::memset(pixels.rows + static_cast<size_t>(y) * pixels.bytesPerLine + x * bytes, 0,
                    static_cast<size_t>(bytes));
  }
  int Rows(std::string_view) const override { return 14; }
};

struct Layout {
  const char* name;
  int depth, bitsPerPixel;
  ChannelMasks masks;
  bool inPlace;  // the writers read the grab as it lies
};

struct Overlay {
  const char* name;
  std::optional<PixelPoint> pointer;  // in the hole; none: no arrow
  const char* text;
  std::vector<RowSpan> copied;  // the rows taken from the engine's copies, the arrow's first
};

void PrintTo(const Layout& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const Overlay& c, std::ostream* os) {
  *os << c.name;
}

class HeldPicture : public ::testing::TestWithParam<std::tuple<Layout, Overlay>> {};

// The files of a capture whose grab is only read are those of the road that drew on the grab
// itself and converted all of it into the block, byte for byte; only the rows under the arrow and
// the text are copied, and every other row is the grab's own.
TEST_P(HeldPicture, WritesTheFilesOfTheCopyingRoad) {
  const auto& [layout, overlay] = GetParam();
  const ReadOnlyRows rows(kHole.width, kHole.height, layout.depth, layout.bitsPerPixel,
                          layout.masks);
  ASSERT_NE(rows.pixels().rows, nullptr);
  ReadOnlyScreen screen(rows);
  Hole hole;
  NoClipboard clipboard;
  BarStamper stamper;
  CaptureEngine engine(screen, hole, clipboard, stamper);
  const PixelPoint pointer =
      overlay.pointer ? PixelPoint{kHole.x + overlay.pointer->x, kHole.y + overlay.pointer->y}
                      : PixelPoint{};
  screen.pointer = pointer;

  CapturedImage image;
  ASSERT_EQ(
      engine.CaptureToImage(image, CaptureTarget::Frame, overlay.pointer ? 1 : 0, overlay.text), 1);
  EXPECT_EQ(image.HeldInPlace(), layout.inPlace);
  if (layout.inPlace) {
    const PixelRows held = image.Rows();
    EXPECT_EQ(held.top, rows.pixels().rows) << "the grab's own rows";
    std::vector<RowSpan> copied;
    for (const PixelRows::Patch& patch : held.patches)
      if (patch.count > 0) copied.push_back({patch.first, patch.count});
    EXPECT_EQ(copied, overlay.copied);
  }

  // The road that drew on a copy of the whole grab.
  const ScreenPixels& grab = rows.pixels();
  std::vector<uint8_t> whole(grab.rows,
                             grab.rows + static_cast<size_t>(grab.bytesPerLine) * grab.height);
  DrawablePixels drawn{grab.width,        grab.height,  grab.depth, grab.bitsPerPixel,
                       grab.bytesPerLine, whole.data(), grab.masks};
  if (overlay.pointer)
    CaptureEngine::DrawArrow(drawn, screen.arrow, pointer, kHole.x, kHole.y, kHole.Right(),
                             kHole.Bottom());
  if (*overlay.text != '\0') stamper.Stamp(drawn, overlay.text);
  CapturedImage copied;
  ASSERT_EQ(CaptureEngine::ExtractDib(drawn.Read(), copied), 1);

  TempDir dir;
  FileImageWriter writer;
  const std::string a = dir / "a", b = dir / "b";
  ASSERT_EQ(writer.WriteBmp(image, (a + ".bmp").c_str(), OutputName::Chosen), 1);
  ASSERT_EQ(WriteBmpFile(&copied.header(), copied.pixels(), (b + ".bmp").c_str()), 1);
  EXPECT_EQ(ReadBytes(a + ".bmp"), ReadBytes(b + ".bmp")) << "BMP";
  for (const int quality : {75, 100}) {
    ASSERT_EQ(writer.WriteJpeg(image, quality, (a + ".jpg").c_str(), OutputName::Chosen), 1);
    ASSERT_EQ(WriteJpegFile(&copied.header(), copied.pixels(), quality, (b + ".jpg").c_str()), 1);
    EXPECT_EQ(ReadBytes(a + ".jpg"), ReadBytes(b + ".jpg")) << "JPEG " << quality;
  }
  ASSERT_EQ(writer.WritePng(image, (a + ".png").c_str(), OutputName::Chosen), 1);
  ASSERT_EQ(WritePngFile(&copied.header(), copied.pixels(), (b + ".png").c_str()), 1);
  EXPECT_EQ(ReadBytes(a + ".png"), ReadBytes(b + ".png")) << "PNG";
}

INSTANTIATE_TEST_SUITE_P(
    , HeldPicture,
    ::testing::Combine(
        ::testing::Values(Layout{"Bgrx", 24, 32, kMasks888, true},
                          Layout{"Depth32", 32, 32, kMasks888, true},
                          Layout{"Bgr24", 24, 24, kMasks888, true},
                          Layout{"Rgb565", 16, 16, kMasks565, false},
                          Layout{"Rgb30", 30, 32, kMasksRgb30, false}),
        ::testing::Values(
            Overlay{"Plain", std::nullopt, "", {}},
            // The arrow's seven rows from its hot spot one row above the pointer.
            Overlay{"Arrow", PixelPoint{30, 20}, "", {{19, 7}}},
            Overlay{"ArrowAtTheLeftTopCorner", PixelPoint{0, 0}, "", {{0, 6}}},
            Overlay{"ArrowCutByTheBottom", PixelPoint{60, 43}, "", {{42, 3}}},
            Overlay{"ArrowOutside", PixelPoint{-5, 20}, "", {}},
            Overlay{"Text", std::nullopt, "Glimmer", {{0, 14}}},
            Overlay{"TextAndArrowApart", PixelPoint{30, 30}, "Glimmer", {{29, 7}, {0, 14}}},
            // Rows that both cover are copied once, the text over the arrow.
            Overlay{"TextOverTheArrow", PixelPoint{25, 12}, "Glimmer", {{0, 18}}},
            Overlay{"ArrowJustBelowTheText", PixelPoint{25, 15}, "Glimmer", {{0, 21}}})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A picture held in place keeps the block as it was: not grown for it, not written, and the block's
// rows are the picture again once a capture converts into it.
TEST(HeldInPlace, LeavesTheBlockAsItIs) {
  const ReadOnlyRows bgrx(kHole.width, kHole.height, 24, 32, kMasks888);
  const ReadOnlyRows deep(kHole.width, kHole.height, 16, 16, kMasks565);
  Hole hole;
  NoClipboard clipboard;
  BarStamper stamper;
  ReadOnlyScreen sixteen(deep);
  CaptureEngine fromSixteen(sixteen, hole, clipboard, stamper);
  CapturedImage image;
  ASSERT_EQ(fromSixteen.CaptureToImage(image, CaptureTarget::Frame, 0, ""), 1);
  const uint8_t* block = image.pixels();
  const uint32_t capacity = image.capacity();
  ASSERT_NE(block, nullptr);
  std::vector<uint8_t> before(block, block + capacity);

  ReadOnlyScreen screen(bgrx);
  CaptureEngine engine(screen, hole, clipboard, stamper);
  ASSERT_EQ(engine.CaptureToImage(image, CaptureTarget::Frame, 0, ""), 1);
  EXPECT_TRUE(image.HeldInPlace());
  EXPECT_EQ(image.header().biBitCount, 32);
  EXPECT_EQ(image.header().biSizeImage, static_cast<uint32_t>(kHole.width * kHole.height * 4));
  EXPECT_EQ(image.pixels(), block);
  EXPECT_EQ(image.capacity(), capacity) << "smaller than the picture, and not grown";
  EXPECT_EQ(std::vector<uint8_t>(block, block + capacity), before);

  ASSERT_EQ(fromSixteen.CaptureToImage(image, CaptureTarget::Frame, 0, ""), 1);
  EXPECT_FALSE(image.HeldInPlace());
  EXPECT_EQ(image.Rows().top, block + (kHole.height - 1) * DibStride(kHole.width, 16));
}

}  // namespace
