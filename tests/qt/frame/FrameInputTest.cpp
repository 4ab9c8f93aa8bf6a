#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <array>
#include <functional>

#include "core/capture/FrameLayout.h"
#include "qt/frame/BeneathWindow.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/frame/PressCounter.h"
#include "qt/frame/XTools.h"

namespace {

// A window under a shown frame, the frame's hole over its middle.
class FrameOverWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return xtools::WindowGeometry(beneath) == beneath.geometry(); }, 5000));
    frame.installEventFilter(&framePresses);
    frame.move(250, 180);
    frame.ShowFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return xtools::WindowGeometry(frame) == frame.geometry(); }, 5000));
  }

  BeneathWindow beneath{QRect(200, 150, 500, 450)};
  CaptureFrame frame;
  PressCounter framePresses;
};

struct ClickCase {
  const char* name;
  std::function<QPoint(const CaptureFrame&)> where;  // in the frame's pixels
  bool reachesBeneath;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameClick : public FrameOverWindow, public ::testing::WithParamInterface<ClickCase> {};

// The hole is cut out to the pixel: its edge pixels pass the click on, the caption, band and
// border rows next to it keep it.
TEST_P(FrameClick, ReachesTheWindowBeneathOnlyThroughTheHole) {
  const QPoint global = frame.pos() + GetParam().where(frame);

  xtools::ClickAt(global);

  if (GetParam().reachesBeneath) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !beneath.presses.empty(); }, 5000));
    EXPECT_EQ(beneath.presses, std::vector<QPoint>{global - beneath.pos()});
    EXPECT_EQ(framePresses.presses, 0);
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return framePresses.presses > 0; }, 5000));
    EXPECT_EQ(framePresses.presses, 1);
    EXPECT_TRUE(beneath.presses.empty());
  }
}

constexpr int kHoleLeft = FrameLayout::kFrameX;
constexpr int kHoleTop = FrameLayout::kFrameY + FrameLayout::kCaption;

INSTANTIATE_TEST_SUITE_P(
    Points, FrameClick,
    ::testing::Values(
        ClickCase{"HoleMiddle", [](auto&) { return QPoint(kHoleLeft + 160, kHoleTop + 120); },
                  true},
        ClickCase{"HoleTopLeftPixel", [](auto&) { return QPoint(kHoleLeft, kHoleTop); }, true},
        ClickCase{"HoleBottomRightPixel",
                  [](auto& f) {
                    return QPoint(kHoleLeft + f.CaptureWidth() - 1,
                                  kHoleTop + f.CaptureHeight() - 1);
                  },
                  true},
        ClickCase{"CaptionRowAboveHole", [](auto&) { return QPoint(kHoleLeft, kHoleTop - 1); },
                  false},
        ClickCase{"CaptionTitle", [](auto&) { return QPoint(60, 12); }, false},
        ClickCase{"BandRowBelowHole",
                  [](auto& f) { return QPoint(kHoleLeft + 160, kHoleTop + f.CaptureHeight()); },
                  false},
        ClickCase{"SizeLabel", [](auto& f) { return QPoint(30, f.height() - 12); }, false},
        ClickCase{"LeftBorder", [](auto&) { return QPoint(kHoleLeft - 1, kHoleTop + 120); }, false},
        ClickCase{"RightBorder",
                  [](auto& f) { return QPoint(kHoleLeft + f.CaptureWidth(), kHoleTop + 120); },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
  const char* name;
  std::function<QPoint(const CaptureFrame&)> from;  // in the frame's pixels
  QPoint by;
  std::array<int, 4> edges;  // how far the window's left, top, right and bottom edges go
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameDrag : public ::testing::TestWithParam<DragCase> {};

// With a window manager the frame hands the drag to it; without one the frame follows the pointer
// itself. Either way the window ends where the pointer took it, and stays there once released.
TEST_P(FrameDrag, MovesOrSizesWithThePointer) {
  const DragCase& c = GetParam();
  CaptureFrame frame;
  frame.move(500, 300);
  frame.ShowFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The window manager may still place it after it is exposed: start from where both agree.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return xtools::WindowGeometry(frame) == frame.geometry(); }, 5000))
      << "the server has the frame at " << testing::PrintToString(xtools::WindowGeometry(frame))
      << ", Qt at " << testing::PrintToString(frame.geometry());
  const QRect before = frame.geometry();
  const QRect after = before.adjusted(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
  const QPoint start = before.topLeft() + c.from(frame);

  xtools::Drag(frame, start, c.by, [&] { return xtools::WindowGeometry(frame) == after; });
  xtools::MovePointer(start + c.by + QPoint(40, 30));

  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.geometry() == after; }, 5000));
  EXPECT_EQ(frame.geometry(), after);
  EXPECT_EQ(xtools::WindowGeometry(frame), after);
  EXPECT_EQ(frame.SizeLabel(), QStringLiteral("%1x%2")
                                   .arg(after.width() - 2 * FrameLayout::kFrameX)
                                   .arg(after.height() - 2 * FrameLayout::kFrameY -
                                        FrameLayout::kCaption - FrameLayout::kBandHeight));
  EXPECT_EQ(frame.HoleOrigin(), after.topLeft() + QPoint(kHoleLeft, kHoleTop));
}

INSTANTIATE_TEST_SUITE_P(
    Grips, FrameDrag,
    ::testing::Values(
        DragCase{"Caption", [](auto&) { return QPoint(60, 12); }, {37, 23}, {37, 23, 37, 23}},
        DragCase{"SizeGripToA400x300Client",
                 [](auto& f) { return QPoint(f.width() - 10, f.height() - 10); },
                 {80, 38},
                 {0, 0, 80, 38}},
        DragCase{"LeftBorder",
                 [](auto& f) { return QPoint(1, f.height() / 2); },
                 {-15, 9},
                 {-15, 0, 0, 0}},
        DragCase{"TopBorder",
                 [](auto& f) { return QPoint(f.width() / 2, 2); },
                 {5, -12},
                 {0, -12, 0, 0}},
        DragCase{"RightBorder",
                 [](auto& f) { return QPoint(f.width() - 3, 100); },
                 {-21, 30},
                 {0, 0, -21, 0}},
        DragCase{"TopLeftCorner", [](auto&) { return QPoint(8, 1); }, {-6, -8}, {-6, -8, 0, 0}},
        DragCase{"CaptionClickedInPlace", [](auto&) { return QPoint(100, 10); }, {0, 0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Showing, clicking and dragging the frame leave the activation with the window that has it,
// and a window brought to the front afterwards stays under the frame.
TEST(FrameFocus, NeverTakesTheActivation) {
  BeneathWindow active{QRect(200, 150, 500, 450)};
  active.show();
  active.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
  CaptureFrame frame;
  PressCounter presses;
  frame.installEventFilter(&presses);
  frame.move(250, 180);

  frame.ShowFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  active.raise();
  active.activateWindow();
  xtools::ClickAt(frame.pos() + QPoint(30, frame.height() - 12));
  ASSERT_TRUE(QTest::qWaitFor([&] { return presses.presses == 1; }, 5000));
  const QPoint caption = frame.pos() + QPoint(60, 12);
  const QRect moved = frame.geometry().translated(20, 10);
  xtools::Drag(frame, caption, {20, 10}, [&] { return xtools::WindowGeometry(frame) == moved; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.geometry() == moved; }, 5000));
  xtools::ClickAt(frame.pos() + QPoint(30, frame.height() - 12));
  ASSERT_TRUE(QTest::qWaitFor([&] { return presses.presses == 3; }, 5000));

  // Whatever the window manager does with a click reaches the server before the click itself
  // reaches us; give its answer the time to come back.
  QTest::qWait(200);
  EXPECT_EQ(QApplication::activeWindow(), &active);
  EXPECT_EQ(xtools::Run(QStringLiteral("xdotool"), {"getactivewindow"}).trimmed(),
            QString::number(active.winId()));
  EXPECT_FALSE(frame.isActiveWindow());
}

}  // namespace
