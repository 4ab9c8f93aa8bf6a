/*
 * Builds dialogs from their static templates on bare widgets and compares the outcome with the
 * tables they came from. A template found by its dialog id goes with an empty widget into a
 * DialogBuilder, which sizes the widget, fills it with controls and is then asked for them by
 * index or by id. One parameterised suite walks each table beside the built widgets, another
 * measures texts against widths in the dialog font, and the single tests check relations between
 * particular controls. The last ones cover the string table and the Escape key.
 */
#include "qt/pages/DialogBuilder.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/resources/StringTable.h"
#include "qt/frame/QtPrinters.h"
#include "qt/pages/UpDownControl.h"

namespace {

using namespace ControlIds;

// The length is passed explicitly because a string_view need not end in a zero byte.
QString TextOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a user can do with a control of the kind, tried on the widget that stands for it.
::testing::AssertionResult BehavesAsItsKind(const ControlTemplate& control, QWidget* widget) {
  // The phrase completes a sentence after the widget's class name, as in "QLabel does not show
  // black".
  auto fails = [&](const char* what) {
    return ::testing::AssertionFailure()
           << widget->metaObject()->className() << " does not " << what;
  };
  switch (control.kind) {
    case ControlKind::Static:
      // A black rectangle may be any widget class, so it is judged by its rendered centre pixel. A
      // null grab is refused first, since it has no pixel to read.
      if (control.style & ControlStyle::kBlackRect) {
        const QImage shown = widget->grab().toImage();
        if (shown.isNull() || shown.pixelColor(shown.rect().center()) != Qt::black)
          return fails("show black");
      } else if (qobject_cast<QLabel*>(widget) == nullptr) {
        return fails("show a text");
      }
      break;
    case ControlKind::Edit: {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      if (edit == nullptr) return fails("take typed text");
      QTest::keyClicks(edit, "a1");
      // Only the end is compared, so text already in the edit does not matter. The edit is emptied
      // afterwards and the typed letters do not stay behind.
      if (!edit->text().endsWith(QStringLiteral("a1"))) return fails("take typed text");
      edit->clear();
      break;
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: {
      // Both kinds share QAbstractButton, so being checkable is what tells them from a push
      // button, which must not be.
      auto* button = qobject_cast<QAbstractButton*>(widget);
      if (button == nullptr || !button->isCheckable()) return fails("tick itself");
      break;
    }
    case ControlKind::PushButton: {
      auto* button = qobject_cast<QAbstractButton*>(widget);
      if (button == nullptr || button->isCheckable()) return fails("press without ticking");
      break;
    }
    case ControlKind::ComboBox:
      if (qobject_cast<QComboBox*>(widget) == nullptr) return fails("drop down a list");
      break;
    case ControlKind::GroupBox:
      if (qobject_cast<QGroupBox*>(widget) == nullptr) return fails("frame a group");
      break;
    case ControlKind::TabControl:
      if (qobject_cast<QTabBar*>(widget) == nullptr) return fails("hold tabs");
      break;
    case ControlKind::UpDown:
    case ControlKind::Icon:
    case ControlKind::ChildDialog:
      break;  // the up-down control's stepping is its own test's; an icon is any picture
  }
  return ::testing::AssertionSuccess();
}

// A combo box yields its items joined by line ends, so its table text has to list one item per
// line. A widget of none of these classes, a line edit for instance, yields an empty string, and
// its table text must then be empty too.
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

  // Fatal on a mismatch, because the loop below uses one index for both lists and relies on their
  // having the same order.
  ASSERT_EQ(builder.Controls().size(), dialogTemplate->controls.size());
  std::set<int> ids;
  // The last real widget before the current one; an up-down control is matched with it further
  // down.
  QWidget* previous = nullptr;
  for (size_t i = 0; i < dialogTemplate->controls.size(); ++i) {
    const ControlTemplate& c = dialogTemplate->controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(c.id));
    QWidget* widget = builder.Controls()[i].widget;
    // The expected rectangle uses the builder's own units, so this checks that the widget received
    // the converted rectangle, not that the conversion itself is right.
    const QRect rect = units.Rect(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    // Controls without an id of their own share kNoId, so only the other ids have to be unique for
    // a lookup by id to be unambiguous.
    if (c.id != kNoId) {
      EXPECT_TRUE(ids.insert(c.id).second) << "id used twice";
    }
    // Such an entry only reserves a place: no widget is built, its id is that of another dialog,
    // and RectOf still reports the rectangle. The sizes are compared in dialog units, before any
    // conversion. The continue also leaves previous untouched.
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
    EXPECT_TRUE(BehavesAsItsKind(c, widget));
    EXPECT_EQ(widget->property("controlId").toInt(), c.id);
    if (c.id != kNoId) {
      EXPECT_EQ(builder.Control(c.id), widget);
    }
    // For a combo box the table's height is only an upper limit; its corner and width must match
    // exactly.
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
    // The buddy is the control directly before the up-down control in the table, so moving either
    // entry away from the other breaks the pair.
    if (c.kind == ControlKind::UpDown) {
      EXPECT_NE(qobject_cast<QLineEdit*>(previous), nullptr);
      EXPECT_EQ(qobject_cast<UpDownControl*>(widget)->Buddy(), previous);
    }
    previous = widget;
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateBuild,
                         ::testing::Values(DialogIds::kAbout, DialogIds::kMain,
                                           DialogIds::kPreviewPage, DialogIds::kOutputPage,
                                           DialogIds::kCommandBar, DialogIds::kInputPage),
                         [](const auto& info) { return std::to_string(info.param); });

// An id without a template gives a null pointer, which callers have to check before they build.
TEST(DialogTemplates, OnlyTheProgramsDialogs) {
  EXPECT_EQ(DialogTemplates::Find(101), nullptr);
  EXPECT_EQ(DialogTemplates::Find(0), nullptr);
}

class LaidOut : public ::testing::TestWithParam<int> {};

// Laid out in "IPAPGothic" at 9 points, every one-line text fits the control it is drawn in, a
// box's or a button's with its indicator, and no control reaches beyond its dialog.
TEST_P(LaidOut, InTheDialogFontEveryTextFitsItsControl) {
  QWidget dialog;
  const DialogBuilder builder(*DialogTemplates::Find(GetParam()), dialog);
  // QFontInfo names the font really in use, while QFont would just repeat the requested family.
  // The check therefore fails where the font is not installed, and the widths below would mean
  // nothing there.
  EXPECT_EQ(QFontInfo(dialog.font()).family(), QStringLiteral("IPAPGothic"));
  EXPECT_EQ(dialog.font().pointSize(), 9);
  for (const DialogBuilder::Built& built : builder.Controls()) {
    QWidget* widget = built.widget;
    // The place of a child dialog has no widget to measure.
    if (widget == nullptr) continue;
    SCOPED_TRACE("id " + std::to_string(built.control->id));
    EXPECT_TRUE(dialog.rect().contains(widget->geometry()));
    const int advance = QFontMetrics(widget->font()).horizontalAdvance(ShownText(widget));
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
      // The indicator takes part of the width: with an indicator of 13 pixels and a text of 40,
      // the widget must be at least 53 wide.
      const int indicator = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth);
      EXPECT_LE(indicator + advance, widget->width()) << ShownText(widget).toStdString();
    } else if (qobject_cast<QPushButton*>(widget)) {
      EXPECT_LE(advance, widget->width()) << ShownText(widget).toStdString();
    } else if (auto* label = qobject_cast<QLabel*>(widget);
               label != nullptr && !label->text().contains(QLatin1Char('\n'))) {
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
    }
  }
}

// The main dialog is not in this list; the next test checks that its tab control lies inside the
// window and the pages inside that.
INSTANTIATE_TEST_SUITE_P(Dialogs, LaidOut,
                         ::testing::Values(DialogIds::kAbout, DialogIds::kPreviewPage,
                                           DialogIds::kOutputPage, DialogIds::kCommandBar,
                                           DialogIds::kInputPage),
                         [](const auto& info) { return std::to_string(info.param); });

// The main window's pages and command bar lie inside its tab control, the command bar below the
// preview; the version dialog is wider than it is high, its text beside its icon.
TEST(DialogTemplates, MainWindowAndVersionDialog) {
  const DialogTemplate* main = DialogTemplates::Find(DialogIds::kMain);
  EXPECT_EQ(main->caption, "Glimmerbox");
  QDialog window;
  const DialogBuilder mainBuilder(*main, window);
  const QRect tabs = mainBuilder.RectOf(kTabControl);
  std::map<int, QRect> placed;
  for (int page : {DialogIds::kPreviewPage, DialogIds::kCommandBar, DialogIds::kInputPage,
                   DialogIds::kOutputPage}) {
    QWidget child;
    const DialogBuilder childBuilder(*DialogTemplates::Find(page), child);
    // The corner comes from the main dialog's table, the size from the child as built. A corner at
    // (10, 20) with a child of 300x200 covers x 10 to 309 and y 20 to 219, and all of that must
    // lie within the tab control.
    placed[page] = QRect(mainBuilder.RectOf(page).topLeft(), child.size());
    EXPECT_TRUE(tabs.contains(placed[page])) << page;
  }
  EXPECT_LT(placed[DialogIds::kPreviewPage].top(), placed[DialogIds::kCommandBar].top())
      << "the command bar below the preview";
  EXPECT_TRUE(window.rect().contains(tabs));

  const DialogTemplate* about = DialogTemplates::Find(DialogIds::kAbout);
  EXPECT_EQ(about->caption, "Glimmerboxのﾊﾞｰｼﾞｮﾝ情報");
  QDialog dialog;
  const DialogBuilder builder(*about, dialog);
  auto* ok = builder.Control<QPushButton>(kOk);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_GT(dialog.width(), dialog.height());
  QWidget* icon = nullptr;
  for (const DialogBuilder::Built& built : builder.Controls())
    if (built.control->kind == ControlKind::Icon) {
      // Still null at the first icon, so a second one in the table fails here.
      EXPECT_EQ(icon, nullptr) << "one icon";
      icon = built.widget;
    }
  ASSERT_NE(icon, nullptr);
  std::vector<std::string> texts;
  // The icon may itself be a QLabel, so it is left out by its pointer.
  for (const QLabel* text : dialog.findChildren<QLabel*>())
    if (text != icon && !text->text().isEmpty()) {
      // QRect::right() is the last column inside: an icon at x 10 and 32 wide ends at 41, and a
      // text has to start at 41 or further right.
      EXPECT_GE(text->x(), icon->geometry().right()) << text->text().toStdString();
      texts.push_back(text->text().toStdString());
    }
  ASSERT_FALSE(texts.empty());
  // The labels come in the order they were created, so the version line must be the first with
  // text. The macro has to be a string literal, as it is joined to the one before it at compile
  // time.
  EXPECT_EQ(texts.front(), "Glimmerbox Version " GLIMMERBOX_PROJECT_VERSION);
}

TEST(DialogTemplates, FormatButtonsFormOneGroupInTheirOrder) {
  QWidget page;
  const DialogBuilder builder(*DialogTemplates::Find(DialogIds::kOutputPage), page);
  QButtonGroup* group = builder.RadioGroup(kBmpRadio);
  ASSERT_NE(group, nullptr);
  // Asking with any of the three buttons gives the same group, while an id that is no radio
  // button, such as the quality edit below, gives null.
  EXPECT_EQ(builder.RadioGroup(kJpegRadio), group);
  EXPECT_TRUE(group->exclusive());
  EXPECT_EQ(builder.RadioGroup(kPngRadio), group);
  EXPECT_EQ(group->buttons().size(), 3);
  // The ids count from 0 in button order and have to be assigned explicitly, since QButtonGroup
  // picks negative ones by itself.
  EXPECT_EQ(group->id(builder.Control<QRadioButton>(kBmpRadio)), 0);
  EXPECT_EQ(group->id(builder.Control<QRadioButton>(kJpegRadio)), 1);
  EXPECT_EQ(group->id(builder.Control<QRadioButton>(kPngRadio)), 2);
  EXPECT_EQ(builder.RadioGroup(kQualityEdit), nullptr);
  // One row inside the naming box, left to right, none over another or over the label before them.
  const QGroupBox* naming = page.findChild<QGroupBox*>();
  ASSERT_NE(naming, nullptr);
  const QLabel* label = nullptr;
  for (const QLabel* text : page.findChildren<QLabel*>())
    if (text->text() == QStringLiteral("形式")) label = text;
  ASSERT_NE(label, nullptr);
  // The row starts at the label. Each button shares the top of the one before it and starts
  // strictly past its right edge: after a label covering x 10 to 39, the first button may start at
  // 40.
  QRect before = label->geometry();
  for (int id : {kBmpRadio, kJpegRadio, kPngRadio}) {
    const QRect button = builder.Control(id)->geometry();
    SCOPED_TRACE(id);
    EXPECT_TRUE(naming->geometry().contains(button));
    EXPECT_EQ(button.top(), before.top());
    EXPECT_GT(button.left(), before.right());
    before = button;
  }
}

// The sequential box heads its group box, over its top edge; the nudge buttons lie inside theirs.
TEST(DialogTemplates, BoxesLieOnAndInTheirGroups) {
  QWidget output, input;
  const DialogBuilder out(*DialogTemplates::Find(DialogIds::kOutputPage), output);
  const DialogBuilder in(*DialogTemplates::Find(DialogIds::kInputPage), input);
  const QWidget* sequential = out.Control(kSequentialCheck);
  const QGroupBox* naming = output.findChild<QGroupBox*>();
  ASSERT_NE(naming, nullptr);
  // Tests a point just inside the box's left edge at the height of the group's top: a box covering
  // y 8 to 19 passes with a group starting at 14, not with one starting at 20.
  EXPECT_TRUE(sequential->geometry().contains(sequential->x() + 1, naming->y()));
  // The box paints its own background, otherwise the group's edge line would run through its text.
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

// String ids are a space of their own: 101 is a string here, though no dialog has that id. The ids
// just outside the range, 100 and 107, load as empty text.
TEST(StringTable, HoldsTheVersionItemAndTheTooltips) {
  for (const StringCase& c :
       {StringCase{101, "Glimmerbox のﾊﾞｰｼﾞｮﾝ情報(&A)..."}, StringCase{102, "キャプチャ開始"},
        StringCase{103, "キャプチャ停止"}, StringCase{104, "連続キャプチャON/OFF"},
        StringCase{105, "タイマーキャプチャON/OFF"}, StringCase{106, "ファイル名指定"}})
    EXPECT_EQ(StringTable::Load(c.id), c.text) << c.id;
  EXPECT_EQ(StringTable::Load(100), "");
  EXPECT_EQ(StringTable::Load(107), "");
}

// A popup is a dialog of its own: Escape closes it, as a child dialog never lets it.
TEST(PopupKeys, EscapeStillClosesADialogOfItsOwn) {
  QDialog dialog;
  const DialogBuilder builder(*DialogTemplates::Find(DialogIds::kAbout), dialog);
  dialog.show();
  // Fatal, because a dialog that never appeared would pass the final visibility check without the
  // key having done anything.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // The key goes to the button, which does not use Escape, so it travels on to the parent dialog,
  // and QDialog rejects and hides itself.
  QTest::keyClick(builder.Control(kOk), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
