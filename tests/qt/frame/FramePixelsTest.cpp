#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "qt/frame/BeneathWindow.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/frame/XTools.h"

namespace {

// Where a frame capture would be taken, and one device pixel around it, as the screen shows it:
// inside, the window beneath and nothing else; around, the frame's own opaque pixels.
::testing::AssertionResult HoleShowsOnlyTheWindowBeneath(const CaptureFrame& frame) {
  const QRect hole(frame.HoleOrigin(), QSize(frame.CaptureWidth(), frame.CaptureHeight()));
  const QImage screen = xtools::GrabScreen(hole.adjusted(-1, -1, 1, 1));
  if (screen.size() != hole.size() + QSize(2, 2)) return ::testing::AssertionFailure() << "no grab";
  const QRgb beneath = BeneathWindow::kColour;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const bool inside = x > 0 && y > 0 && x < screen.width() - 1 && y < screen.height() - 1;
      if ((screen.pixel(x, y) == beneath) != inside)
        return ::testing::AssertionFailure()
               << "screen point " << hole.x() - 1 + x << "," << hole.y() - 1 + y << " is "
               << (inside ? "not " : "") << "the window beneath";
    }
  }
  return ::testing::AssertionSuccess();
}

struct PlaceCase {
  const char* name;
  std::function<void(CaptureFrame&)> place;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class FramePixels : public ::testing::TestWithParam<PlaceCase> {};

// The hole's reported place and size are where the screen shows through the frame, to the
// device pixel: also under a scale factor (further runs set one, whole and fractional), and
// after the window manager moved the frame by an odd number of device pixels.
TEST_P(FramePixels, HoleIsWhereTheScreenShowsThrough) {
  BeneathWindow beneath{QRect(100, 100, 600, 450)};
  beneath.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
  CaptureFrame frame;
  frame.move(150, 130);
  frame.ShowFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

  GetParam().place(frame);

  EXPECT_EQ(frame.SizeLabel(),
            QStringLiteral("%1x%2").arg(frame.CaptureWidth()).arg(frame.CaptureHeight()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bool(HoleShowsOnlyTheWindowBeneath(frame)); }, 5000));
  EXPECT_TRUE(HoleShowsOnlyTheWindowBeneath(frame));
}

INSTANTIATE_TEST_SUITE_P(Places, FramePixels,
                         ::testing::Values(PlaceCase{"WhereShown", [](CaptureFrame&) {}},
                                           PlaceCase{"Nudged",
                                                     [](CaptureFrame& frame) {
                                                       frame.NudgeFrame(1, 0, 0, 0);
                                                       frame.NudgeFrame(0, -1, 0, 0);
                                                       frame.NudgeFrame(0, 0, 1, 0);
                                                       frame.NudgeFrame(0, 0, 0, -1);
                                                     }},
                                           PlaceCase{"DraggedByTheCaption",
                                                     [](CaptureFrame& frame) {
                                                       const QPoint caption =
                                                           frame.HoleOrigin() - QPoint(-40, 5);
                                                       const QPoint by(37, 23);
                                                       const QRect before =
                                                           xtools::WindowGeometry(frame);
                                                       xtools::Drag(frame, caption, by, [&] {
                                                         return xtools::WindowGeometry(frame) ==
                                                                before.translated(by);
                                                       });
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
