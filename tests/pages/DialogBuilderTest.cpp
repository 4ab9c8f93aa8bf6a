/*
 * Builds dialogs from their templates onto bare widgets and compares the result with the tables. A
 * template found by id goes into DialogBuilder together with an empty widget, and the tests then
 * read the builder's list of controls, its lookups by id and the Qt widgets themselves. The
 * parameterized test takes its expectations from the very table that was built, so a wrong number
 * in a table would pass there; the tests after it pin chosen sizes, captions, groups and strings
 * as literals. Each test makes its own widgets and shares no state with the others.
 */
#include "ui/pages/DialogBuilder.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <memory>
#include <set>

#include "frame/QtPrinters.h"
#include "resources/StringTable.h"
#include "ui/pages/UpDownControl.h"

namespace {

using namespace ControlIds;

// The length is passed along because a string_view need not end in a zero byte. The bytes are read
// as UTF-8, which the Japanese captions need.
QString TextOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The names are compared with the exact className(), so a subclass put in place of one of these
// widgets fails the test even though it behaves alike. A child dialog has no widget; the caller
// moves on before asking for its name.
const char* WidgetClass(const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::Static:
      return control.style & ControlStyle::kBlackRect ? "QFrame" : "QLabel";
    case ControlKind::GroupBox:
      return "QGroupBox";
    case ControlKind::Edit:
      return "QLineEdit";
    case ControlKind::UpDown:
      return "UpDownControl";
    case ControlKind::CheckBox:
      return "QCheckBox";
    case ControlKind::RadioButton:
      return "QRadioButton";
    case ControlKind::PushButton:
      return "QPushButton";
    case ControlKind::ComboBox:
      return "QComboBox";
    case ControlKind::TabControl:
      return "QTabBar";
    case ControlKind::Icon:
      return "QLabel";
    case ControlKind::ChildDialog:
      break;
  }
  return "";
}

// QAbstractButton covers push buttons, check boxes and radio buttons in one cast. A line edit, an
// up-down or a tab bar falls through to an empty string, so the comparison holds for them only
// while their template text is empty.
QString ShownText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemText(i);
    return items.join(QLatin1Char('\n'));
  }
  return {};
}

class TemplateBuild : public ::testing::TestWithParam<int> {};

// Every control of the table is there, of its kind, with its id and text, where its rectangle
// puts it; the places of child dialogs fit the children's own sizes.
TEST_P(TemplateBuild, EveryControlWhereItsTableSays) {
  const DialogTemplate* dialogTemplate = DialogTemplates::Find(GetParam());
  ASSERT_NE(dialogTemplate, nullptr);
  QWidget dialog;
  const DialogBuilder builder(*dialogTemplate, dialog);
  const DialogUnits& units = builder.Units();
  EXPECT_EQ(dialog.size(), units.Size(dialogTemplate->width, dialogTemplate->height));
  if (dialogTemplate->kind == DialogKind::Popup) {
    EXPECT_EQ(dialog.windowTitle(), TextOf(dialogTemplate->caption));
  }

  // The loop uses one index for both lists, so a difference in length has to end the test here. A
  // child dialog's place counts as an entry too, with a null widget.
  ASSERT_EQ(builder.Controls().size(), dialogTemplate->controls.size());
  std::set<int> ids;
  // The widget of the entry before, which an up-down must have as its buddy. This makes the order
  // of the table matter: the edit has to stand directly before its up-down.
  QWidget* previous = nullptr;
  for (size_t i = 0; i < dialogTemplate->controls.size(); ++i) {
    const ControlTemplate& c = dialogTemplate->controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(c.id));
    QWidget* widget = builder.Controls()[i].widget;
    const QRect rect = units.Rect(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    if (c.id != kNoId) {
      EXPECT_TRUE(ids.insert(c.id).second) << "id used twice";
    }
    // The id of such an entry names another template. Its place must have that template's width
    // and height, compared in dialog units before any conversion to pixels, and only RectOf can
    // tell where it lies.
    if (c.kind == ControlKind::ChildDialog) {
      EXPECT_EQ(widget, nullptr);
      const DialogTemplate* child = DialogTemplates::Find(c.id);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->kind, DialogKind::Child);
      EXPECT_EQ(QSize(c.rect.width, c.rect.height), QSize(child->width, child->height));
      EXPECT_EQ(builder.RectOf(c.id), rect);
      continue;
    }
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), &dialog);
    EXPECT_STREQ(widget->metaObject()->className(), WidgetClass(c));
    EXPECT_EQ(widget->property("controlId").toInt(), c.id);
    if (c.id != kNoId) {
      EXPECT_EQ(builder.Control(c.id), widget);
    }
    // For a combo box the template's height is only an upper bound; corner and width must still
    // match exactly.
    if (c.kind == ControlKind::ComboBox) {
      EXPECT_EQ(widget->geometry().topLeft(), rect.topLeft());
      EXPECT_EQ(widget->width(), rect.width());
      EXPECT_LE(widget->height(), rect.height());
    } else {
      EXPECT_EQ(widget->geometry(), rect);
    }
    if (c.kind != ControlKind::Icon) {
      EXPECT_EQ(ShownText(widget), TextOf(c.text));
    }
    if (c.kind == ControlKind::UpDown) {
      EXPECT_NE(qobject_cast<QLineEdit*>(previous), nullptr);
      EXPECT_EQ(qobject_cast<UpDownControl*>(widget)->Buddy(), previous);
    }
    previous = widget;
  }
}

// The ids also serve as the test names, so they must differ from one another.
INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateBuild,
                         ::testing::Values(DialogIds::kAbout, DialogIds::kMain,
                                           DialogIds::kPreviewPage, DialogIds::kOutputPage,
                                           DialogIds::kCommandBar, DialogIds::kInputPage),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(DialogTemplates, OnlyTheProgramsDialogs) {
  // 101 is an id in the string table, but no dialog has it.
  EXPECT_EQ(DialogTemplates::Find(101), nullptr);
  EXPECT_EQ(DialogTemplates::Find(0), nullptr);
}

// Dialog units come from "IPAPGothic" at 9 points: a quarter of the mean width of its Latin
// letters across, an eighth of its height down.
TEST(DialogTemplates, LaidOutInTheDialogFont) {
  QWidget page;
  const DialogBuilder builder(*DialogTemplates::Find(DialogIds::kInputPage), page);
  // QFontInfo tells which font was really found, while page.font() repeats what was asked for. A
  // missing font therefore shows up here and not just as a puzzling size below.
  EXPECT_EQ(QFontInfo(page.font()).family(), QStringLiteral("IPAPGothic"));
  EXPECT_EQ(page.font().pointSize(), 9);
  const QFontMetrics metrics(QFont(QStringLiteral("IPAPGothic"), 9));
  const double letters = metrics.horizontalAdvance(QStringLiteral(
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                         52.0;
  // The mean is rounded to a whole pixel before it is scaled, and the products below are formed
  // before the division. With a height of 12, 162 * 12 / 8 gives 243, whereas dividing first would
  // give 162.
  const int average = static_cast<int>(std::lround(letters));
  EXPECT_EQ(page.size(), QSize(132 * average / 4, 162 * metrics.height() / 8));
}

TEST(DialogTemplates, MainWindowAndVersionDialog) {
  const DialogTemplate* main = DialogTemplates::Find(DialogIds::kMain);
  EXPECT_EQ(main->caption, "Glimmerbox");
  EXPECT_EQ(QSize(main->width, main->height), QSize(149, 199));
  const DialogTemplate* about = DialogTemplates::Find(DialogIds::kAbout);
  EXPECT_EQ(about->caption, "Glimmerboxのﾊﾞｰｼﾞｮﾝ情報");
  EXPECT_EQ(QSize(about->width, about->height), QSize(235, 55));

  QDialog dialog;
  const DialogBuilder builder(*about, dialog);
  auto* ok = builder.Control<QPushButton>(kOk);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  int icons = 0;
  for (const DialogBuilder::Built& built : builder.Controls())
    icons += built.control->kind == ControlKind::Icon;
  EXPECT_EQ(icons, 1);
}

TEST(DialogTemplates, FormatButtonsFormOneGroupInTheirOrder) {
  QWidget page;
  const DialogBuilder builder(*DialogTemplates::Find(DialogIds::kOutputPage), page);
  QButtonGroup* group = builder.RadioGroup(kBmpRadio);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(builder.RadioGroup(kJpegRadio), group);
  EXPECT_TRUE(group->exclusive());
  EXPECT_EQ(group->buttons().size(), 2);
  // QButtonGroup hands out negative ids by itself, so 0 and 1 show that the builder numbers the
  // buttons by their position.
  EXPECT_EQ(group->id(builder.Control<QRadioButton>(kBmpRadio)), 0);
  EXPECT_EQ(group->id(builder.Control<QRadioButton>(kJpegRadio)), 1);
  EXPECT_EQ(builder.RadioGroup(kQualityEdit), nullptr);
}

// The sequential box heads its group box, over its top edge; the nudge buttons lie inside theirs.
TEST(DialogTemplates, BoxesLieOnAndInTheirGroups) {
  QWidget output, input;
  const DialogBuilder out(*DialogTemplates::Find(DialogIds::kOutputPage), output);
  const DialogBuilder in(*DialogTemplates::Find(DialogIds::kInputPage), input);
  const QWidget* sequential = out.Control(kSequentialCheck);
  const QGroupBox* naming = output.findChild<QGroupBox*>();
  ASSERT_NE(naming, nullptr);
  // Both geometries are relative to the page, their common parent. The point lies one pixel inside
  // the box's left edge at the height of the group's top, so only the vertical overlap is tested.
  EXPECT_TRUE(sequential->geometry().contains(sequential->x() + 1, naming->y()));
  // The filled background keeps the group's frame line from showing through the box.
  EXPECT_TRUE(sequential->autoFillBackground());
  const QGroupBox* nudges = input.findChild<QGroupBox*>();
  ASSERT_NE(nudges, nullptr);
  EXPECT_EQ(nudges->title(), QStringLiteral("Display Capture Window"));
  for (int id : {kPositionUp, kPositionDown, kPositionLeft, kPositionRight, kSizeUp, kSizeDown,
                 kSizeLeft, kSizeRight})
    EXPECT_TRUE(nudges->geometry().contains(in.Control(id)->geometry())) << id;
}

struct StringCase {
  int id;
  const char* text;
};

TEST(StringTable, HoldsTheVersionItemAndTheTooltips) {
  for (const StringCase& c :
       {StringCase{101, "Glimmerbox のﾊﾞｰｼﾞｮﾝ情報(&A)..."}, StringCase{102, "キャプチャ開始"},
        StringCase{103, "キャプチャ停止"}, StringCase{104, "連続キャプチャON/OFF"},
        StringCase{105, "タイマーキャプチャON/OFF"}, StringCase{106, "ファイル名指定"}})
    EXPECT_EQ(StringTable::Load(c.id), c.text) << c.id;
  // The ids just outside the range give an empty text.
  EXPECT_EQ(StringTable::Load(100), "");
  EXPECT_EQ(StringTable::Load(107), "");
}

// A popup is a dialog of its own: Escape closes it, as a child dialog never lets it.
TEST(PopupKeys, EscapeStillClosesADialogOfItsOwn) {
  QDialog dialog;
  const DialogBuilder builder(*DialogTemplates::Find(DialogIds::kAbout), dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // The button has no use for Escape, so the key passes up to the QDialog, which rejects and hides
  // itself.
  QTest::keyClick(builder.Control(kOk), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
