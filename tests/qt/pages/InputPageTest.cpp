#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "qt/frame/XTools.h"
#include "qt/pages/PageTestSupport.h"

namespace {

using namespace ControlIds;

constexpr int kNudgeButtons[] = {kPositionUp, kPositionDown, kPositionLeft, kPositionRight,
                                 kSizeUp,     kSizeDown,     kSizeLeft,     kSizeRight};

const char* const kSourceNames[] = {"Display Capture Window", "デスクトップウィンドウ",
                                    "アクティブウィンドウ", "クリップボード経由"};

class InputPage : public PagesOnScreen {
 protected:
  // Opens the list with the mouse and picks the item with the keys, as a user picks a source.
  // (A click into a list that has only just opened is taken as the end of the opening click.)
  void Pick(int item) {
    auto* combo = In<QComboBox>(kSourceCombo);
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < item; ++i)
      QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->window()->isVisible(); }));
  }

  void ExpectNudgesEnabled(bool enabled) {
    for (int id : kNudgeButtons)
      EXPECT_EQ(In(id)->isEnabled(), enabled) << id;
  }
};

TEST_F(InputPage, ListsTheFourSourcesInTheirOrder) {
  auto* combo = In<QComboBox>(kSourceCombo);
  ASSERT_EQ(combo->count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(combo->itemText(i).toStdString(), kSourceNames[i]);
  EXPECT_FALSE(combo->isEditable());
}

class SourcePicked : public InputPage, public ::testing::WithParamInterface<int> {};

// From the clipboard to each source: the run is told the source chosen, the frame and its buttons
// follow once the values hold it, and the status bar names the source. The clipboard's leave and
// join around it and the commands brought in line are the run's (CaptureSession's tests).
TEST_P(SourcePicked, FrameButtonsStatusAndClipboardFollow) {
  const int source = GetParam();
  CaptureSettings settings = ValidSettings();
  settings.StillCapTarget = 3;
  Load(settings);
  EXPECT_FALSE(frame_.isVisible());
  ExpectNudgesEnabled(false);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"status クリップボード経由"});

  Pick(source);

  EXPECT_EQ(input_->Values().StillCapTarget, source);
  const std::string name = kSourceNames[source];
  const std::string now = std::to_string(source);
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"select " + now + " from 3", "status " + name}));
  EXPECT_EQ(frame_.isVisible(), source == 0);
  ExpectNudgesEnabled(source == 0);
  EXPECT_EQ(messages_.Take(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sources, SourcePicked, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Source" + std::to_string(info.param); });

TEST_F(InputPage, FrameSourceShowsTheFrameWithoutTakingTheKeyboard) {
  CaptureSettings settings = ValidSettings();
  settings.StillCapTarget = 0;
  Load(settings);
  EXPECT_TRUE(frame_.isVisible());
  ExpectNudgesEnabled(true);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"status Display Capture Window"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
  EXPECT_TRUE(window_.isActiveWindow());

  Pick(1);
  EXPECT_FALSE(frame_.isVisible());
  Pick(0);
  EXPECT_TRUE(frame_.isVisible());
  ExpectNudgesEnabled(true);
}

// A source number beyond the list, as a hand-edited file may give: nothing selected, no frame,
// no nudges, and the status bar left as it was.
TEST_F(InputPage, UnknownSourceFromTheFile) {
  CaptureSettings settings = ValidSettings();
  settings.StillCapTarget = 7;
  frame_.ShowFrame();
  Load(settings);
  EXPECT_EQ(In<QComboBox>(kSourceCombo)->currentIndex(), -1);
  EXPECT_FALSE(frame_.isVisible());
  ExpectNudgesEnabled(false);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
  EXPECT_EQ(input_->Values().StillCapTarget, 7);
}

// Where the screen cannot give the active window (a Wayland desktop), its item is greyed out:
// the keys pass over it, and a stored choice of it stays chosen, to be refused at capture time.
TEST_F(InputPage, SourcesThePlatformCannotTakeAreGreyedOut) {
  CaptureSettings settings = ValidSettings();
  settings.StillCapTarget = 2;
  Load(settings);
  input_->OfferTargets({CaptureTarget::Frame, CaptureTarget::Desktop, CaptureTarget::Clipboard});
  auto* combo = In<QComboBox>(kSourceCombo);
  EXPECT_EQ(combo->currentIndex(), 2);
  const auto* items = qobject_cast<QStandardItemModel*>(combo->model());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(items->item(i)->isEnabled(), i != 2) << kSourceNames[i];
  Pick(2);
  EXPECT_EQ(input_->Values().StillCapTarget, 3) << "the keys pass over the greyed item";
}

struct NudgeCase {
  int id;
  int dx, dy, dw, dh;
};

void PrintTo(const NudgeCase& c, std::ostream* os) {
  *os << c.id;
}

class NudgeButton : public InputPage, public ::testing::WithParamInterface<NudgeCase> {};

// Each button moves or sizes the frame on the server by one pixel.
TEST_P(NudgeButton, MovesOrSizesTheFrameByOnePixel) {
  const NudgeCase& c = GetParam();
  frame_.move(500, 400);
  CaptureSettings settings = ValidSettings();
  settings.StillCapTarget = 0;
  Load(settings);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
  QRect before;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    before = xtools::WindowGeometry(frame_);
    return before.topLeft() == QPoint(500, 400);
  }));

  QTest::mouseClick(In<QPushButton>(c.id), Qt::LeftButton);

  const QRect expected = before.adjusted(c.dx, c.dy, c.dx + c.dw, c.dy + c.dh);
  EXPECT_TRUE(QTest::qWaitFor([&] { return xtools::WindowGeometry(frame_) == expected; }))
      << ::testing::PrintToString(xtools::WindowGeometry(frame_)) << " is not "
      << ::testing::PrintToString(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, NudgeButton,
    ::testing::Values(NudgeCase{kPositionUp, 0, -1, 0, 0}, NudgeCase{kPositionDown, 0, 1, 0, 0},
                      NudgeCase{kPositionLeft, -1, 0, 0, 0}, NudgeCase{kPositionRight, 1, 0, 0, 0},
                      NudgeCase{kSizeUp, 0, 0, 0, -1}, NudgeCase{kSizeDown, 0, 0, 0, 1},
                      NudgeCase{kSizeLeft, 0, 0, -1, 0}, NudgeCase{kSizeRight, 0, 0, 1, 0}),
    [](const auto& info) { return std::to_string(info.param.id); });

}  // namespace
