#include <gtest/gtest.h>

#include <QTest>

#include "core/capture/FrameLayout.h"
#include "qt/frame/BeneathWindow.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/frame/XTools.h"

namespace {

constexpr int kBorders = 2 * FrameLayout::kFrameX;
constexpr int kCaptionAndBorders = 2 * FrameLayout::kFrameY + FrameLayout::kCaption;

// Waits until the server holds the window at geometry; fails the test when it never does.
void ExpectServerGeometry(const QWidget& window, const QRect& geometry) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return xtools::WindowGeometry(window) == geometry; }, 5000))
      << "the server has the window at " << ::testing::PrintToString(xtools::WindowGeometry(window))
      << ", not " << ::testing::PrintToString(geometry);
}

void ShowAt(CaptureFrame& frame, QPoint where) {
  frame.move(where);
  ASSERT_EQ(frame.ShowFrame(), 1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ExpectServerGeometry(frame, QRect(where, frame.size()));
}

TEST(CaptureFrame, FirstShowingHasA320x240Hole) {
  CaptureFrame frame;
  EXPECT_FALSE(frame.isVisible());
  EXPECT_EQ(frame.CaptureWidth(), 0);
  EXPECT_EQ(frame.CaptureHeight(), 0);

  EXPECT_EQ(frame.ShowFrame(), 1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

  EXPECT_EQ(frame.CaptureWidth(), 320);
  EXPECT_EQ(frame.CaptureHeight(), 240);
  EXPECT_EQ(frame.SizeLabel(), QStringLiteral("320x240"));
  EXPECT_EQ(xtools::WindowGeometry(frame).size(), QSize(320 + kBorders, 240 + 3 * 4 + 2 * 18));
}

TEST(CaptureFrame, ResizedFromOutsideToA400x300Client) {
  CaptureFrame frame;
  ShowAt(frame, {300, 200});

  // As a window manager resizes it: the server gets the new size, the frame hears of it.
  xtools::Xdotool({"windowsize", QString::number(frame.winId()), QString::number(400 + kBorders),
                   QString::number(300 + kCaptionAndBorders)});

  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.CaptureWidth() == 400; }, 5000));
  EXPECT_EQ(frame.CaptureHeight(), 300 - FrameLayout::kCaption - FrameLayout::kFrameY);
  EXPECT_EQ(frame.SizeLabel(), QStringLiteral("400x278"));
}

struct NudgeCase {
  const char* name;
  int dx, dy, dw, dh;
  const char* label;
};

void PrintTo(const NudgeCase& c, std::ostream* os) {
  *os << c.name;
}

class CaptureFrameNudge : public ::testing::TestWithParam<NudgeCase> {};

// A nudge changes the window on the server by exactly its amounts, and the opposite nudge undoes
// it. Size nudges keep the top-left corner and change one number of the label; position nudges
// change only where the hole is.
TEST_P(CaptureFrameNudge, MovesOrSizesByOnePixelAndBack) {
  const NudgeCase& c = GetParam();
  CaptureFrame frame;
  ShowAt(frame, {411, 237});
  const QRect before = xtools::WindowGeometry(frame);
  const QPoint origin = frame.HoleOrigin();
  EXPECT_EQ(origin, before.topLeft() +
                        QPoint(FrameLayout::kFrameX, FrameLayout::kFrameY + FrameLayout::kCaption));

  EXPECT_EQ(frame.NudgeFrame(c.dx, c.dy, c.dw, c.dh), 1);

  ExpectServerGeometry(frame, before.adjusted(c.dx, c.dy, c.dx + c.dw, c.dy + c.dh));
  EXPECT_EQ(frame.SizeLabel(), QString::fromLatin1(c.label));
  EXPECT_EQ(frame.CaptureWidth(), 320 + c.dw);
  EXPECT_EQ(frame.CaptureHeight(), 240 + c.dh);
  EXPECT_EQ(frame.HoleOrigin(), origin + QPoint(c.dx, c.dy));

  frame.NudgeFrame(-c.dx, -c.dy, -c.dw, -c.dh);

  ExpectServerGeometry(frame, before);
  EXPECT_EQ(frame.SizeLabel(), QStringLiteral("320x240"));
  EXPECT_EQ(frame.HoleOrigin(), origin);
}

INSTANTIATE_TEST_SUITE_P(Buttons, CaptureFrameNudge,
                         ::testing::Values(NudgeCase{"PositionUp", 0, -1, 0, 0, "320x240"},
                                           NudgeCase{"PositionDown", 0, 1, 0, 0, "320x240"},
                                           NudgeCase{"PositionLeft", -1, 0, 0, 0, "320x240"},
                                           NudgeCase{"PositionRight", 1, 0, 0, 0, "320x240"},
                                           NudgeCase{"SizeUp", 0, 0, 0, -1, "320x239"},
                                           NudgeCase{"SizeDown", 0, 0, 0, 1, "320x241"},
                                           NudgeCase{"SizeLeft", 0, 0, -1, 0, "319x240"},
                                           NudgeCase{"SizeRight", 0, 0, 1, 0, "321x240"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureFrame, LowerThanItsDecorationsGivesANegativeHeight) {
  CaptureFrame frame;
  ShowAt(frame, {300, 200});

  frame.NudgeFrame(0, 0, -1000, -1000);

  // The smallest window keeps its border, caption and the status band's label and grip; its
  // client area has no height left, and the hole none either.
  ExpectServerGeometry(frame,
                       QRect(300, 200, FrameLayout::kMinimumWidth, FrameLayout::kMinimumHeight));
  EXPECT_EQ(frame.CaptureWidth(), FrameLayout::kMinimumWidth - kBorders);
  EXPECT_EQ(frame.CaptureHeight(), -FrameLayout::kCaption - FrameLayout::kFrameY);
  EXPECT_EQ(frame.SizeLabel(), QStringLiteral("%1x-22").arg(FrameLayout::kMinimumWidth - kBorders));
}

struct PlaceCase {
  const char* name;
  bool nudged;  // else where the window manager put it
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class CaptureFrameHide : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CaptureFrameHide, ShowingAgainKeepsPlaceAndSize) {
  CaptureFrame frame;
  frame.ShowFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  if (GetParam().nudged) {
    const QRect from = xtools::WindowGeometry(frame);
    frame.NudgeFrame(13, 7, 9, 5);
    ExpectServerGeometry(frame, from.adjusted(13, 7, 22, 12));
  }
  const QRect shown = xtools::WindowGeometry(frame);
  const QString label = frame.SizeLabel();
  const QPoint origin = frame.HoleOrigin();

  EXPECT_EQ(frame.HideFrame(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.windowHandle()->isExposed(); }, 5000));
  // Another window where the frame was: a window manager that placed the frame again would now
  // choose another place.
  BeneathWindow other(shown.adjusted(-20, -20, 20, 20));
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  EXPECT_EQ(frame.ShowFrame(), 1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

  ExpectServerGeometry(frame, shown);
  EXPECT_EQ(frame.SizeLabel(), label);
  EXPECT_EQ(frame.HoleOrigin(), origin);
}

INSTANTIATE_TEST_SUITE_P(Places, CaptureFrameHide,
                         ::testing::Values(PlaceCase{"ChosenByTheWindowManager", false},
                                           PlaceCase{"Nudged", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
