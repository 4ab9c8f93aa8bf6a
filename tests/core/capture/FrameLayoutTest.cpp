#include "core/capture/FrameLayout.h"

#include <gtest/gtest.h>

#include <ostream>

// What the table says in a failure; of this file alone, as other tests may say it otherwise.
static void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
static void PrintTo(const PixelSize& s, std::ostream* out) {
  *out << s.width << " x " << s.height;
}
static void PrintTo(const FrameLayout::Drag& d, std::ostream* out) {
  *out << (d.move ? "move" : "") << (d.left ? " left" : "") << (d.top ? " top" : "")
       << (d.right ? " right" : "") << (d.bottom ? " bottom" : "");
}

namespace {

// The first window: a 320 x 240 hole inside a 4-pixel border and an 18-pixel caption, over a
// 22-pixel band with the size label and the grip.
TEST(FrameLayout, FirstWindowHoldsA320By240Hole) {
  EXPECT_EQ(FrameLayout::FirstSize(), (PixelSize{328, 288}));
  const FrameLayout layout(FrameLayout::FirstSize());
  EXPECT_EQ(layout.Caption(), (PixelRect{4, 4, 320, 18}));
  EXPECT_EQ(layout.Hole(), (PixelRect{4, 22, 320, 240}));
  EXPECT_EQ(layout.Band(), (PixelRect{4, 262, 320, 22}));
  EXPECT_EQ(layout.Grip(), (PixelRect{302, 262, 22, 22}));
  EXPECT_FALSE(layout.LabelInCaption());
  EXPECT_EQ(layout.Label(), (PixelRect{4, 264, 58, 20}));
  EXPECT_EQ(layout.LabelPart(), layout.Label());
  EXPECT_EQ(layout.RestPart(), (PixelRect{64, 264, 238, 20}));
  EXPECT_EQ(layout.Title(), (PixelRect{8, 4, 312, 18}));
  EXPECT_EQ(layout.CaptureSize(1.0), (PixelSize{320, 240}));
}

// As the window gets lower than its caption, borders and band together, the band shrinks to what
// fits, the label goes to the caption's right end and the hole's height goes below zero.
struct LowWindow {
  PixelSize window;
  PixelRect hole, band, grip, label, title;
  bool labelInCaption;
};

void PrintTo(const LowWindow& c, std::ostream* out) {
  PrintTo(c.window, out);
}

class FrameLayoutLow : public testing::TestWithParam<LowWindow> {};

TEST_P(FrameLayoutLow, BandAndLabel) {
  const LowWindow& c = GetParam();
  const FrameLayout layout(c.window);
  EXPECT_EQ(layout.Hole(), c.hole);
  EXPECT_EQ(layout.Band(), c.band);
  EXPECT_EQ(layout.Grip(), c.grip);
  EXPECT_EQ(layout.LabelInCaption(), c.labelInCaption);
  EXPECT_EQ(layout.Label(), c.label);
  EXPECT_EQ(layout.Title(), c.title);
  EXPECT_EQ(layout.CaptureSize(1.0), c.hole.Size());
}

INSTANTIATE_TEST_SUITE_P(
    Heights, FrameLayoutLow,
    testing::Values(
        // The band just fits: no hole, the label still in the band.
        LowWindow{{200, 48},
                  {4, 22, 192, 0},
                  {4, 22, 192, 22},
                  {174, 22, 22, 22},
                  {4, 24, 58, 20},
                  {8, 4, 184, 18},
                  false},
        // One pixel lower: the band loses its top row and the label goes up.
        LowWindow{{200, 47},
                  {4, 22, 192, -1},
                  {4, 22, 192, 21},
                  {174, 22, 22, 21},
                  {138, 5, 58, 16},
                  {8, 4, 127, 18},
                  true},
        // The smallest window, border, caption, label and grip whole: no client area, no band, the
        // capture height -22.
        LowWindow{{90, 26}, {4, 22, 82, -22}, {}, {}, {28, 5, 58, 16}, {8, 4, 17, 18}, true}));

// Where a press on the first window starts a move, a resize by which edges, or nothing.
struct Press {
  const char* where;
  PixelPoint at;
  FrameLayout::Drag drag;
};

constexpr FrameLayout::Drag kNothing{};
constexpr FrameLayout::Drag kMove{.move = true};
constexpr FrameLayout::Drag kLeft{.left = true};
constexpr FrameLayout::Drag kRight{.right = true};
constexpr FrameLayout::Drag kTop{.top = true};
constexpr FrameLayout::Drag kBottom{.bottom = true};
constexpr FrameLayout::Drag kTopLeft{.left = true, .top = true};
constexpr FrameLayout::Drag kTopRight{.top = true, .right = true};
constexpr FrameLayout::Drag kBottomLeft{.left = true, .bottom = true};
constexpr FrameLayout::Drag kBottomRight{.right = true, .bottom = true};

void PrintTo(const Press& c, std::ostream* out) {
  *out << c.where << " (" << c.at.x << ", " << c.at.y << ")";
}

class FrameLayoutPress : public testing::TestWithParam<Press> {};

TEST_P(FrameLayoutPress, StartsItsDrag) {
  const Press& c = GetParam();
  EXPECT_EQ(FrameLayout(FrameLayout::FirstSize()).DragAt(c.at), c.drag) << c.where;
}

INSTANTIATE_TEST_SUITE_P(
    FirstWindow, FrameLayoutPress,
    testing::Values(
        Press{"left border", {0, 140}, kLeft}, Press{"left border's inner column", {3, 140}, kLeft},
        Press{"right border", {327, 140}, kRight},
        Press{"right border's inner column", {324, 140}, kRight},
        Press{"top border", {160, 0}, kTop}, Press{"bottom border", {160, 287}, kBottom},
        Press{"top-left corner", {0, 0}, kTopLeft},
        Press{"top border near the left", {17, 2}, kTopLeft},
        Press{"top border past the corner", {18, 2}, kTop},
        Press{"left border near the top", {2, 17}, kTopLeft},
        Press{"top-right corner", {327, 0}, kTopRight},
        Press{"top border near the right", {310, 3}, kTopRight},
        Press{"bottom-left corner", {0, 287}, kBottomLeft},
        Press{"left border near the bottom", {1, 270}, kBottomLeft},
        Press{"left border above the corner", {1, 269}, kLeft},
        Press{"bottom-right corner", {327, 287}, kBottomRight},
        Press{"grip", {310, 270}, kBottomRight},
        Press{"grip's top-left pixel", {302, 262}, kBottomRight},
        Press{"band left of the grip", {301, 270}, kNothing},
        Press{"size label", {30, 274}, kNothing}, Press{"caption", {160, 10}, kMove},
        Press{"caption's first pixel", {4, 4}, kMove},
        Press{"caption's last pixel", {323, 21}, kMove}, Press{"hole", {160, 140}, kNothing},
        Press{"hole's first row", {160, 22}, kNothing},
        Press{"left of the window", {-1, 140}, kNothing},
        Press{"below the window", {160, 288}, kNothing}));

// Rounded half away from zero, as the toolkit rounds a scaled edge; a place left of the screen's
// corner rounds away from it too.
struct Edge {
  int logical;
  double ratio;
  int device;
};

void PrintTo(const Edge& c, std::ostream* out) {
  *out << c.logical << " at " << c.ratio;
}

class FrameLayoutEdge : public testing::TestWithParam<Edge> {};

TEST_P(FrameLayoutEdge, Rounds) {
  const Edge& c = GetParam();
  EXPECT_EQ(FrameLayout::DeviceEdge(c.logical, c.ratio), c.device);
}

INSTANTIATE_TEST_SUITE_P(Ratios, FrameLayoutEdge,
                         testing::Values(Edge{22, 1.0, 22}, Edge{22, 1.25, 28}, Edge{26, 1.25, 33},
                                         Edge{3, 1.5, 5}, Edge{-3, 1.5, -5}, Edge{-1, 1.25, -1},
                                         Edge{97, 1.5, 146}, Edge{4, 2.0, 8}));

// Under a scale factor: the frame's device margins, the smallest and the first window in device
// pixels, and the hole that the first device window leaves.
struct Scale {
  double ratio;
  FrameLayout::Margins margins;
  PixelSize minimum, first;
  PixelRect firstHole;
};

void PrintTo(const Scale& c, std::ostream* out) {
  *out << "scale " << c.ratio;
}

class FrameLayoutScale : public testing::TestWithParam<Scale> {};

TEST_P(FrameLayoutScale, DevicePixels) {
  const Scale& c = GetParam();
  const FrameLayout::Margins m = FrameLayout::DeviceMargins(c.ratio);
  EXPECT_EQ(m, c.margins) << m.left << " " << m.top << " " << m.right << " " << m.bottom;
  EXPECT_EQ(FrameLayout::DeviceMinimum(c.ratio), c.minimum);
  EXPECT_EQ(FrameLayout::FirstDeviceSize(c.ratio), c.first);
  EXPECT_EQ(FrameLayout::DeviceHole(c.first, c.ratio), c.firstHole);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, FrameLayoutScale,
    testing::Values(Scale{1.0, {4, 22, 4, 26}, {90, 26}, {328, 288}, {4, 22, 320, 240}},
                    // The first hole stays 320 x 240 logical pixels, whole in device pixels.
                    Scale{1.25, {5, 28, 5, 33}, {113, 33}, {410, 361}, {5, 28, 400, 300}},
                    Scale{1.5, {6, 33, 6, 39}, {135, 39}, {492, 432}, {6, 33, 480, 360}},
                    Scale{2.0, {8, 44, 8, 52}, {180, 52}, {656, 576}, {8, 44, 640, 480}}));

// A window placed to the device pixel: its hole is what the device margins leave, down to a
// height below zero in a window lower than its decorations.
TEST(FrameLayout, DeviceHoleOfAWindowLowerThanItsDecorations) {
  EXPECT_EQ(FrameLayout::DeviceHole({180, 52}, 2.0), (PixelRect{8, 44, 164, -44}));
  EXPECT_EQ(FrameLayout::DeviceHole({113, 60}, 1.25), (PixelRect{5, 28, 103, -1}));
}

// A window at a logical place: the hole is the gap between its rounded edges, which may differ by
// a pixel from its scaled size.
struct Capture {
  PixelSize window;
  double ratio;
  PixelSize capture;
};

void PrintTo(const Capture& c, std::ostream* out) {
  PrintTo(c.window, out);
  *out << " at " << c.ratio;
}

class FrameLayoutCapture : public testing::TestWithParam<Capture> {};

TEST_P(FrameLayoutCapture, SizeInDevicePixels) {
  const Capture& c = GetParam();
  EXPECT_EQ(FrameLayout(c.window).CaptureSize(c.ratio), c.capture);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, FrameLayoutCapture,
    testing::Values(Capture{{328, 288}, 1.25, {400, 300}}, Capture{{328, 288}, 1.5, {480, 360}},
                    Capture{{328, 288}, 2.0, {640, 480}},
                    // A 93 x 53 hole from (4, 22): edges at 6 and 146 (145.5), not 139.5 apart.
                    Capture{{101, 101}, 1.5, {140, 80}}, Capture{{101, 101}, 1.25, {116, 66}},
                    Capture{{90, 26}, 2.0, {164, -44}}));

constexpr PixelSize kLeast{90, 26};

// A resize drag that the frame carries out itself: from (100, 100) at the first size, by the
// edges pressed and how far the pointer went.
struct Resize {
  const char* what;
  FrameLayout::Drag edges;
  PixelPoint delta;
  PixelRect to;
};

void PrintTo(const Resize& c, std::ostream* out) {
  *out << c.what;
}

class FrameLayoutResize : public testing::TestWithParam<Resize> {};

TEST_P(FrameLayoutResize, KeepsTheOppositeEdge) {
  const Resize& c = GetParam();
  EXPECT_EQ(FrameLayout::Resized({100, 100, 328, 288}, c.edges, c.delta, kLeast), c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FrameLayoutResize,
    testing::Values(
        Resize{"left in", kLeft, {10, 5}, {110, 100, 318, 288}},
        Resize{"left out", kLeft, {-10, 0}, {90, 100, 338, 288}},
        Resize{"left past the smallest width", kLeft, {300, 0}, {338, 100, 90, 288}},
        Resize{"right in", kRight, {-8, 3}, {100, 100, 320, 288}},
        Resize{"right past the smallest width", kRight, {-300, 0}, {100, 100, 90, 288}},
        Resize{"top up", kTop, {4, -20}, {100, 80, 328, 308}},
        Resize{"top past the smallest height", kTop, {0, 300}, {100, 362, 328, 26}},
        Resize{"bottom down", kBottom, {0, 12}, {100, 100, 328, 300}},
        Resize{"bottom past the smallest height", kBottom, {0, -300}, {100, 100, 328, 26}},
        Resize{"top-left corner", kTopLeft, {-5, -7}, {95, 93, 333, 295}},
        Resize{"grip to a 400 x 300 hole", kBottomRight, {72, 60}, {100, 100, 400, 348}},
        Resize{"bottom-left corner", kBottomLeft, {6, 6}, {106, 100, 322, 294}},
        Resize{"top-right corner", kTopRight, {6, 6}, {100, 106, 334, 282}}));

// A nudge button's step: a move, or a size change that keeps the top-left corner and stops at
// the smallest window.
struct Nudge {
  PixelRect from;
  int dx, dy, dw, dh;
  PixelRect to;
};

void PrintTo(const Nudge& c, std::ostream* out) {
  *out << c.dx << " " << c.dy << " " << c.dw << " " << c.dh;
}

class FrameLayoutNudge : public testing::TestWithParam<Nudge> {};

TEST_P(FrameLayoutNudge, MovesOrSizes) {
  const Nudge& c = GetParam();
  EXPECT_EQ(FrameLayout::Nudged(c.from, c.dx, c.dy, c.dw, c.dh, kLeast), c.to);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FrameLayoutNudge,
                         testing::Values(Nudge{{10, 20, 328, 288}, 0, -1, 0, 0, {10, 19, 328, 288}},
                                         Nudge{{10, 20, 328, 288}, -1, 0, 0, 0, {9, 20, 328, 288}},
                                         Nudge{{0, 0, 328, 288}, -1, 0, 0, 0, {-1, 0, 328, 288}},
                                         Nudge{{10, 20, 328, 288}, 0, 0, 1, 0, {10, 20, 329, 288}},
                                         Nudge{{10, 20, 328, 288}, 0, 0, 0, -1, {10, 20, 328, 287}},
                                         Nudge{{10, 20, 90, 26}, 0, 0, -1, 0, {10, 20, 90, 26}},
                                         Nudge{{10, 20, 90, 26}, 0, 0, 0, -1, {10, 20, 90, 26}}));

}  // namespace
