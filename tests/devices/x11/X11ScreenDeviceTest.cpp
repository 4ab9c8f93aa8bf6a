#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/capture/ScreenDevice.h"
#include "core/capture/ScreenPixelsProbe.h"
#include "devices/x11/PatternWindow.h"
#include "devices/x11/X11ScreenDevice.h"
#include "devices/x11/XcbHolders.h"
#include "qt/app/X11Platform.h"

namespace {

// The device's rectangles and Qt's, one as the other.
PixelRect ToPixelRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}
QRect ToQRect(const PixelRect& r) {
  return {r.x, r.y, r.width, r.height};
}

class X11ScreenDevice : public ::testing::Test {
 protected:
  std::unique_ptr<ScreenDevice> device = OpenX11Devices().screen;

  void SetUp() override { ASSERT_NE(device, nullptr) << "no X connection"; }

  // Waits until the window's pixels have reached the screen.
  void ShowAndSettle(PatternWindow& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint corner = window.geometry().topLeft();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      ScreenPixels p;
      return device->Grab({corner.x(), corner.y(), 1, 1}, p) &&
             RawPixel(p, 0, 0) == StoredColour(device->Depth(), PatternWindow::kCorner);
    }));
  }
};

TEST_F(X11ScreenDevice, GrabsExactlyWhatTheScreenShows) {
  // An odd width, so that rows are padded at 16 bits per pixel.
  PatternWindow window(QRect(100, 80, 101, 61));
  ShowAndSettle(window);
  ScreenPixels p;
  ASSERT_TRUE(device->Grab({100, 80, 101, 61}, p));
  EXPECT_EQ(p.width, 101);
  EXPECT_EQ(p.height, 61);
  EXPECT_EQ(p.depth, device->Depth());
  EXPECT_EQ(p.bitsPerPixel, device->Depth() <= 16 ? 16 : 32);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 101; ++x)
      ASSERT_EQ(RawPixel(p, x, y), StoredColour(p.depth, window.ColourAt(x, y))) << x << "," << y;
}

TEST_F(X11ScreenDevice, PartsOffTheScreenAreBlack) {
  const QRect desktop = ToQRect(device->DesktopRect());
  PatternWindow window(QRect(desktop.right() - 19, 0, 20, 20));
  ShowAndSettle(window);
  ScreenPixels p;
  // Ten columns on the screen at its right edge, ten beyond it, and five rows above its top.
  ASSERT_TRUE(device->Grab(ToPixelRect(QRect(desktop.right() - 9, -5, 20, 15)), p));
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool onScreen = x < 10 && y >= 5;
      const uint32_t expected =
          onScreen ? StoredColour(p.depth, window.ColourAt(x + 10, y - 5)) : 0u;
      ASSERT_EQ(RawPixel(p, x, y), expected) << x << "," << y;
    }
  }
  ASSERT_TRUE(device->Grab({-50, -50, 10, 10}, p)) << "wholly off the screen";
  EXPECT_EQ(RawPixel(p, 9, 9), 0u);
}

TEST_F(X11ScreenDevice, ReusesItsSegmentForLargerAndSmallerGrabs) {
  PatternWindow window(QRect(0, 0, 64, 64));
  ShowAndSettle(window);
  ScreenPixels p;
  for (QSize size :
       {QSize(8, 8), ToQRect(device->DesktopRect()).size(), QSize(64, 64), QSize(3, 2)}) {
    ASSERT_TRUE(device->Grab({0, 0, size.width(), size.height()}, p)) << size.width();
    EXPECT_EQ(RawPixel(p, 1, 1), StoredColour(p.depth, PatternWindow::kTopLeft));
  }
}

TEST_F(X11ScreenDevice, ReportsThePointer) {
  QCursor::setPos(QGuiApplication::primaryScreen(), QPoint(321, 123));
  EXPECT_TRUE(QTest::qWaitFor([&] { return device->PointerPosition() == PixelPoint{321, 123}; }));
}

TEST_F(X11ScreenDevice, HasAnArrowWithItsHotSpotInside) {
  const CursorPicture& arrow = device->Arrow();
  ASSERT_GT(arrow.width, 0);
  ASSERT_GT(arrow.height, 0);
  EXPECT_EQ(arrow.argb.size(), static_cast<size_t>(arrow.width * arrow.height));
  EXPECT_GE(arrow.hotX, 0);
  EXPECT_LT(arrow.hotX, arrow.width);
  EXPECT_GE(arrow.hotY, 0);
  EXPECT_LT(arrow.hotY, arrow.height);
  EXPECT_EQ(&device->Arrow(), &arrow) << "loaded once";
}

// Run with XCURSOR_PATH naming an empty folder: no theme anywhere, as on a bare server.
TEST_F(X11ScreenDevice, BuiltInArrowWithoutATheme) {
  if (qEnvironmentVariable("XCURSOR_PATH") != QStringLiteral("/nonexistent"))
    GTEST_SKIP() << "the themes of this machine are in reach";
  const CursorPicture& arrow = device->Arrow();
  EXPECT_EQ(arrow.width, 12);
  EXPECT_EQ(arrow.height, 19);
  EXPECT_EQ(arrow.argb[0], 0xff000000u) << "the tip, at the hot spot";
  EXPECT_EQ(arrow.hotX, 0);
  EXPECT_EQ(arrow.hotY, 0);
}

TEST_F(X11ScreenDevice, ActiveWindowIncludesTheWindowManagersFrame) {
  PatternWindow window(QRect(300, 300, 200, 120), Qt::Window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::optional<QRect> active;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::optional<PixelRect> rect = device->ActiveWindowRect();
    active = rect ? std::optional<QRect>(ToQRect(*rect)) : std::nullopt;
    return active && active->contains(window.geometry());
  })) << "no active window with the test window inside";
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(*active, frame) << "the frame the window manager drew around it";
  EXPECT_GT(active->height(), window.height()) << "a title bar";

  window.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !device->ActiveWindowRect(); }))
      << "no window is active once the only one is gone";
}

// The System V shared memory segments that this process created and still holds attached.
int SegmentsOfThisProcess() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the column names
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key, id, perms, size, creator;
    if (fields >> key >> id >> perms >> size >> creator && creator == ::getpid()) ++count;
  }
  return count;
}

// A device on a connection of its own that grabs each picture the plain way, as a program of
// one capture makes it: the same pixels as the window's device, the parts off the screen black,
// and no shared memory segment set up for them.
TEST_F(X11ScreenDevice, SingleGrabsGiveTheSamePixelsWithoutSharedMemory) {
  const QRect desktop = ToQRect(device->DesktopRect());
  PatternWindow window(QRect(desktop.right() - 59, 0, 60, 45));
  ShowAndSettle(window);
  XcbConnection connection(xcb_connect(nullptr, nullptr));
  ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
  const std::unique_ptr<ScreenDevice> single =
      CreateX11ScreenDevice(connection.get(), nullptr, X11Grabs::Single);
  const int segments = SegmentsOfThisProcess();

  const QRect rects[] = {
      QRect(desktop.right() - 59, 0, 60, 45),   // the window, wholly on the screen
      QRect(desktop.right() - 29, -7, 61, 33),  // off the right and the top
      QRect(-40, -40, 16, 16),                  // off the screen altogether
      QRect(desktop.right() - 100, 3, 101, 1),  // one row of an odd width
  };
  for (const QRect& rect : rects) {
    SCOPED_TRACE(rect.x());
    ScreenPixels want, got;
    ASSERT_TRUE(device->Grab(ToPixelRect(rect), want));
    ASSERT_TRUE(single->Grab(ToPixelRect(rect), got));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.bitsPerPixel, want.bitsPerPixel);
    EXPECT_EQ(got.masks, want.masks);
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x)
        ASSERT_EQ(RawPixel(got, x, y), RawPixel(want, x, y)) << x << "," << y;
  }
  // In bands, each read while the one before is taken: the same rows in the same places.
  for (const QRect& rect : {rects[0], rects[1], desktop}) {
    for (int bandRows : {16, 7, 5000}) {
      SCOPED_TRACE(bandRows);
      ScreenPixels want;
      ASSERT_TRUE(device->Grab(ToPixelRect(rect), want));
      std::vector<uint32_t> wanted;
      for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
          wanted.push_back(RawPixel(want, x, y));
      std::vector<uint32_t> banded;
      int next = 0;
      ASSERT_TRUE(single->GrabInBands(
          ToPixelRect(rect), bandRows, [&](int first, const ScreenPixels& band) {
            EXPECT_EQ(first, next);
            EXPECT_EQ(band.width, rect.width());
            EXPECT_EQ(band.height, std::min(bandRows, rect.height() - first));
            next = first + band.height;
            for (int y = 0; y < band.height; ++y)
              for (int x = 0; x < band.width; ++x)
                banded.push_back(RawPixel(band, x, y));
          }));
      EXPECT_EQ(next, rect.height());
      EXPECT_TRUE(banded == wanted) << "the bands differ from the whole grab";
    }
  }

  ScreenPixels want, got;
  PixelRect wantRect, gotRect;
  ASSERT_TRUE(device->GrabDesktop(wantRect, want));
  ASSERT_TRUE(single->GrabDesktop(gotRect, got));
  ASSERT_EQ(gotRect, wantRect);
  for (int y = 0; y < want.height; y += 7)
    for (int x = 0; x < want.width; ++x)
      ASSERT_EQ(RawPixel(got, x, y), RawPixel(want, x, y)) << x << "," << y;
  EXPECT_EQ(SegmentsOfThisProcess(), segments);

  // The window's device does set one up where the server offers it: the count above sees it.
  const std::unique_ptr<ScreenDevice> repeated =
      CreateX11ScreenDevice(connection.get(), nullptr, X11Grabs::Repeated);
  ASSERT_TRUE(repeated->Grab({0, 0, 8, 8}, got));
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection.get(), &xcb_shm_id);
  if (shm != nullptr && shm->present) {
    EXPECT_EQ(SegmentsOfThisProcess(), segments + 1);
  }
}

}  // namespace
