#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/image/CapturedImage.h"
#include "qt/pages/CPreviewPage.h"
#include "qt/widgets/CPreviewPane.h"

namespace {

constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kWhite = 0xffffffffu;
constexpr QRgb kRed = 0xffff0000u;
constexpr QRgb kGreen = 0xff00ff00u;
constexpr QRgb kBlue = 0xff0000ffu;
constexpr QRgb kYellow = 0xffffff00u;

// A width x height picture of the given depth, pixel (x, y) counted from the top-left. Colours
// whose channels are 0 or 255 survive 5-5-5 unchanged.
CapturedImage MakePicture(int width, int height, int bits,
                          const std::function<QRgb(int, int)>& colourAt) {
  CapturedImage image;
  EXPECT_EQ(image.Prepare(width, height, static_cast<uint16_t>(bits)), 1);
  const int64_t stride = DibStride(width, bits);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.pixels() + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const QRgb c = colourAt(x, y);
      uint8_t* p = row + x * (bits / 8);
      if (bits == 16) {
        const uint16_t word =
            static_cast<uint16_t>((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3);
        std::memcpy(p, &word, 2);
      } else {
        p[0] = static_cast<uint8_t>(qBlue(c));
        p[1] = static_cast<uint8_t>(qGreen(c));
        p[2] = static_cast<uint8_t>(qRed(c));
      }
    }
  }
  return image;
}

// The same picture held where it lies, as a screen's grab is: top-down rows with padding bytes
// that are not the picture's, and its top rows (down to a third) taken from a patch of their own,
// the grab's rows beneath the patch spoilt.
struct HeldPicture {
  std::vector<uint8_t> rows, patch;
  CapturedImage image;
};

std::unique_ptr<HeldPicture> HoldInPlace(const CapturedImage& block) {
  auto held = std::make_unique<HeldPicture>();
  const PixelRows from = block.Rows();
  const size_t bytes = from.layout == PixelRows::Layout::Bgrx32 ? 4 : 3;
  const size_t line = bytes * static_cast<size_t>(from.width) + 8;
  const int patched = from.height / 3 + 1;
  held->rows.assign(line * static_cast<size_t>(from.height), 0xA5);
  held->patch.assign(line * static_cast<size_t>(patched), 0xA5);
  for (int y = 0; y < from.height; ++y) {
    uint8_t* to = y < patched ? held->patch.data() + line * static_cast<size_t>(y)
                              : held->rows.data() + line * static_cast<size_t>(y);
    std::memcpy(to, from.Row(y), bytes * static_cast<size_t>(from.width));
  }
  PixelRows rows{from.width, from.height, from.layout, held->rows.data(),
                 static_cast<ptrdiff_t>(line)};
  rows.patches[0] = {0, patched, held->patch.data(), static_cast<ptrdiff_t>(line)};
  EXPECT_EQ(held->image.HoldInPlace(rows), 1);
  return held;
}

QWidget* ControlById(QWidget* root, int id) {
  for (QWidget* child : root->findChildren<QWidget*>())
    if (child->property("controlId").toInt() == id) return child;
  return nullptr;
}

// Lets posted repaints reach the screen.
void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// What the X server shows of the pane's client area, inside its edge, once the pane has done the
// repaints asked of it.
QImage GrabClient(QWidget* pane) {
  Settle();
  const QRect client = pane->contentsRect();
  const QPoint at = pane->mapTo(pane->window(), client.topLeft());
  return pane->screen()
      ->grabWindow(pane->window()->winId(), at.x(), at.y(), client.width(), client.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

bool AllBlack(const QImage& shown) {
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != kBlack) return false;
  return true;
}

std::string Hex(QRgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06x", c & 0xffffffu);
  return text;
}

// The page as the main window holds it, on screen, with the pane bound.
class PreviewOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 300);
    page_ = new CPreviewPage(&window_);
    page_->move(10, 20);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    paneWidget_ = ControlById(page_, CPreviewPage::kPaneId);
    ASSERT_NE(paneWidget_, nullptr);
    page_->InitPreview(pane_);
    Settle();
  }

  // The pane's client area at the size of the worked examples.
  void UseClientSize(int width, int height) {
    const QSize edge = paneWidget_->size() - paneWidget_->contentsRect().size();
    paneWidget_->resize(QSize(width, height) + edge);
    const QPoint end = paneWidget_->geometry().bottomRight() + QPoint(8, 8);
    page_->resize(page_->size().expandedTo(QSize(end.x(), end.y())));
    Settle();
  }

  QDialog window_;
  CPreviewPage* page_ = nullptr;
  QWidget* paneWidget_ = nullptr;
  CPreviewPane pane_;
};

// ---- Pictures land where the geometry puts them, with black bars around them.

struct PlacementCase {
  const char* name;
  int width, height;
  QRect expected;  // in a client area of 236 x 155
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

// The picture's depth, and whether it is held where it lies or lies in the block.
struct PictureSource {
  int bits;
  bool inPlace;
};

void PrintTo(const PictureSource& s, std::ostream* os) {
  *os << s.bits << (s.inPlace ? " bits in place" : " bits");
}

class PicturePlacement
    : public PreviewOnScreen,
      public ::testing::WithParamInterface<std::tuple<PlacementCase, PictureSource>> {};

// Quadrants of four colours: the corners of the destination show which way up and round the
// picture came, and nothing but those colours may appear inside it.
TEST_P(PicturePlacement, BarsAndPictureWhereTheGeometrySays) {
  const auto& [c, source] = GetParam();
  const auto [bits, inPlace] = source;
  UseClientSize(236, 155);
  // A named capture: clang before 16 cannot capture a structured binding.
  const CapturedImage picture = MakePicture(c.width, c.height, bits, [&c = c](int x, int y) {
    const bool right = x >= c.width / 2, low = y >= c.height / 2;
    return low ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
  });
  const std::unique_ptr<HeldPicture> held = inPlace ? HoldInPlace(picture) : nullptr;
  pane_.ShowPreviewImage(held ? held->image : picture);
  const QImage shown = GrabClient(paneWidget_);
  ASSERT_EQ(shown.size(), QSize(236, 155));
  const QRect& r = c.expected;
  EXPECT_EQ(Hex(shown.pixel(r.topLeft())), Hex(kRed));
  EXPECT_EQ(Hex(shown.pixel(r.topRight())), Hex(kGreen));
  EXPECT_EQ(Hex(shown.pixel(r.bottomLeft())), Hex(kBlue));
  EXPECT_EQ(Hex(shown.pixel(r.bottomRight())), Hex(kYellow));
  int wrong = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb p = shown.pixel(x, y);
      const bool ok =
          r.contains(x, y) ? p == kRed || p == kGreen || p == kBlue || p == kYellow : p == kBlack;
      if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << Hex(p);
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PicturePlacement,
    ::testing::Combine(
        ::testing::Values(PlacementCase{"Tall1024x768", 1024, 768, {15, 0, 206, 155}},
                          PlacementCase{"Wide1920x1080", 1920, 1080, {0, 11, 236, 132}},
                          PlacementCase{"Equal472x310", 472, 310, {0, 0, 236, 155}},
                          PlacementCase{"Tall100x400", 100, 400, {99, 0, 38, 155}},
                          PlacementCase{"Small30x20", 30, 20, {2, 0, 232, 155}}),
        ::testing::Values(PictureSource{16, false}, PictureSource{24, false},
                          PictureSource{32, false}, PictureSource{24, true},
                          PictureSource{32, true})),
    [](const auto& info) {
      const PictureSource& source = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(source.bits) + "bit" +
             (source.inPlace ? "_HeldInPlace" : "");
    });

// ---- Scaling picks pixels, it never blends them.

struct CheckerCase {
  const char* name;
  int width, height, square;
};

void PrintTo(const CheckerCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckerboardScaling : public PreviewOnScreen,
                            public ::testing::WithParamInterface<CheckerCase> {};

TEST_P(CheckerboardScaling, HoldsOnlyItsTwoColours) {
  const CheckerCase& c = GetParam();
  UseClientSize(236, 155);
  const CapturedImage picture = MakePicture(c.width, c.height, 32, [&](int x, int y) {
    return (x / c.square + y / c.square) % 2 ? kWhite : kBlue;
  });
  pane_.ShowPreviewImage(picture);
  const QImage shown = GrabClient(paneWidget_);
  std::set<QRgb> colours;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != kBlack) colours.insert(shown.pixel(x, y));
  EXPECT_EQ(colours, (std::set<QRgb>{kWhite, kBlue}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CheckerboardScaling,
                         ::testing::Values(CheckerCase{"DownOnePixelSquares", 1000, 700, 1},
                                           CheckerCase{"DownThreePixelSquares", 641, 479, 3},
                                           CheckerCase{"UpOnePixelSquares", 37, 23, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The countdown: white on black, in the cell 30 pixels in from the top and bottom.

struct CountdownCase {
  int seconds;
  int offCentre;  // how far the digits' ink may sit from the middle of their advance, doubled
};

void PrintTo(const CountdownCase& c, std::ostream* os) {
  *os << c.seconds;
}

class Countdown : public PreviewOnScreen, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(Countdown, WhiteNumberCentredInItsCell) {
  pane_.ShowCountdown(GetParam().seconds);
  const QImage shown = GrabClient(paneWidget_);
  const int width = shown.width(), height = shown.height();
  QRect ink;
  bool white = false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb p = shown.pixel(x, y);
      if (p == kBlack) continue;
      ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y << " " << Hex(p);
      white = white || p == kWhite;
      ink |= QRect(x, y, 1, 1);
    }
  EXPECT_TRUE(white);
  const QRect cell(0, 30, width, height - 60);
  EXPECT_TRUE(cell.contains(ink)) << "ink " << ink.top() << ".." << ink.bottom();
  // Digits fill most of the cell: a font sized by anything but the cell would not.
  EXPECT_GT(ink.height(), cell.height() / 2);
  // Centred on width / 2, give or take the glyphs' own side bearings.
  EXPECT_NEAR(ink.left() + ink.right() + 1, width - width % 2, GetParam().offCentre)
      << ink.left() << ".." << ink.right();
}

// The digits of the face sit in the middle of their cells, but for the 1, drawn a few pixels
// left of it.
INSTANTIATE_TEST_SUITE_P(Seconds, Countdown,
                         ::testing::Values(CountdownCase{9, 2}, CountdownCase{4, 2},
                                           CountdownCase{10, 10}),
                         [](const auto& info) { return std::to_string(info.param.seconds); });

// ---- The pane paints its last picture or number again whenever it is repainted.

struct ShownCase {
  const char* name;
  std::function<void(CPreviewPane&, const CapturedImage&)> show;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class Repaint : public PreviewOnScreen, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(Repaint, KeepsWhatWasShown) {
  const CapturedImage picture =
      MakePicture(64, 48, 24, [](int x, int y) { return (x + y) % 2 ? kRed : kYellow; });
  GetParam().show(pane_, picture);
  const QImage before = GrabClient(paneWidget_);
  ASSERT_FALSE(AllBlack(before));

  // Away and back, as a switch to another tab and back does: the screen really was painted over.
  page_->hide();
  Settle();
  EXPECT_NE(GrabClient(paneWidget_), before);
  page_->show();
  Settle();
  EXPECT_EQ(GrabClient(paneWidget_), before);

  paneWidget_->update();
  Settle();
  EXPECT_EQ(GrabClient(paneWidget_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, Repaint,
    ::testing::Values(ShownCase{"Picture",
                                [](CPreviewPane& pane, const CapturedImage& picture) {
                                  pane.ShowPreviewImage(picture);
                                }},
                      ShownCase{"Countdown", [](CPreviewPane& pane,
                                                const CapturedImage&) { pane.ShowCountdown(5); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Requests that have nothing to draw.

TEST_F(PreviewOnScreen, ClearedPaneStaysBlackWithoutAPicture) {
  EXPECT_TRUE(AllBlack(GrabClient(paneWidget_)));  // as InitPreview leaves it

  CapturedImage picture = MakePicture(8, 8, 32, [](int, int) { return kWhite; });
  pane_.ShowPreviewImage(picture);
  ASSERT_FALSE(AllBlack(GrabClient(paneWidget_)));
  pane_.ClearPreview();
  EXPECT_TRUE(AllBlack(GrabClient(paneWidget_)));

  pane_.ShowPreviewImage(CapturedImage());
  EXPECT_TRUE(AllBlack(GrabClient(paneWidget_))) << "no picture yet";
  // Rows of no width or height are never a picture.
  for (const auto& [width, height] : {std::pair(0, 8), std::pair(8, 0)}) {
    CapturedImage none;
    EXPECT_EQ(none.HoldInPlace({width, height, PixelRows::Layout::Bgrx32, picture.Rows().top, 32}),
              0);
    pane_.ShowPreviewImage(none);
    EXPECT_TRUE(AllBlack(GrabClient(paneWidget_))) << width << " x " << height;
  }
}

// The pane object may outlive the page it drew into; it then draws nothing.
TEST(PreviewPane, OutlivesItsWidget) {
  CPreviewPane pane;
  auto page = std::make_unique<CPreviewPage>();
  page->InitPreview(pane);
  page.reset();
  const CapturedImage picture = MakePicture(8, 8, 32, [](int, int) { return kWhite; });
  pane.ShowPreviewImage(picture);
  pane.ShowCountdown(3);
  pane.ClearPreview();
}

// ---- The page.

TEST(PreviewPage, GroupsTheBlackPaneAndSwallowsEnterAndEscape) {
  QDialog window;
  auto* page = new CPreviewPage(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  auto* pane = qobject_cast<QFrame*>(ControlById(page, CPreviewPage::kPaneId));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->objectName(), QStringLiteral("1004"));
  const QGroupBox* group = page->findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), QStringLiteral("プレビュー"));
  EXPECT_TRUE(group->geometry().contains(pane->geometry()));
  EXPECT_TRUE(pane->isVisible());

  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(page, key);
    EXPECT_TRUE(window.isVisible()) << "key " << key;
  }
}

}  // namespace
