#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <memory>

#include "qt/pages/PageTestSupport.h"
#include "qt/widgets/QtUserDialogs.h"

namespace {

using namespace ControlIds;

enum class Field { Interval, Countdown, Number, Quality };

struct ExchangeCase {
  const char* name;
  Field field;
  const char* text;
  const char* message;  // empty when the text is taken
  int64_t value;        // the field afterwards
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
  *os << c.name;
}

class NumberExchange : public PagesOnScreen, public ::testing::WithParamInterface<ExchangeCase> {
 protected:
  QLineEdit* Edit(Field field) const {
    switch (field) {
      case Field::Interval:
        return In<QLineEdit>(kIntervalEdit);
      case Field::Countdown:
        return In<QLineEdit>(kCountdownEdit);
      case Field::Number:
        return Out<QLineEdit>(kNumberEdit);
      case Field::Quality:
        return Out<QLineEdit>(kQualityEdit);
    }
    return nullptr;
  }
  int64_t Value(Field field) {
    switch (field) {
      case Field::Interval:
        return input_->Values().StillCapInterval;
      case Field::Countdown:
        return input_->Values().StillCapTimer;
      case Field::Number:
        // The counter is unsigned; the record keeps its 32 bits as the file does.
        return static_cast<uint32_t>(output_->Values().SeqStillFileCount);
      case Field::Quality:
        return output_->Values().JpegQuality;
    }
    return -1;
  }
  bool Read(Field field) {
    return field == Field::Interval || field == Field::Countdown ? input_->UpdateData(true)
                                                                 : output_->UpdateData(true);
  }
};

// Typed into the real edit, read by the page's exchange: the one message it gives, the value it
// leaves, and after a refusal the focus in the edit with all of its text selected.
TEST_P(NumberExchange, GivesItsMessageAndLeavesItsValue) {
  const ExchangeCase& c = GetParam();
  Load(ValidSettings());
  ASSERT_EQ(messages_.Take(), std::vector<std::string>{});
  QLineEdit* edit = Edit(c.field);
  TypeInto(edit, QString::fromUtf8(c.text));
  // The focus elsewhere and nothing selected, so that a refusal has to bring both back.
  edit->setCursorPosition(0);
  In(kSourceCombo)->setFocus();

  const bool taken = Read(c.field);

  const std::string message = c.message;
  EXPECT_EQ(taken, message.empty());
  EXPECT_EQ(messages_.Take(),
            message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
  EXPECT_EQ(Value(c.field), c.value);
  EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)) << "reading leaves the text as typed";
  if (!taken) {
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), edit->text());
  }
}

constexpr const char* kTaken = "";
constexpr const char* kNotANumber = "正の整数を入力してください。";

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberExchange,
    ::testing::Values(ExchangeCase{"BlanksAround", Field::Interval, " 12 ", kTaken, 12},
                      ExchangeCase{"Plus", Field::Interval, "+5", kTaken, 5},
                      ExchangeCase{"ZeroWhereAllowed", Field::Quality, "0", kTaken, 0},
                      ExchangeCase{"Minus", Field::Interval, "-1", kNotANumber, 10},
                      ExchangeCase{"TrailingLetter", Field::Interval, "1a", kNotANumber, 10},
                      ExchangeCase{"PlusZero", Field::Quality, "+0", kNotANumber, 75},
                      ExchangeCase{"Letters", Field::Countdown, "abc", kNotANumber, 5},
                      ExchangeCase{"Empty", Field::Interval, "", kNotANumber, 10},
                      ExchangeCase{"IntervalZero", Field::Interval, "0",
                                   "1 から 60 までの整数を入力してください。", 0},
                      ExchangeCase{"Interval61", Field::Interval, "61",
                                   "1 から 60 までの整数を入力してください。", 61},
                      ExchangeCase{"Countdown2", Field::Countdown, "2",
                                   "3 から 10 までの整数を入力してください。", 2},
                      ExchangeCase{"NumberAMillion", Field::Number, "1000000",
                                   "0 から 999999 までの整数を入力してください。", 1000000},
                      ExchangeCase{"NumberBeyond32Bits", Field::Number, "4294967296",
                                   "0 から 999999 までの整数を入力してください。", 4294967295},
                      ExchangeCase{"Quality101", Field::Quality, "101",
                                   "0 から 100 までの整数を入力してください。", 101}),
    [](const auto& info) { return std::string(info.param.name); });

// The exchange stops at the first refusal: what follows is neither read nor written.
TEST_F(PagesOnScreen, ReadingStopsAtTheFirstRefusal) {
  Load(ValidSettings());
  TypeInto(In<QLineEdit>(kIntervalEdit), "0");
  TypeInto(In<QLineEdit>(kCountdownEdit), "2");

  EXPECT_FALSE(input_->UpdateData(true));
  EXPECT_EQ(messages_.Take(), std::vector<std::string>{"1 から 60 までの整数を入力してください。"});
  EXPECT_EQ(QApplication::focusWidget(), In(kIntervalEdit));
  EXPECT_EQ(input_->Values().StillCapTimer, 5);

  TypeInto(Out<QLineEdit>(kNumberEdit), "x");
  TypeInto(Out<QLineEdit>(kPrefixEdit), "later");
  EXPECT_FALSE(output_->UpdateData(true));
  EXPECT_EQ(messages_.Take(), std::vector<std::string>{kNotANumber});
  EXPECT_EQ(output_->Values().SeqStillFilePrefix, "cap");

  TypeInto(In<QLineEdit>(kIntervalEdit), "20");
  TypeInto(In<QLineEdit>(kCountdownEdit), "7");
  EXPECT_TRUE(input_->UpdateData(true));
  EXPECT_EQ(input_->Values().StillCapInterval, 20);
  EXPECT_EQ(input_->Values().StillCapTimer, 7);
}

// The cursor box is read at once when clicked; behind a refused interval it is not read at all,
// and the page's values, the unticked box among them, are written back over the controls.
TEST_F(PagesOnScreen, CursorBoxIsReadWhenClicked) {
  Load(ValidSettings());
  auto* box = In<QCheckBox>(kCursorCheck);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(input_->Values().CheckCursorCap, 1);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(input_->Values().CheckCursorCap, 0);
  EXPECT_EQ(messages_.Take(), std::vector<std::string>{});

  TypeInto(In<QLineEdit>(kIntervalEdit), "abc");
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(messages_.Take(), std::vector<std::string>{kNotANumber});
  EXPECT_EQ(input_->Values().CheckCursorCap, 0);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(In<QLineEdit>(kIntervalEdit)->text(), QStringLiteral("10"));
}

// Writing shows every field in plain unsigned decimal, whatever text stood there before.
TEST_F(PagesOnScreen, WritingReplacesUnreadText) {
  Load(ValidSettings());
  TypeInto(In<QLineEdit>(kCountdownEdit), "9");
  TypeInto(Out<QLineEdit>(kFolderEdit), "/elsewhere");
  input_->Values().StillCapInterval = -1;
  input_->UpdateData(false);
  output_->UpdateData(false);
  EXPECT_EQ(In<QLineEdit>(kIntervalEdit)->text(), QStringLiteral("4294967295"));
  EXPECT_EQ(In<QLineEdit>(kCountdownEdit)->text(), QStringLiteral("5"));
  EXPECT_EQ(Out<QLineEdit>(kFolderEdit)->text(), QStringLiteral("/tmp/shots"));
  EXPECT_EQ(Out<QLineEdit>(kNumberEdit)->text(), QStringLiteral("41"));
}

// A folder or a prefix is one line of the settings file: a paste into its edit keeps only the
// first line of what it brings, as the platform's single-line edit does, and the rest of the
// edit's text stays around it.
struct PasteCase {
  const char* name;
  const char* before;
  int cursor;
  const char* pasted;
  const char* after;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.name;
}

class PastedText : public PagesOnScreen, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PastedText, KeepsItsFirstLine) {
  Load(ValidSettings());
  const QString after = QString::fromUtf8(GetParam().after);
  for (int id : {kFolderEdit, kPrefixEdit}) {
    auto* edit = Out<QLineEdit>(id);
    edit->setText(QString::fromUtf8(GetParam().before));
    edit->setCursorPosition(GetParam().cursor);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(GetParam().pasted));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), after) << id;
  }
  ASSERT_TRUE(output_->UpdateData(true));
  EXPECT_EQ(output_->Values().SeqStillFileDir, GetParam().after);
  EXPECT_EQ(output_->Values().SeqStillFilePrefix, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Pastes, PastedText,
                         ::testing::Values(PasteCase{"PathWithItsLineEnd", "", 0,
                                                     "/home/me/shots\n", "/home/me/shots"},
                                           PasteCase{"SeveralLines", "", 0, "/a\nb\nc", "/a"},
                                           PasteCase{"CrLf", "", 0, "/a\r\nb", "/a"},
                                           PasteCase{"LoneCr", "", 0, "/a\rb", "/a"},
                                           PasteCase{"FirstLineEmpty", "xy", 1, "\nb", "xy"},
                                           PasteCase{"IntoTheMiddle", "ab", 1, "X\nY", "aXb"},
                                           PasteCase{"OneLineAsItIs", "ab", 2, " c d ", "ab c d "}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the real message box: it says the range, and once it is answered the keyboard is back in
// the edit with the text selected, ready to be typed over.
TEST(RealMessageBox, RefusalReturnsTheFocusToTheSelectedText) {
  CaptureSettings values;
  CaptureFrame frame;
  QDialog window;
  QtUserDialogs messages(&window);
  RecordingCommands commands{values};
  auto* page = new CInputPage(messages, frame, values, commands, &window);
  window.resize(page->size());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  values = ValidSettings();
  page->ShowValues();
  auto* edit = qobject_cast<QLineEdit*>(page->Control(kCountdownEdit));
  TypeInto(edit, "11");
  page->Control(kIntervalEdit)->setFocus();

  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  const ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_FALSE(page->UpdateData(true));

  ASSERT_TRUE(answer.Answered());
  EXPECT_EQ(title, QStringLiteral("Glimmerbox"));
  EXPECT_EQ(text, QStringLiteral("3 から 10 までの整数を入力してください。"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_TRUE(window.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
  EXPECT_EQ(edit->selectedText(), QStringLiteral("11"));
  QTest::keyClicks(edit, "8");
  EXPECT_EQ(edit->text(), QStringLiteral("8"));
}

}  // namespace
