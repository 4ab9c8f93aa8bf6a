/*
 * Checks that an up-down control and the line edit beside it agree after a step. Each table case
 * builds a fresh window whose edit text and control position differ, makes one click or key press,
 * then compares both with the expected values. The remaining tests cover clamping with no edit
 * attached, and keys that must stay with the edit.
 */
#include "qt/pages/UpDownControl.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "qt/frame/QtPrinters.h"

namespace {

enum class Action { ClickUp, ClickDown, KeyUp, KeyDown };

struct StepCase {
  const char* name;
  // The position is the fallback when the text is no number within the range: with 1 to 60 and
  // position 10, "61" stepped down gives 9, not 60.
  uint32_t lower, upper, position;
  const char* text;  // in the edit before the step
  Action action;
  const char* after;  // in the edit after it
  uint32_t positionAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase.
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class UpDownStep : public ::testing::TestWithParam<StepCase> {};

// A click on an arrow, or an arrow key in the edit, steps from the edit's number within the range.
TEST_P(UpDownStep, StepsFromTheEditsNumber) {
  const StepCase& c = GetParam();
  QWidget window;
  auto* edit = new QLineEdit(&window);
  // The window on the stack is the parent of both widgets and deletes them when the test ends.
  auto* spin = new UpDownControl(edit, &window);
  spin->setGeometry(60, 0, 14, 24);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spin->SetRange(c.lower, c.upper);
  spin->SetPosition(c.position);
  // Set last, so the edit holds the case's text whatever the range and position calls did to it.
  edit->setText(QString::fromUtf8(c.text));

  switch (c.action) {
    case Action::ClickUp:
      QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
      break;
    case Action::ClickDown:
      QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
      break;
    case Action::KeyUp:
      QTest::keyClick(edit, Qt::Key_Up);
      break;
    case Action::KeyDown:
      QTest::keyClick(edit, Qt::Key_Down);
      break;
  }

  EXPECT_EQ(edit->text(), QString::fromUtf8(c.after));
  EXPECT_EQ(spin->Position(), c.positionAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpDownStep,
    ::testing::Values(
        StepCase{"UpFromTheText", 1, 60, 10, "12", Action::ClickUp, "13", 13},
        StepCase{"DownFromTheText", 1, 60, 10, "12", Action::ClickDown, "11", 11},
        StepCase{"KeyUp", 3, 10, 5, "7", Action::KeyUp, "8", 8},
        StepCase{"KeyDown", 3, 10, 5, "7", Action::KeyDown, "6", 6},
        StepCase{"BlanksAndPlusRead", 1, 60, 10, " +7 ", Action::ClickUp, "8", 8},
        StepCase{"NoWrapAtTheTop", 1, 60, 10, "60", Action::ClickUp, "60", 60},
        StepCase{"NoWrapAtTheBottom", 0, 100, 50, "0", Action::KeyDown, "0", 0},
        StepCase{"LettersStepFromThePosition", 1, 60, 10, "abc", Action::ClickUp, "11", 11},
        StepCase{"OutOfRangeStepsFromThePosition", 1, 60, 10, "61", Action::ClickDown, "9", 9},
        StepCase{"StuckAtTheEndLeavesTheText", 1, 60, 60, "abc", Action::KeyUp, "abc", 60},
        StepCase{"NoThousandsSeparator", 0, 999999, 0, "999", Action::ClickUp, "1000", 1000},
        StepCase{"BeyondSixteenBits", 0, 999999, 0, "70000", Action::KeyUp, "70001", 70001},
        StepCase{"TopOfTheCounter", 0, 999999, 0, "999998", Action::ClickUp, "999999", 999999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpDownControl, PositionStaysInTheRange) {
  UpDownControl spin(nullptr);
  spin.SetRange(0, 999999);
  spin.SetPosition(4294967295u);
  EXPECT_EQ(spin.Position(), 999999u);
  // Narrowing the range alone must pull the position in, here from 999999 down to 10.
  spin.SetRange(3, 10);
  EXPECT_EQ(spin.Position(), 10u);
  spin.SetPosition(0);
  EXPECT_EQ(spin.Position(), 3u);
}

// Other keys reach the edit, and a disabled control leaves the arrow keys to it too.
TEST(UpDownControl, LeavesOtherKeysToTheEdit) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* spin = new UpDownControl(edit, &window);
  spin->SetRange(0, 100);
  edit->setText(QStringLiteral("5"));
  // setText leaves the cursor at the end, so the typed 0 turns 5 into 50.
  QTest::keyClicks(edit, "0");
  EXPECT_EQ(edit->text(), QStringLiteral("50"));
  spin->setEnabled(false);
  // An enabled control would step the 50 to 51 here.
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), QStringLiteral("50"));
  // Neither the typed digit nor the ignored arrow key has moved the position.
  EXPECT_EQ(spin->Position(), 0u);
}

}  // namespace
