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
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/Clock.h"
#include "core/capture/NullClipboardSource.h"
#include "core/capture/NullScreenDevice.h"
#include "core/capture/ScreenPixelsProbe.h"
#include "core/image/CapturedImage.h"
#include "core/image/TestPictures.h"
#include "devices/x11/PatternWindow.h"
#include "qt/app/PlatformLoader.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/widgets/QtTextStamper.h"
#include "qt/windows/CaptureAssembly.h"

namespace {

// What the picture holds for a colour that a screen of the given depth shows: a 10-bit screen's
// top 8 bits are the colour itself.
uint32_t DibColour(int depth, QRgb c) {
  if (depth == 16) return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
  return c & 0xffffffu;
}

// ---- The real screen.

class RealScreenCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformDevices devices = LoadPlatformDevices();
    depth = devices.screen->Depth();
    ASSERT_GT(depth, 0) << "no X screen";
    capture = std::make_unique<CaptureAssembly>(std::move(devices), clock, false);
    engine = &capture->Engine();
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
  std::unique_ptr<CaptureAssembly> capture;
  CaptureEngine* engine = nullptr;
};

TEST_F(RealScreenCapture, DesktopHoldsTheScreenBottomUp) {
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

TEST_F(RealScreenCapture, ActiveWindowWithItsFrameAndNoneWithoutOne) {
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
  CaptureAssembly capture(
      {std::make_unique<NullScreenDevice>(), std::make_unique<NullClipboardSource>(), nullptr},
      clock, true);
  ASSERT_GT(capture.Frame().CaptureWidth(), 0);
  CapturedImage image;
  for (CaptureTarget target : {CaptureTarget::Frame, CaptureTarget::Desktop,
                               CaptureTarget::Foreground, CaptureTarget::Clipboard})
    EXPECT_EQ(capture.Engine().CaptureToImage(image, target, 1, ""), 0) << static_cast<int>(target);
  EXPECT_EQ(image.pixels(), nullptr);
}

TEST_F(RealScreenCapture, UnknownTargetLeavesTheImage) {
  CapturedImage image;
  EXPECT_EQ(engine->CaptureToImage(image, TargetOf(4), 1, ""), 0);
  EXPECT_EQ(image.pixels(), nullptr);
  EXPECT_EQ(engine->CaptureToImage(image, TargetOf(-1), 0, ""), 0);
}

// The theme's arrow lands with its hot spot on the pointer that xdotool put there.
TEST_F(RealScreenCapture, ArrowDrawnAtThePointerOnlyWhenAsked) {
  PatternWindow window(QRect(0, 0, 400, 400));
  Settle(window);
  ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "150", "150"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(150, 150); }));
  // A picture held where it was grabbed lasts until the next grab: the first one's pixels are
  // kept before the second is taken.
  CapturedImage plain, withArrow;
  ASSERT_EQ(engine->CaptureToImage(plain, CaptureTarget::Desktop, 0, ""), 1);
  std::vector<uint32_t> plainPixels;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      plainPixels.push_back(DibPixel(plain, x, y));
  ASSERT_EQ(engine->CaptureToImage(withArrow, CaptureTarget::Desktop, 1, ""), 1);
  QRect changed;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      if (plainPixels[static_cast<size_t>(y) * 400 + x] != DibPixel(withArrow, x, y))
        changed |= QRect(x, y, 1, 1);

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

TEST_F(RealScreenCapture, ClipboardPictureAtItsOwnSizeWithoutArrow) {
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
TEST_F(RealScreenCapture, DesktopFollowsAResizedScreen) {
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
TEST_F(RealScreenCapture, FrameTakesWhatShowsThroughItsHole) {
  CaptureFrame& frame = capture->Frame();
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
TEST_F(RealScreenCapture, FrameHoleInDevicePixels) {
  CaptureFrame& frame = capture->Frame();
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

// Qt's painter writes the text in the application's font, black on white, from (20, 10): dark
// pixels there on a mid-grey picture of each layout that a capture takes, none above it or to its
// left, and nothing changed from the rows on that the stamper says it leaves alone.
TEST(QtTextStamper, WritesDarkPixelsFromTwentyTen) {
  for (int depth : {24, 30, 16, 15}) {
    SCOPED_TRACE(depth);
    const int bpp = depth >= 24 ? 32 : 16, width = 200, height = 160;
    const uint32_t grey = depth == 15 ? 0x4210u : StoredColour(depth, 0x808080u);
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * bpp / 8);
    for (size_t at = 0; at < rows.size(); at += bpp / 8)
      std::memcpy(rows.data() + at, &grey, bpp / 8);
    DrawablePixels pixels{
        width, height, depth, bpp, width * bpp / 8, rows.data(), MasksOfDepth(depth)};
    QtTextStamper stamper;
    const std::string_view text = "Glimmer 2027/01/02 gjpqy";
    const int touched = stamper.Rows(text);
    ASSERT_GT(touched, 10);
    ASSERT_LT(touched, height);
    stamper.Stamp(pixels, text);
    // Darker than a quarter of each channel's range, whatever its bits.
    const auto isDark = [&](int x, int y) {
      const uint32_t word = RawPixel(pixels, x, y);
      const ChannelMasks& m = pixels.masks;
      for (uint32_t mask : {m.red, m.green, m.blue})
        if ((word & mask) / (mask & -mask) * 4 > mask / (mask & -mask)) return false;
      return true;
    };
    int dark = 0, outside = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (isDark(x, y) && (x < 20 || y < 10)) ++outside;
        if (y >= touched && RawPixel(pixels, x, y) != RawPixel(pixels, 0, height - 1)) ++outside;
        if (isDark(x, y) && x < 60 && y < 30) ++dark;
      }
    EXPECT_GT(dark, 20) << "the first letters near (20, 10)";
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
