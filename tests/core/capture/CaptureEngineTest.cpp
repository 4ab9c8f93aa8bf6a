#include "core/capture/CaptureEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/ClipboardPixelSource.h"
#include "core/capture/FrameHole.h"
#include "core/capture/NullScreenDevice.h"
#include "core/capture/ScreenPixelsProbe.h"
#include "core/capture/TextStamper.h"
#include "core/image/CapturedImage.h"
#include "core/image/TestPictures.h"

namespace {

// What each screen pixel shows in the stand-in: its place in its colour.
uint32_t PatternAt(int x, int y) {
  // Red is 0x80 throughout, green is x and blue is y: (30, 20) gives 0x801e14. So no screen pixel
  // is black or white, and the black beyond the desktop, the black text and the white arrow all
  // stand out. Both coordinates have to lie in 0 to 255 to stay in their own byte.
  return 0x800000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
}

// A screen of 64 x 32 pixels at 24 bits in 32-bit words, each showing PatternAt; a grab of a
// rectangle partly off it comes out black there.
class StandInScreen final : public ScreenDevice {
 public:
  TargetSet SupportedTargets() const override { return targets; }
  int Depth() const override { return depth; }
  PixelRect DesktopRect() const override { return {0, 0, 64, 32}; }
  std::optional<PixelRect> ActiveWindowRect() override { return active; }
  // The pixels handed out point into rows_, so they hold only until the next Grab or the end of
  // this object.
  bool Grab(const PixelRect& rect, ScreenPixels& pixels) override {
    // Noted before the failure switch is looked at, so that a failed grab counts as a read of the
    // screen as well.
    grabs.push_back(rect);
    if (!grabs_) return false;
    // The zeros are what remains black where the rectangle leaves the desktop.
    rows_.assign(static_cast<size_t>(rect.width) * rect.height, 0);
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x)
        if (DesktopRect().Contains({rect.x + x, rect.y + y}))
          rows_[static_cast<size_t>(y) * rect.width + x] = PatternAt(rect.x + x, rect.y + y);
    pixels = {rect.width, rect.height,    depth,
              32,         rect.width * 4, reinterpret_cast<uint8_t*>(rows_.data()),
              masks};
    return true;
  }
  std::string GrabFailure() const override { return "the stand-in's grab failed"; }
  // Says yes only for exactly the rectangle grabbed last. A capture of another area thus counts as
  // changed even while the unchanged switch is on.
  bool UnchangedSinceLastGrab(const PixelRect& rect) override {
    return unchanged && grabs_ && !grabs.empty() && grabs.back() == rect;
  }
  PixelPoint PointerPosition() override { return pointer; }
  const CursorPicture& Arrow() override { return arrow; }
  // Keeps what the engine asked for and answers with the embeds switch. It draws no pointer in
  // either case, so an arrow found in the picture was drawn by the engine.
  bool EmbedsCursor(bool shown) override {
    cursorShown = shown;
    return embeds;
  }

  // The clipboard is left out on purpose: the engine has to add it to what the screen offers.
  TargetSet targets{CaptureTarget::Frame, CaptureTarget::Desktop, CaptureTarget::Foreground};
  int depth = 24;
  ChannelMasks masks = kMasks888;
  std::optional<PixelRect> active;
  // A switch that makes Grab fail when false, not to be mixed up with grabs, the log of the
  // rectangles asked for.
  bool grabs_ = true;
  std::vector<PixelRect> grabs;
  // A 2 x 2 opaque white arrow with its hot spot at its top-left.
  CursorPicture arrow{2, 2, 0, 0, std::vector<uint32_t>(4, 0xffffffffu)};
  PixelPoint pointer{30, 20};
  bool embeds = false;
  // Empty until the engine calls EmbedsCursor, which tells "never told" from "told false".
  std::optional<bool> cursorShown;
  bool unchanged = false;  // whether nothing was drawn since the last grab

 private:
  std::vector<uint32_t> rows_;
};

class StandInHole final : public FrameHole {
 public:
  std::optional<PixelRect> HoleRect() const override { return hole; }
  // Lies wholly on the 64 x 32 desktop, so a frame capture has no black part.
  std::optional<PixelRect> hole = PixelRect(5, 6, 10, 8);
};

// A clipboard that holds a 3 x 2 picture of 16 bits, 5-6-5, or none.
class StandInClipboard final : public ClipboardPixelSource {
 public:
  bool Take(ScreenPixels& pixels) override {
    if (!holds) return false;
    rows_.assign(6, 0xf81f);  // magenta
    // A line here is 6 bytes, while a line of a DIB is padded to a multiple of four, here 8. A
    // plain copy of the whole block would therefore shift the second row.
    pixels = {3, 2, 16, 16, 6, reinterpret_cast<uint8_t*>(rows_.data()), kMasks565};
    return true;
  }
  std::string TakeFailure() const override { return "nothing on the stand-in's clipboard"; }
  bool holds = true;

 private:
  std::vector<uint16_t> rows_;
};

// Writes as many black pixels as the text has bytes, in a row from (20, 10), and notes what it
// was given.
class StandInStamper final : public TextStamper {
 public:
  // Counts bytes and not characters: the two characters of "日付" are six bytes in UTF-8 and blacken
  // x = 20 to 25.
  void Stamp(DrawablePixels& pixels, std::string_view text) override {
    texts.emplace_back(text);
    layouts.push_back(pixels.bitsPerPixel);
    const int bytes = pixels.bitsPerPixel / 8;
    // With ten rows or fewer there is no row 10 to write to; the loop below stops at the right
    // edge in the same way.
    if (pixels.height <= 10) return;
    for (int i = 0; i < static_cast<int>(text.size()) && 20 + i < pixels.width; ++i)
      std::memset(pixels.rows + static_cast<size_t>(10) * pixels.bytesPerLine + (20 + i) * bytes, 0,
                  static_cast<size_t>(bytes));
  }
  // The row of the text and the one below it.
  int Rows(std::string_view) const override { return 12; }
  std::vector<std::string> texts;
  std::vector<int> layouts;
};

struct Engine {
  StandInScreen screen;
  StandInHole hole;
  StandInClipboard clipboard;
  StandInStamper stamper;
  CaptureEngine engine{screen, hole, clipboard, stamper};
};

// ---- The arrow's clipping and drawing, on a picture of known pixels.

struct ArrowCase {
  const char* name;
  PixelPoint pointer;
  // Whether the limit tests let the arrow through, which is not the same as whether any of it
  // shows: at the right and bottom limits it passes and still leaves no pixel.
  bool drawn;
};

void PrintTo(const ArrowCase& c, std::ostream* os) {
  *os << c.name;
}

class ArrowClipping : public ::testing::TestWithParam<ArrowCase> {};

// A 4 x 8 opaque white arrow with its hot spot at (1, 2) over a black area of 10 x 10 pixels
// whose top-left shows the screen point (100, 200). Just outside the left or top it would still
// reach into the area, were it drawn.
TEST_P(ArrowClipping, DrawsOnlyWhereTheTestsAllow) {
  CursorPicture arrow{4, 8, 1, 2, std::vector<uint32_t>(32, 0xffffffffu)};
  // Ten lines of 40 bytes: 10 pixels of 4 bytes each, with no padding.
  std::vector<uint8_t> rows(10 * 40, 0);
  DrawablePixels pixels{10, 10, 24, 32, 40, rows.data(), kMasks888};
  // The last four numbers are the area's left, top, right and bottom on the screen; right and
  // bottom are the first column and row outside it.
  CaptureEngine::DrawArrow(pixels, arrow, GetParam().pointer, 100, 200, 110, 210);
  int white = 0;
  // Counts every white pixel of the area, so one drawn in a wrong place spoils the sum.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      white += RawPixel(pixels, x, y) == 0xffffffu;
  if (!GetParam().drawn) {
    EXPECT_EQ(white, 0);
    return;
  }
  // Where it lands: its top-left at the pointer less the hot spot, clipped to the area.
  const int left = GetParam().pointer.x - 1 - 100, top = GetParam().pointer.y - 2 - 200;
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + 4, 10), y1 = std::min(top + 8, 10);
  const int width = std::max(x1 - x0, 0), height = std::max(y1 - y0, 0);
  EXPECT_EQ(white, width * height);
  // The count alone would accept an arrow of the right size in the wrong place, so its first
  // visible pixel is checked too.
  if (width > 0 && height > 0) {
    EXPECT_EQ(RawPixel(pixels, x0, y0), 0xffffffu);
  }
}

// Each pair lies one pixel to either side of a limit. In JustLeftOfTheArea 98 + 1 = 99 is below
// 100, so nothing is drawn, although the picture would cover the columns 97 to 100 and touch the
// area's first one.
INSTANTIATE_TEST_SUITE_P(
    Edges, ArrowClipping,
    ::testing::Values(ArrowCase{"Inside", {105, 205}, true},
                      // px + hx = left - 1: left out, though the arrow's picture would reach in.
                      ArrowCase{"JustLeftOfTheArea", {98, 205}, false},
                      ArrowCase{"AtTheLeftLimit", {99, 205}, true},
                      // py + hy = top - 1.
                      ArrowCase{"JustAboveTheArea", {105, 197}, false},
                      ArrowCase{"AtTheTopLimit", {105, 198}, true},
                      // px - hx = right passes the test and is drawn wholly outside: nothing shows.
                      ArrowCase{"AtTheRightLimit", {111, 205}, true},
                      ArrowCase{"BeyondTheRight", {112, 205}, false},
                      ArrowCase{"AtTheBottomLimit", {105, 212}, true},
                      ArrowCase{"BeyondTheBottom", {105, 213}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArrowDrawing, BlendsThroughItsAlphaAtEveryDepth) {
  // One opaque black pixel, one half-transparent white one (premultiplied), one transparent.
  CursorPicture arrow{3, 1, 0, 0, {0xff000000u, 0x80808080u, 0x00000000u}};
  // Depths 24 and 30 are stored in 32-bit words, 16 and 15 in 16-bit ones.
  for (int depth : {24, 30, 16, 15}) {
    const int bpp = depth >= 24 ? 32 : 16;
    std::vector<uint8_t> rows(3 * bpp / 8, 0);
    // A mid-grey screen: 0x404040, in each depth's own layout.
    const uint32_t grey = StoredColour(depth == 15 ? 24 : depth, 0x404040u);
    // Depth 15 has its word written out: 0x40 cut to five bits is 8, and 8 << 10 | 8 << 5 | 8 is
    // 0x2108.
    const uint32_t stored = depth == 15 ? 0x2108u : grey;
    for (int x = 0; x < 3; ++x)
      std::memcpy(rows.data() + x * bpp / 8, &stored, bpp / 8);
    DrawablePixels pixels{3, 1, depth, bpp, 3 * bpp / 8, rows.data(), MasksOfDepth(depth)};
    CaptureEngine::DrawArrow(pixels, arrow, PixelPoint{0, 0}, 0, 0, 3, 1);
    SCOPED_TRACE(depth);
    EXPECT_EQ(RawPixel(pixels, 0, 0), 0u);
    EXPECT_EQ(RawPixel(pixels, 2, 0), stored) << "transparent leaves the screen";
    // 0x80 + 0x40 * 0x7f / 0xff = 0xa0 in every channel, then cut to the depth's bits.
    const uint32_t mixed = depth == 15 ? 0x5294u : StoredColour(depth, 0xa0a0a0u);
    EXPECT_EQ(RawPixel(pixels, 1, 0), mixed);
  }
}

// ---- Screen layouts, each read by its visual's masks.

struct LayoutCase {
  const char* name;
  int depth, bitsPerPixel;
  ChannelMasks masks;
  // The word as it lies in the screen's buffer, unused bits included; dibWord is what DibPixel has
  // to read once it is extracted.
  uint32_t screenWord;
  std::optional<uint32_t> dibWord;  // none: no picture
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ScreenLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScreenLayouts, GiveTheTopBitsOfEachChannelOrNoPicture) {
  const LayoutCase& c = GetParam();
  const int bytes = c.bitsPerPixel / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(bytes) * 6, 0);
  for (int x = 0; x < 6; ++x)
    std::memcpy(rows.data() + x * bytes, &c.screenWord, static_cast<size_t>(bytes));
  ScreenPixels pixels{3, 2, c.depth, c.bitsPerPixel, 3 * bytes, rows.data(), c.masks};
  CapturedImage image;
  ASSERT_EQ(CaptureEngine::ExtractDib(pixels, image), c.dibWord ? 1 : 0);
  if (!c.dibWord) {
    EXPECT_EQ(image.pixels(), nullptr) << "left as it was";
    return;
  }
  EXPECT_EQ(image.header().biBitCount, c.bitsPerPixel == 16 ? 16 : c.bitsPerPixel);
  // The last pixel lies in the second row, so it comes out right only if both line lengths were
  // respected.
  EXPECT_EQ(DibPixel(image, 2, 1), *c.dibWord);
  EXPECT_EQ(DibPixel(image, 0, 0), *c.dibWord);
  // The source words of Bgrx and Depth32 have 0xff and 0x80 in that byte, so the zero shows that
  // it was cleared and not copied.
  if (c.bitsPerPixel == 32) {
    EXPECT_EQ(image.pixels()[3], 0) << "the fourth byte carries no colour";
  }
}

// The same three fields of 10 bits with red and blue exchanged. The two cases that use them hold
// words exchanged likewise, and so expect one and the same colour.
constexpr ChannelMasks kRgb30{0x3ff00000, 0x000ffc00, 0x000003ff};
constexpr ChannelMasks kBgr30{0x000003ff, 0x000ffc00, 0x3ff00000};

// A channel keeps its top bits: 0x201 of 10 bits becomes 0x201 >> 2 = 0x80. In Rgb565 green loses
// its lowest bit, which turns 0xf81f into 0x7c1f; in Rgb555 the unused top bit of 0xfc1f is
// dropped for the same result. Reversed channels are read at 32 bits with 10 bits each but refused
// at 16 and 24 bits. Masks that are missing, overlap, have a gap or are only six bits wide give no
// picture.
INSTANTIATE_TEST_SUITE_P(
    , ScreenLayouts,
    ::testing::Values(
        LayoutCase{"Bgrx", 24, 32, kMasks888, 0xff123456u, 0x123456u},
        LayoutCase{"Depth32", 32, 32, kMasks888, 0x80123456u, 0x123456u},
        // 10 bits a channel: red 0x3ff, green 0x201, blue 0x0ff give ff, 80 and 3f.
        LayoutCase{"Rgb30", 30, 32, kRgb30, 0x3ff << 20 | 0x201 << 10 | 0x0ff, 0xff803fu},
        LayoutCase{"Bgr30", 30, 32, kBgr30, 0x0ff << 20 | 0x201 << 10 | 0x3ff, 0xff803fu},
        LayoutCase{"RgbxInTheHighBytes",
                   24,
                   32,
                   {0xff000000, 0x00ff0000, 0x0000ff00},
                   0x123456ffu,
                   0x123456u},
        LayoutCase{"Rgb565", 16, 16, kMasks565, 0xf81f, 0x7c1f},
        LayoutCase{"Rgb555", 15, 16, kMasks555, 0xfc1f, 0x7c1f},
        LayoutCase{"Bgr888", 24, 24, kMasks888, 0x563412, 0x563412},
        LayoutCase{"Bgr565", 16, 16, {0x001f, 0x07e0, 0xf800}, 0xf800, std::nullopt},
        LayoutCase{"SixBitChannels", 18, 32, {0x3f000, 0x00fc0, 0x0003f}, 0x3ffff, std::nullopt},
        LayoutCase{"MaskWithAGap", 24, 32, {0xf0f000, 0x000ff0, 0x00000f}, 0, std::nullopt},
        LayoutCase{"OverlappingMasks", 24, 32, {0xffff00, 0x00ff00, 0x0000ff}, 0, std::nullopt},
        LayoutCase{"NoMasks", 24, 32, {}, 0, std::nullopt},
        LayoutCase{"Rgb24Reversed", 24, 24, {0x0000ff, 0x00ff00, 0xff0000}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The target switch over stand-in devices.

struct TargetCase {
  const char* name;
  CaptureTarget target;
  // What the case changes in the stand-ins before the capture.
  void (*arrange)(Engine&);
  // The picture: its size and its top-left pixel; none for no picture and then the failure.
  std::optional<PixelRect> shows;
  // Compared only where shows is empty, so the cases that succeed leave it blank.
  const char* failure;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class TargetSwitch : public ::testing::TestWithParam<TargetCase> {};

// Makes one capture with neither arrow nor text, so that the picture holds bare screen or
// clipboard pixels. For a screen target, shows is at once the rectangle that must have been
// grabbed and the size of the picture; for the clipboard only its size counts.
TEST_P(TargetSwitch, TakesTheTargetsPixelsOrLeavesTheImage) {
  const TargetCase& c = GetParam();
  Engine e;
  // Set before arrange runs, so that NoActiveWindow can take it away again.
  e.screen.active = PixelRect(2, 3, 7, 5);
  c.arrange(e);
  CapturedImage image;
  ASSERT_EQ(e.engine.CaptureToImage(image, c.target, 0, ""), c.shows ? 1 : 0);
  if (!c.shows) {
    EXPECT_EQ(image.pixels(), nullptr) << "left as it was";
    EXPECT_EQ(e.engine.CaptureFailure(), c.failure);
    return;
  }
  const BitmapInfoHeader& h = image.header();
  EXPECT_EQ(h.biWidth, c.shows->width);
  EXPECT_EQ(h.biHeight, c.shows->height);
  // The clipboard's pixels do not follow PatternAt, so they are checked here and the test ends
  // before the checks on grabs.
  if (c.target == CaptureTarget::Clipboard) {
    EXPECT_EQ(h.biBitCount, 16);
    EXPECT_EQ(DibPixel(image, 2, 1), 0x7c1fu) << "5-6-5 as 5-5-5";
    EXPECT_TRUE(e.screen.grabs.empty()) << "the screen is not read";
    return;
  }
  ASSERT_EQ(e.screen.grabs.size(), 1u);
  EXPECT_EQ(e.screen.grabs[0], *c.shows);
  EXPECT_EQ(DibPixel(image, 0, 0), PatternAt(c.shows->x, c.shows->y));
  // Together with the first pixel this pins both ends of the picture: a shift, a swapped row order
  // or a wrong line length would show in one of them.
  EXPECT_EQ(DibPixel(image, c.shows->width - 1, c.shows->height - 1),
            PatternAt(c.shows->Right() - 1, c.shows->Bottom() - 1));
}

void AsItIs(Engine&) {}

INSTANTIATE_TEST_SUITE_P(
    , TargetSwitch,
    ::testing::Values(
        TargetCase{"FrameTakesItsHole", CaptureTarget::Frame, AsItIs, PixelRect(5, 6, 10, 8), ""},
        TargetCase{"FrameLowerThanItsBand", CaptureTarget::Frame,
                   [](Engine& e) { e.hole.hole.reset(); }, std::nullopt,
                   "the frame is lower than its status band"},
        TargetCase{"Desktop", CaptureTarget::Desktop, AsItIs, PixelRect(0, 0, 64, 32), ""},
        TargetCase{"ActiveWindow", CaptureTarget::Foreground, AsItIs, PixelRect(2, 3, 7, 5), ""},
        TargetCase{"NoActiveWindow", CaptureTarget::Foreground,
                   [](Engine& e) { e.screen.active.reset(); }, std::nullopt, "no window is active"},
        TargetCase{"Clipboard", CaptureTarget::Clipboard, AsItIs, PixelRect(0, 0, 3, 2), ""},
        TargetCase{"NoClipboardPicture", CaptureTarget::Clipboard,
                   [](Engine& e) { e.clipboard.holds = false; }, std::nullopt,
                   "nothing on the stand-in's clipboard"},
        TargetCase{"UnknownTarget", TargetOf(4), AsItIs, std::nullopt, "no such source: 4"},
        TargetCase{"NegativeTarget", TargetOf(-1), AsItIs, std::nullopt, "no such source: -1"},
        TargetCase{"PaletteScreen", CaptureTarget::Desktop, [](Engine& e) { e.screen.depth = 8; },
                   std::nullopt, "a screen of 8 bits a pixel, with a palette"},
        TargetCase{"NoScreen", CaptureTarget::Frame, [](Engine& e) { e.screen.depth = 0; },
                   std::nullopt, "the stand-in's grab failed"},
        TargetCase{"GrabFails", CaptureTarget::Foreground,
                   [](Engine& e) { e.screen.grabs_ = false; }, std::nullopt,
                   "the stand-in's grab failed"},
        // Read right by the extraction, but not a layout that a screen capture takes.
        TargetCase{"UnreadLayout", CaptureTarget::Desktop,
                   [](Engine& e) {
                     // Printed in hexadecimal without leading zeros, which is why the text below
                     // says ff0000 and ff00.
                     e.screen.masks = {0xff000000, 0x00ff0000, 0x0000ff00};
                   },
                   std::nullopt, "pixels of 32 bits with the masks ff000000, ff0000, ff00"}),
    [](const auto& info) { return std::string(info.param.name); });

// A region of the desktop asked for by its rectangle: grabbed as it lies, the part off the desktop
// black; one of no size or wholly off the desktop gives no picture and reads nothing.
struct RegionCase {
  const char* name;
  PixelRect region;
  bool shows;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
  *os << c.name;
}

class RegionCapture : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionCapture, GrabsTheRegionOrNothing) {
  const RegionCase& c = GetParam();
  Engine e;
  CapturedImage image;
  ASSERT_EQ(e.engine.CaptureRegion(image, c.region, 0), c.shows ? 1 : 0);
  if (!c.shows) {
    // The region has to be refused before the screen is read, not after a grab that came out
    // black.
    EXPECT_TRUE(e.screen.grabs.empty());
    EXPECT_EQ(image.pixels(), nullptr) << "left as it was";
    EXPECT_EQ(e.engine.CaptureFailure(), "the region lies off the desktop");
    return;
  }
  // The grab gets the region unclipped, so the picture keeps the size asked for even where part of
  // it is off the desktop.
  ASSERT_EQ(e.screen.grabs, std::vector<PixelRect>{c.region});
  EXPECT_EQ(image.header().biWidth, c.region.width);
  EXPECT_EQ(image.header().biHeight, c.region.height);
  const PixelPoint last{c.region.Right() - 1, c.region.Bottom() - 1};
  // For PartlyOff the last pixel is (60 + 10 - 1, 30 + 10 - 1) = (69, 39), off the desktop and so
  // black; only the first 4 x 2 pixels of that region show the screen.
  EXPECT_EQ(DibPixel(image, c.region.width - 1, c.region.height - 1),
            e.screen.DesktopRect().Contains(last) ? PatternAt(last.x, last.y) : 0u);
}

// The refused regions touch the desktop's edge without sharing a pixel: column 64 is the first one
// past the right, and a top of -5 with a height of 5 ends at row -1. OneCornerPixel is the
// smallest overlap, the last pixel (63, 31).
INSTANTIATE_TEST_SUITE_P(
    , RegionCapture,
    ::testing::Values(RegionCase{"Inside", PixelRect(3, 4, 10, 6), true},
                      RegionCase{"TheWholeDesktop", PixelRect(0, 0, 64, 32), true},
                      RegionCase{"PartlyOff", PixelRect(60, 30, 10, 10), true},
                      RegionCase{"OneCornerPixel", PixelRect(63, 31, 1, 1), true},
                      RegionCase{"NoWidth", PixelRect(3, 4, 0, 6), false},
                      RegionCase{"NegativeHeight", PixelRect(3, 4, 5, -1), false},
                      RegionCase{"RightOfTheDesktop", PixelRect(64, 0, 5, 5), false},
                      RegionCase{"AboveTheDesktop", PixelRect(0, -5, 5, 5), false},
                      RegionCase{"LeftAndBelow", PixelRect(-10, 32, 5, 5), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the platform offers no screen: every capture but the clipboard's gives no picture, and
// only the clipboard is offered.
TEST(CaptureWithoutDevice, GivesNoPicture) {
  NullScreenDevice screen;
  StandInHole hole;
  StandInClipboard clipboard;
  // Emptied so that the clipboard fails as well; the one image then has to stay unfilled through
  // all four captures.
  clipboard.holds = false;
  StandInStamper stamper;
  CaptureEngine engine(screen, hole, clipboard, stamper);
  CapturedImage image;
  for (CaptureTarget target : {CaptureTarget::Frame, CaptureTarget::Desktop,
                               CaptureTarget::Foreground, CaptureTarget::Clipboard})
    EXPECT_EQ(engine.CaptureToImage(image, target, 1, ""), 0) << static_cast<int>(target);
  EXPECT_EQ(image.pixels(), nullptr);
  // The clipboard is offered although it holds no picture at this moment: the set tells what can
  // be asked for, not what would succeed.
  EXPECT_EQ(engine.SupportedTargets(), TargetSet{CaptureTarget::Clipboard});
}

TEST(SupportedTargets, AreTheScreensAndTheClipboard) {
  Engine e;
  e.screen.targets = {CaptureTarget::Frame, CaptureTarget::Desktop};
  const TargetSet offered = e.engine.SupportedTargets();
  EXPECT_TRUE(offered.Has(CaptureTarget::Frame));
  EXPECT_TRUE(offered.Has(CaptureTarget::Desktop));
  EXPECT_FALSE(offered.Has(CaptureTarget::Foreground)) << "as on a Wayland desktop";
  EXPECT_TRUE(offered.Has(CaptureTarget::Clipboard));
  // Has must also answer for values that name no target, and the answer is no.
  EXPECT_FALSE(offered.Has(TargetOf(4)));
  EXPECT_FALSE(offered.Has(TargetOf(-1)));
}

// ---- The arrow and the text on a capture.

struct OverlayCase {
  const char* name;
  int drawCursor;
  bool embeds;  // the device draws the pointer itself
  bool arrowDrawn;
};

void PrintTo(const OverlayCase& c, std::ostream* os) {
  *os << c.name;
}

class ArrowOverlay : public ::testing::TestWithParam<OverlayCase> {};

// Looks at the 4 x 4 pixels around the 2 x 2 arrow at (30, 20), so that an arrow one pixel off or
// too large would show against the pattern.
TEST_P(ArrowOverlay, DrawnAtThePointerOnlyWhenAskedAndNotDrawnByTheDevice) {
  const OverlayCase& c = GetParam();
  Engine e;
  e.screen.embeds = c.embeds;
  CapturedImage image;
  ASSERT_EQ(e.engine.CaptureToImage(image, CaptureTarget::Desktop, c.drawCursor, ""), 1);
  // An unset value equals neither true nor false, so this also fails if the device was never told.
  EXPECT_EQ(e.screen.cursorShown, c.drawCursor != 0) << "the device is told";
  for (int y = 19; y <= 22; ++y) {
    for (int x = 29; x <= 32; ++x) {
      // The hot spot is (0, 0), so the arrow covers x 30 and 31 and y 20 and 21.
      const bool underArrow = x >= 30 && x < 32 && y >= 20 && y < 22;
      EXPECT_EQ(DibPixel(image, x, y), underArrow && c.arrowDrawn ? 0xffffffu : PatternAt(x, y))
          << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ArrowOverlay,
                         ::testing::Values(OverlayCase{"Asked", 1, false, true},
                                           OverlayCase{"NotAsked", 0, false, false},
                                           OverlayCase{"DrawnByTheDevice", 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OverlayText, IsStampedAtTwentyTenOnScreenAndClipboardCaptures) {
  Engine e;
  CapturedImage image;
  // Over the arrow: the text is the last thing drawn.
  e.screen.pointer = {20, 10};
  ASSERT_EQ(e.engine.CaptureToImage(image, CaptureTarget::Desktop, 1, "日付"), 1);
  ASSERT_EQ(e.stamper.texts, std::vector<std::string>{"日付"});
  EXPECT_EQ(e.stamper.layouts, std::vector<int>{32});
  // Six bytes blacken x = 20 to 25. The pixels at 19, 26 and 27 still show the screen, so the text
  // neither starts early nor runs on.
  for (int x = 19; x <= 27; ++x)
    EXPECT_EQ(DibPixel(image, x, 10), x >= 20 && x < 26 ? 0u : PatternAt(x, 10)) << x;
  // The stamper writes row 10 only, so the arrow's second row stays visible and proves that the
  // arrow was drawn as well.
  EXPECT_EQ(DibPixel(image, 21, 11), 0xffffffu) << "the arrow below the text";

  // The clipboard's picture is stamped at its own depth.
  e.stamper.texts.clear();
  e.stamper.layouts.clear();
  ASSERT_EQ(e.engine.CaptureToImage(image, CaptureTarget::Clipboard, 0, "x"), 1);
  EXPECT_EQ(e.stamper.texts, std::vector<std::string>{"x"});
  EXPECT_EQ(e.stamper.layouts, std::vector<int>{16});

  // No text, nothing stamped.
  e.stamper.texts.clear();
  // Asked of both ways to a picture, the clipboard and the screen, since either could call the
  // stamper.
  ASSERT_EQ(e.engine.CaptureToImage(image, CaptureTarget::Clipboard, 0, ""), 1);
  ASSERT_EQ(e.engine.CaptureToImage(image, CaptureTarget::Frame, 0, ""), 1);
  EXPECT_TRUE(e.stamper.texts.empty());
}

}  // namespace

namespace {

// ---- A capture taken the same way as the last one, of a screen that has not changed.

using Take = std::function<int(Engine&, CapturedImage&)>;

Take Taking(CaptureTarget target, int drawCursor = 0, std::string text = "") {
  // Captures by value: the text has to outlive this call, as the case table runs the function
  // later, and more than once.
  return [=](Engine& e, CapturedImage& image) {
    return e.engine.CaptureToImage(image, target, drawCursor, text);
  };
}

// Two captures into the same image with a change between them. The second is run again on a fresh
// engine to get the picture to compare with, so it may depend only on the engine and image it is
// given.
struct ReuseCase {
  const char* name;
  Take first;
  std::function<void(Engine&, CapturedImage&)> between;
  Take second;
  bool reused;
};

void PrintTo(const ReuseCase& c, std::ostream* os) {
  *os << c.name;
}

class PictureReuse : public ::testing::TestWithParam<ReuseCase> {};

const auto kNothing = [](Engine&, CapturedImage&) {};

// The second capture keeps the first one's picture, grabbing nothing, only where it is the very
// picture that a grab would give; the image holds that picture either way.
TEST_P(PictureReuse, OnlyWhereNothingInThePictureCanHaveChanged) {
  const ReuseCase& c = GetParam();
  Engine e;
  // The device reports no change unless a case says otherwise. Whatever else forbids the reuse,
  // such as another text or a moved arrow, the engine then has to notice by itself.
  e.screen.unchanged = true;
  e.screen.active = PixelRect(3, 4, 20, 10);
  CapturedImage image;
  ASSERT_EQ(c.first(e, image), 1);
  EXPECT_FALSE(e.engine.ReusedLastPicture());
  c.between(e, image);
  // Counted after the change between the captures, so that only the second capture's own grab is
  // measured.
  const size_t grabs = e.screen.grabs.size();
  ASSERT_EQ(c.second(e, image), 1);
  EXPECT_EQ(e.engine.ReusedLastPicture(), c.reused);
  // A reuse grabs nothing, and any other capture exactly once.
  EXPECT_EQ(e.screen.grabs.size(), grabs + (c.reused ? 0 : 1));

  // What a capture of the same screen that keeps nothing gives.
  Engine fresh;
  fresh.screen.active = e.screen.active;
  fresh.screen.pointer = e.screen.pointer;
  fresh.screen.embeds = e.screen.embeds;
  fresh.hole.hole = e.hole.hole;
  CapturedImage want;
  ASSERT_EQ(c.second(fresh, want), 1);
  ASSERT_EQ(image.header().biWidth, want.header().biWidth);
  ASSERT_EQ(image.header().biHeight, want.header().biHeight);
  ASSERT_EQ(image.header().biSizeImage, want.header().biSizeImage);
  // Goes through DibPixel over the whole picture, since a stale arrow, text or strip of screen
  // might be wrong in only a few places.
  for (int y = 0; y < want.header().biHeight; ++y)
    for (int x = 0; x < want.header().biWidth; ++x)
      ASSERT_EQ(DibPixel(image, x, y), DibPixel(want, x, y)) << x << ", " << y;
}

// A reuse needs the same rectangle, the same text, the same choice of arrow and, where the engine
// draws the arrow, the same pointer position. In TheFrameFirstThenTheDesktop the rectangle alone
// decides: the device answers only for the frame's area.
INSTANTIATE_TEST_SUITE_P(
    , PictureReuse,
    ::testing::Values(
        ReuseCase{"TheSameFrame", Taking(CaptureTarget::Frame), kNothing,
                  Taking(CaptureTarget::Frame), true},
        ReuseCase{"TheSameDesktop", Taking(CaptureTarget::Desktop), kNothing,
                  Taking(CaptureTarget::Desktop), true},
        ReuseCase{"TheSameActiveWindow", Taking(CaptureTarget::Foreground), kNothing,
                  Taking(CaptureTarget::Foreground), true},
        ReuseCase{"TheSameRegion",
                  [](Engine& e, CapturedImage& i) {
                    return e.engine.CaptureRegion(i, {1, 1, 9, 9}, 1);
                  },
                  kNothing,
                  [](Engine& e, CapturedImage& i) {
                    return e.engine.CaptureRegion(i, {1, 1, 9, 9}, 1);
                  },
                  true},
        ReuseCase{"TheDeviceSawAChange", Taking(CaptureTarget::Frame),
                  [](Engine& e, CapturedImage&) { e.screen.unchanged = false; },
                  Taking(CaptureTarget::Frame), false},
        ReuseCase{"TheFrameMoved", Taking(CaptureTarget::Frame),
                  [](Engine& e, CapturedImage&) { e.hole.hole = PixelRect(6, 6, 10, 8); },
                  Taking(CaptureTarget::Frame), false},
        ReuseCase{"TheFrameFirstThenTheDesktop", Taking(CaptureTarget::Frame), kNothing,
                  Taking(CaptureTarget::Desktop), false},
        ReuseCase{"AnotherWindowActive", Taking(CaptureTarget::Foreground),
                  [](Engine& e, CapturedImage&) { e.screen.active = PixelRect(3, 4, 21, 10); },
                  Taking(CaptureTarget::Foreground), false},
        ReuseCase{"TheArrowAtTheSamePlace", Taking(CaptureTarget::Desktop, 1), kNothing,
                  Taking(CaptureTarget::Desktop, 1), true},
        ReuseCase{"ThePointerMovedUnderTheArrow", Taking(CaptureTarget::Desktop, 1),
                  [](Engine& e, CapturedImage&) {
                    e.screen.pointer = {31, 20};
                  },
                  Taking(CaptureTarget::Desktop, 1), false},
        ReuseCase{"ThePointerMovedWithNoArrow", Taking(CaptureTarget::Desktop, 0),
                  [](Engine& e, CapturedImage&) {
                    e.screen.pointer = {31, 20};
                  },
                  Taking(CaptureTarget::Desktop, 0), true},
        // The device's own pointer is in its pixels: a move there is the device's change.
        ReuseCase{"ThePointerMovedWhereTheDeviceDrawsIt",
                  [](Engine& e, CapturedImage& i) {
                    // Set in the first capture and left on, so both captures are taken with the
                    // device in charge of the pointer.
                    e.screen.embeds = true;
                    return Taking(CaptureTarget::Desktop, 1)(e, i);
                  },
                  [](Engine& e, CapturedImage&) {
                    e.screen.pointer = {31, 20};
                  },
                  Taking(CaptureTarget::Desktop, 1), true},
        ReuseCase{"TheArrowTurnedOn", Taking(CaptureTarget::Desktop, 0), kNothing,
                  Taking(CaptureTarget::Desktop, 1), false},
        ReuseCase{"TheArrowTurnedOff", Taking(CaptureTarget::Desktop, 1), kNothing,
                  Taking(CaptureTarget::Desktop, 0), false},
        ReuseCase{"TheSameText", Taking(CaptureTarget::Desktop, 0, "日付"), kNothing,
                  Taking(CaptureTarget::Desktop, 0, "日付"), true},
        ReuseCase{"AnotherText", Taking(CaptureTarget::Desktop, 0, "日付"), kNothing,
                  Taking(CaptureTarget::Desktop, 0, "時刻"), false},
        ReuseCase{"TheClipboardBetween", Taking(CaptureTarget::Desktop),
                  [](Engine& e, CapturedImage& i) {
                    // Overwrites the image with the clipboard's picture but grabs nothing. The
                    // device therefore still calls the desktop unchanged, and the engine has to
                    // remember that the image no longer shows it.
                    ASSERT_EQ(e.engine.CaptureToImage(i, CaptureTarget::Clipboard, 0, ""), 1);
                  },
                  Taking(CaptureTarget::Desktop), false},
        ReuseCase{"AFailedCaptureBetween", Taking(CaptureTarget::Desktop),
                  [](Engine& e, CapturedImage& i) {
                    // With no active window the capture fails. The desktop is still unchanged for
                    // the device, yet the failure has to end the reuse, and the next capture grabs
                    // again.
                    e.screen.active.reset();
                    ASSERT_EQ(e.engine.CaptureToImage(i, CaptureTarget::Foreground, 0, ""), 0);
                  },
                  Taking(CaptureTarget::Desktop), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Another image holds none of the last picture: it is filled.
TEST(PictureReuseImage, NeverIntoAnotherOne) {
  Engine e;
  e.screen.unchanged = true;
  CapturedImage image, other;
  ASSERT_EQ(e.engine.CaptureToImage(image, CaptureTarget::Desktop, 0, ""), 1);
  // Everything but the image is the same as before, so only the engine's knowledge of which image
  // it filled last can lead to the second grab.
  ASSERT_EQ(e.engine.CaptureToImage(other, CaptureTarget::Desktop, 0, ""), 1);
  EXPECT_FALSE(e.engine.ReusedLastPicture());
  EXPECT_EQ(e.screen.grabs.size(), 2u);
  EXPECT_EQ(DibPixel(other, 5, 6), PatternAt(5, 6));
}

}  // namespace
