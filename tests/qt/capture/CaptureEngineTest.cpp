#include <gtest/gtest.h>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cstring>
#include <optional>
#include <tuple>

#include "qt/app/PlatformLoader.h"
#include "core/base/Clock.h"
#include "qt/capture/CCaptureWindow.h"
#include "qt/frame/CaptureFrame.h"
#include "core/capture/NullClipboardSource.h"
#include "core/capture/NullScreenDevice.h"
#include "devices/x11/PatternWindow.h"
#include "devices/x11/ScreenPixelsProbe.h"
#include "core/image/CapturedImage.h"

namespace {

// The picture's pixel at (x, y) from the top, as its raw word.
uint32_t DibPixel(const CapturedImage& image, int x, int y) {
  const BitmapInfoHeader& h = image.header();
  const size_t stride = static_cast<size_t>(DibStride(h.biWidth, h.biBitCount));
  const uint8_t* at = image.pixels() + (h.biHeight - 1 - y) * stride + x * (h.biBitCount / 8);
  uint32_t word = 0;
  std::memcpy(&word, at, h.biBitCount / 8);
  return word;
}

// What the picture holds for a colour that a screen of the given depth shows: a 10-bit screen's
// top 8 bits are the colour itself.
uint32_t DibColour(int depth, QRgb c) {
  if (depth == 16) return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
  return c & 0xffffffu;
}

// ---- The arrow's clipping and drawing, on a picture of known pixels.

struct ArrowCase {
  const char* name;
  QPoint pointer;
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
  std::vector<uint8_t> rows(10 * 40, 0);
  ScreenPixels pixels{10, 10, 24, 32, 40, rows.data(), kMasks888};
  CCaptureWindow::DrawArrow(pixels, arrow, GetParam().pointer, 100, 200, 110, 210);
  int white = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      white += RawPixel(pixels, x, y) == 0xffffffu;
  if (!GetParam().drawn) {
    EXPECT_EQ(white, 0);
    return;
  }
  // Where it lands: its top-left at the pointer less the hot spot, clipped to the area.
  const QRect expected = QRect(GetParam().pointer - QPoint(1, 2) - QPoint(100, 200), QSize(4, 8)) &
                         QRect(0, 0, 10, 10);
  EXPECT_EQ(white, expected.width() * expected.height());
  if (!expected.isEmpty()) {
    EXPECT_EQ(RawPixel(pixels, expected.left(), expected.top()), 0xffffffu);
  }
}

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
  for (int depth : {24, 30, 16, 15}) {
    const int bpp = depth >= 24 ? 32 : 16;
    std::vector<uint8_t> rows(3 * bpp / 8, 0);
    // A mid-grey screen: 0x404040, in each depth's own layout.
    const uint32_t grey = StoredColour(depth == 15 ? 24 : depth, qRgb(0x40, 0x40, 0x40));
    const uint32_t stored = depth == 15 ? 0x2108u : grey;
    for (int x = 0; x < 3; ++x)
      std::memcpy(rows.data() + x * bpp / 8, &stored, bpp / 8);
    ScreenPixels pixels{3, 1, depth, bpp, 3 * bpp / 8, rows.data(), MasksOfDepth(depth)};
    CCaptureWindow::DrawArrow(pixels, arrow, QPoint(0, 0), 0, 0, 3, 1);
    SCOPED_TRACE(depth);
    EXPECT_EQ(RawPixel(pixels, 0, 0), 0u);
    EXPECT_EQ(RawPixel(pixels, 2, 0), stored) << "transparent leaves the screen";
    // 0x80 + 0x40 * 0x7f / 0xff = 0xa0 in every channel, then cut to the depth's bits.
    const uint32_t mixed = depth == 15 ? 0x5294u : StoredColour(depth, qRgb(0xa0, 0xa0, 0xa0));
    EXPECT_EQ(RawPixel(pixels, 1, 0), mixed);
  }
}

// ---- Screen layouts, each read by its visual's masks.

struct LayoutCase {
  const char* name;
  int depth, bitsPerPixel;
  ChannelMasks masks;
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
  ASSERT_EQ(CCaptureWindow::ExtractDib(pixels, image), c.dibWord ? 1 : 0);
  if (!c.dibWord) {
    EXPECT_EQ(image.pixels(), nullptr) << "left as it was";
    return;
  }
  EXPECT_EQ(image.header().biBitCount, c.bitsPerPixel == 16 ? 16 : c.bitsPerPixel);
  EXPECT_EQ(DibPixel(image, 2, 1), *c.dibWord);
  EXPECT_EQ(DibPixel(image, 0, 0), *c.dibWord);
}

constexpr ChannelMasks kRgb30{0x3ff00000, 0x000ffc00, 0x000003ff};
constexpr ChannelMasks kBgr30{0x000003ff, 0x000ffc00, 0x3ff00000};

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

// ---- Pictures from other programs' formats.

struct FormatCase {
  const char* name;
  QImage::Format format;
  uint16_t bitCount;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class PictureDepths : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureDepths, KeepSixteenTwentyFourAndThirtyTwoBitsAndWidenTheRest) {
  // Odd widths: 101 pixels make a padded row at 16 and 24 bits, 102 at 24 bits.
  for (int width : {101, 102}) {
    QImage source(width, 3, QImage::Format_RGB32);
    source.fill(QColor(0xf8, 0x80, 0x08));
    source.setPixel(0, 0, qRgb(0x08, 0x10, 0xf8));
    QImage picture = source.convertToFormat(GetParam().format);
    CapturedImage image;
    ASSERT_EQ(CCaptureWindow::ExtractDib(picture, image), 1);
    const BitmapInfoHeader& h = image.header();
    EXPECT_EQ(h.biBitCount, GetParam().bitCount);
    EXPECT_EQ(h.biWidth, width);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biSizeImage, DibStride(width, h.biBitCount) * 3);
    const QRgb corner = picture.pixel(0, 0), rest = picture.pixel(5, 2);
    auto expect = [&](QRgb c) -> uint32_t {
      if (h.biBitCount == 16)
        return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
      return c & 0xffffffu;
    };
    EXPECT_EQ(DibPixel(image, 0, 0), expect(corner)) << "top-left, bottom-up in the block";
    EXPECT_EQ(DibPixel(image, 5, 2), expect(rest));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureDepths,
                         ::testing::Values(FormatCase{"Rgb32", QImage::Format_RGB32, 32},
                                           FormatCase{"Argb32", QImage::Format_ARGB32, 32},
                                           FormatCase{"Rgb565", QImage::Format_RGB16, 16},
                                           FormatCase{"Rgb555", QImage::Format_RGB555, 16},
                                           FormatCase{"Rgb888", QImage::Format_RGB888, 24},
                                           FormatCase{"Indexed", QImage::Format_Indexed8, 32},
                                           FormatCase{"Grey", QImage::Format_Grayscale8, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// A block left full of an earlier, larger picture: every byte that the new picture's pixels do
// not cover reads 0 again, the padding of each row and the capacity beyond the picture.
class ReusedBlock : public ::testing::TestWithParam<std::tuple<FormatCase, int>> {};

TEST_P(ReusedBlock, KeepsNothingButThePicture) {
  const auto& [format, width] = GetParam();
  CapturedImage image;
  QImage large(300, 40, QImage::Format_RGB32);
  large.fill(Qt::white);
  ASSERT_EQ(CCaptureWindow::ExtractDib(large, image), 1);
  std::memset(image.pixels(), 0xA5, image.capacity());

  QImage source(width, 5, QImage::Format_RGB32);
  source.fill(QColor(0xf8, 0xf8, 0xf8));
  ASSERT_EQ(CCaptureWindow::ExtractDib(source.convertToFormat(format.format), image), 1);
  const BitmapInfoHeader& h = image.header();
  ASSERT_EQ(h.biBitCount, format.bitCount);
  const size_t stride = static_cast<size_t>(DibStride(width, h.biBitCount));
  const size_t used = static_cast<size_t>(width) * (h.biBitCount / 8);
  for (size_t at = 0; at < image.capacity(); ++at) {
    const bool pixel = at < h.biSizeImage && at % stride < used;
    if (pixel)
      ASSERT_NE(image.pixels()[at], 0xA5) << "pixel byte " << at << " left from before";
    else
      ASSERT_EQ(image.pixels()[at], 0) << "byte " << at << " of " << image.capacity();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReusedBlock,
    ::testing::Combine(::testing::Values(FormatCase{"Rgb32", QImage::Format_RGB32, 32},
                                         FormatCase{"Rgb565", QImage::Format_RGB16, 16},
                                         FormatCase{"Rgb888", QImage::Format_RGB888, 24}),
                       ::testing::Values(101, 102, 103)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

// ---- The real screen.

class CaptureEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformDevices devices = LoadPlatformDevices();
    depth = devices.screen->Depth();
    ASSERT_GT(depth, 0) << "no X screen";
    engine = std::make_unique<CCaptureWindow>(std::move(devices), clock, false);
  }

  void Settle(PatternWindow& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      CapturedImage probe;
      return engine->CaptureToImage(probe, CaptureTarget::Desktop, 0, "") == 1 &&
             DibPixel(probe, window.x(), window.y()) == DibColour(depth, PatternWindow::kCorner);
    }));
  }

  int depth = 0;
  SteadyClock clock;
  std::unique_ptr<CCaptureWindow> engine;
};

TEST_F(CaptureEngine, DesktopHoldsTheScreenBottomUp) {
  PatternWindow window(QRect(40, 30, 101, 50));
  Settle(window);
  CapturedImage image;
  ASSERT_EQ(engine->CaptureToImage(image, CaptureTarget::Desktop, 0, ""), 1);
  const BitmapInfoHeader& h = image.header();
  const QSize screen = QGuiApplication::primaryScreen()->size() *
                       QGuiApplication::primaryScreen()->devicePixelRatio();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, screen.width());
  EXPECT_EQ(h.biHeight, screen.height());
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, depth == 16 ? 16 : 32);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, DibStride(h.biWidth, h.biBitCount) * h.biHeight);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 101; ++x)
      ASSERT_EQ(DibPixel(image, 40 + x, 30 + y), DibColour(depth, window.ColourAt(x, y)))
          << x << "," << y;
}

TEST_F(CaptureEngine, ActiveWindowWithItsFrameAndNoneWithoutOne) {
  PatternWindow window(QRect(200, 150, 160, 90), Qt::Window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CapturedImage image;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return engine->CaptureToImage(image, CaptureTarget::Foreground, 0, "") == 1 &&
           image.header().biWidth == window.frameGeometry().width() &&
           DibPixel(image, window.geometry().x() - window.frameGeometry().x(),
                    window.geometry().y() - window.frameGeometry().y()) ==
               DibColour(depth, PatternWindow::kCorner);
  }));
  EXPECT_EQ(image.header().biHeight, window.frameGeometry().height());

  window.hide();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    CapturedImage probe;
    return engine->CaptureToImage(probe, CaptureTarget::Foreground, 0, "") == 0;
  }));
  const BitmapInfoHeader before = image.header();
  EXPECT_EQ(engine->CaptureToImage(image, CaptureTarget::Foreground, 0, ""), 0);
  EXPECT_EQ(std::memcmp(&before, &image.header(), sizeof before), 0) << "left as it was";
}

// Where Qt runs on another platform than X the loader gives null devices: every capture, the
// frame's and the clipboard's too, gives no picture.
TEST(CaptureWithoutDevice, GivesNoPicture) {
  PlatformDevices devices = LoadPlatformDevices();
  const bool onX = QGuiApplication::platformName() == QStringLiteral("xcb");
  EXPECT_EQ(dynamic_cast<NullScreenDevice*>(devices.screen.get()) == nullptr, onX);
  EXPECT_EQ(dynamic_cast<NullClipboardSource*>(devices.clipboard.get()) == nullptr, onX);
  const SteadyClock clock;
  CCaptureWindow engine(
      {std::make_unique<NullScreenDevice>(), std::make_unique<NullClipboardSource>(), nullptr},
      clock, true);
  ASSERT_GT(engine.Frame().CaptureWidth(), 0);
  CapturedImage image;
  for (CaptureTarget target : {CaptureTarget::Frame, CaptureTarget::Desktop,
                               CaptureTarget::Foreground, CaptureTarget::Clipboard})
    EXPECT_EQ(engine.CaptureToImage(image, target, 1, ""), 0) << static_cast<int>(target);
  EXPECT_EQ(image.pixels(), nullptr);
}

TEST_F(CaptureEngine, UnknownTargetLeavesTheImage) {
  CapturedImage image;
  EXPECT_EQ(engine->CaptureToImage(image, TargetOf(4), 1, ""), 0);
  EXPECT_EQ(image.pixels(), nullptr);
  EXPECT_EQ(engine->CaptureToImage(image, TargetOf(-1), 0, ""), 0);
}

// The theme's arrow lands with its hot spot on the pointer that xdotool put there.
TEST_F(CaptureEngine, ArrowDrawnAtThePointerOnlyWhenAsked) {
  PatternWindow window(QRect(0, 0, 400, 400));
  Settle(window);
  ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "150", "150"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(150, 150); }));
  CapturedImage plain, withArrow;
  ASSERT_EQ(engine->CaptureToImage(plain, CaptureTarget::Desktop, 0, ""), 1);
  ASSERT_EQ(engine->CaptureToImage(withArrow, CaptureTarget::Desktop, 1, ""), 1);
  QRect changed;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      if (DibPixel(plain, x, y) != DibPixel(withArrow, x, y)) changed |= QRect(x, y, 1, 1);

  // Where the arrow has visible pixels, placed with its hot spot on the pointer. The arrow's
  // outline differs from the quadrant's colour everywhere it is opaque.
  const PlatformDevices devices = LoadPlatformDevices();
  const CursorPicture& arrow = devices.screen->Arrow();
  QRect opaque, visible;
  for (int y = 0; y < arrow.height; ++y) {
    for (int x = 0; x < arrow.width; ++x) {
      const uint32_t alpha = arrow.argb[y * arrow.width + x] >> 24;
      if (alpha >= 0x80) opaque |= QRect(x, y, 1, 1);
      if (alpha > 0) visible |= QRect(x, y, 1, 1);
    }
  }
  const QPoint at(150 - arrow.hotX, 150 - arrow.hotY);
  EXPECT_TRUE(changed.contains(opaque.translated(at))) << "the arrow's opaque part";
  EXPECT_TRUE(visible.translated(at).contains(changed)) << "nothing beyond its picture";
}

TEST_F(CaptureEngine, ClipboardPictureAtItsOwnSizeWithoutArrow) {
  QImage picture(37, 21, QImage::Format_RGB888);
  picture.fill(QColor(10, 200, 30));
  picture.setPixel(36, 20, qRgb(250, 5, 128));
  QGuiApplication::clipboard()->setImage(picture);
  CapturedImage image;
  ASSERT_EQ(engine->CaptureToImage(image, CaptureTarget::Clipboard, 1, ""), 1);
  EXPECT_EQ(image.header().biWidth, 37);
  EXPECT_EQ(image.header().biHeight, 21);
  const int bytes = image.header().biBitCount / 8;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(DibPixel(image, x, y) & 0xffffffu, picture.pixel(x, y) & 0xffffffu)
          << x << "," << y << " at " << bytes << " bytes a pixel";

  QGuiApplication::clipboard()->setText(QStringLiteral("only words"));
  EXPECT_EQ(engine->CaptureToImage(image, CaptureTarget::Clipboard, 0, ""), 0);
  EXPECT_EQ(image.header().biWidth, 37) << "left as it was";
}

// The desktop follows the screen's size when it changes between two captures (RandR).
TEST_F(CaptureEngine, DesktopFollowsAResizedScreen) {
  const QSize full = QGuiApplication::primaryScreen()->size() *
                     QGuiApplication::primaryScreen()->devicePixelRatio();
  CapturedImage image;
  ASSERT_EQ(engine->CaptureToImage(image, CaptureTarget::Desktop, 0, ""), 1);
  ASSERT_EQ(QSize(image.header().biWidth, image.header().biHeight), full);

  // Xvfb's screen can shrink below its first size and grow back to it. Shrunk, its one output
  // no longer fits and is switched off (xrandr says so on its error stream); the way back
  // switches it on again, which the tests after this one need.
  struct Screen {
    QSize full;
    ~Screen() { Resize(full); }
    void Resize(QSize to) const {
      QStringList arguments{"--fb", QStringLiteral("%1x%2").arg(to.width()).arg(to.height())};
      if (to == full) arguments << "--auto";
      QProcess xrandr;
      xrandr.setStandardOutputFile(QProcess::nullDevice());
      xrandr.setStandardErrorFile(QProcess::nullDevice());
      xrandr.start("xrandr", arguments);
      xrandr.waitForFinished();
    }
  } screen{full};
  for (QSize size : {QSize(640, 480), QSize(800, 600), full, QSize(300, 200), full}) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
    screen.Resize(size);
    ASSERT_EQ(engine->CaptureToImage(image, CaptureTarget::Desktop, 0, ""), 1);
    EXPECT_EQ(image.header().biWidth, size.width());
    EXPECT_EQ(image.header().biHeight, size.height());
    EXPECT_EQ(image.header().biSizeImage,
              DibStride(size.width(), image.header().biBitCount) * size.height());
  }
}

// What a frame capture returns is exactly what shows through the hole, never the frame itself.
TEST_F(CaptureEngine, FrameTakesWhatShowsThroughItsHole) {
  CaptureFrame& frame = engine->Frame();
  frame.ShowFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ASSERT_EQ(frame.CaptureWidth(), 320);
  ASSERT_EQ(frame.CaptureHeight(), 240);
  const QPoint hole = frame.HoleOrigin();
  PatternWindow beneath(QRect(hole - QPoint(30, 30), QSize(380, 300)),
                        Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  beneath.show();
  frame.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));

  CapturedImage image, desktop;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return engine->CaptureToImage(image, CaptureTarget::Frame, 0, "") == 1 &&
           DibPixel(image, 0, 0) == DibColour(depth, beneath.ColourAt(30, 30)) &&
           DibPixel(image, 319, 239) == DibColour(depth, beneath.ColourAt(349, 269));
  }));
  const BitmapInfoHeader& h = image.header();
  EXPECT_EQ(h.biWidth, 320);
  EXPECT_EQ(h.biHeight, 240);
  if (depth != 16) {
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biSizeImage, 307200u);
  }
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(DibPixel(image, x, y), DibColour(depth, beneath.ColourAt(x + 30, y + 30)))
          << x << "," << y;
}

// The hole's place and size in device pixels, whatever the scale factor: the capture shows the
// window beneath and not one pixel of the frame around the hole.
TEST_F(CaptureEngine, FrameHoleInDevicePixels) {
  CaptureFrame& frame = engine->Frame();
  frame.ShowFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const qreal ratio = frame.devicePixelRatioF();
  const QPoint hole = (QPointF(frame.HoleOrigin()) / ratio).toPoint();
  const QSize size = (QSizeF(frame.CaptureWidth(), frame.CaptureHeight()) / ratio).toSize();
  // Large enough that the whole hole lies inside its top-left quadrant.
  PatternWindow beneath(QRect(hole - QPoint(30, 30), (size + QSize(60, 60)) * 2),
                        Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  beneath.show();
  frame.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));

  const uint32_t expected = DibColour(depth, PatternWindow::kTopLeft);
  CapturedImage image;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return engine->CaptureToImage(image, CaptureTarget::Frame, 0, "") == 1 &&
           DibPixel(image, 0, 0) == expected;
  }));
  ASSERT_EQ(image.header().biWidth, frame.CaptureWidth());
  ASSERT_EQ(image.header().biHeight, frame.CaptureHeight());
  if (ratio == 1) {
    EXPECT_EQ(frame.CaptureWidth(), 320) << "the first showing";
    EXPECT_EQ(frame.CaptureHeight(), 240);
  }
  for (int y = 0; y < image.header().biHeight; ++y)
    for (int x = 0; x < image.header().biWidth; ++x)
      ASSERT_EQ(DibPixel(image, x, y), expected) << x << "," << y;
}

}  // namespace
