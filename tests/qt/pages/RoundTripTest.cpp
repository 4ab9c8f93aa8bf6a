#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "qt/pages/PageTestSupport.h"

namespace {

using namespace ControlIds;

struct RoundTripCase {
  const char* name;
  std::function<void(CaptureSettings&)> file;    // what the settings file holds, on ValidSettings
  std::function<void(CaptureSettings&)> stored;  // how the stored record differs from the file's
  std::vector<std::string> loadMessages;         // shown while the pages take the values
  std::vector<std::string> storeMessages;        // shown while the pages give them back
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public PagesOnScreen, public ::testing::WithParamInterface<RoundTripCase> {};

// What the file gave the pages comes back to the record untouched by the user, out-of-range
// numbers included: their message is shown during the load and again during the store, and the
// value is kept.
TEST_P(RoundTrip, StoresWhatItLoaded) {
  const RoundTripCase& c = GetParam();
  CaptureSettings file = ValidSettings();
  c.file(file);
  Load(file);
  EXPECT_EQ(messages_.Take(), c.loadMessages);

  input_->TakeValues();
  output_->TakeValues();
  const CaptureSettings stored = values_;
  EXPECT_EQ(messages_.Take(), c.storeMessages);
  CaptureSettings expected = file;
  c.stored(expected);
  EXPECT_EQ(stored.StillCapTarget, expected.StillCapTarget);
  EXPECT_EQ(stored.StillCapInterval, expected.StillCapInterval);
  EXPECT_EQ(stored.StillCapTimer, expected.StillCapTimer);
  EXPECT_EQ(stored.CheckCursorCap, expected.CheckCursorCap);
  EXPECT_EQ(stored.CheckSeqStillFile, expected.CheckSeqStillFile);
  EXPECT_EQ(stored.SeqStillFileDir, expected.SeqStillFileDir);
  EXPECT_EQ(stored.CheckStillFileSubDir, expected.CheckStillFileSubDir);
  EXPECT_EQ(stored.SeqStillFilePrefix, expected.SeqStillFilePrefix);
  EXPECT_EQ(stored.SeqStillFileCount, expected.SeqStillFileCount);
  EXPECT_EQ(stored.SeqStillFileType, expected.SeqStillFileType);
  EXPECT_EQ(stored.JpegQuality, expected.JpegQuality);
}

void Same(CaptureSettings&) {}

const std::vector<std::string> kNone;
const std::string kIntervalRange = "1 から 60 までの整数を入力してください。";
const std::string kCountdownRange = "3 から 10 までの整数を入力してください。";
const std::string kNumberRange = "0 から 999999 までの整数を入力してください。";
const std::string kQualityRange = "0 から 100 までの整数を入力してください。";

INSTANTIATE_TEST_SUITE_P(
    Files, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Valid", Same, Same, kNone, kNone},
        RoundTripCase{"OtherValid",
                      [](CaptureSettings& s) {
                        s = {0, 60, 3, 1, 0, "/srv/写真", 1, "画像_", 999999, 0, 100};
                      },
                      Same, kNone, kNone},
        RoundTripCase{"IntervalZero",
                      [](CaptureSettings& s) { s.StillCapInterval = 0; },
                      Same,
                      {kIntervalRange},
                      {kIntervalRange}},
        RoundTripCase{"CountdownEleven",
                      [](CaptureSettings& s) { s.StillCapTimer = 11; },
                      Same,
                      {kCountdownRange},
                      {kCountdownRange}},
        // -1 in the file is 4294967295 to the page.
        RoundTripCase{"NumberMinusOne",
                      [](CaptureSettings& s) { s.SeqStillFileCount = -1; },
                      Same,
                      {kNumberRange},
                      {kNumberRange}},
        RoundTripCase{"Quality101",
                      [](CaptureSettings& s) { s.JpegQuality = 101; },
                      Same,
                      {kQualityRange},
                      {kQualityRange}},
        RoundTripCase{"UnknownSource", [](CaptureSettings& s) { s.StillCapTarget = 7; }, Same,
                      kNone, kNone},
        RoundTripCase{"UndeterminedCursorBox", [](CaptureSettings& s) { s.CheckCursorCap = 2; },
                      Same, kNone, kNone},
        // A box shows nothing but its three states: any other number is taken as unticked.
        RoundTripCase{"CursorBoxSeven", [](CaptureSettings& s) { s.CheckCursorCap = 7; },
                      [](CaptureSettings& s) { s.CheckCursorCap = 0; }, kNone, kNone},
        RoundTripCase{"SubFolderBoxMinusOne",
                      [](CaptureSettings& s) { s.CheckStillFileSubDir = -1; },
                      [](CaptureSettings& s) { s.CheckStillFileSubDir = 0; }, kNone, kNone},
        RoundTripCase{"FormatPng", [](CaptureSettings& s) { s.SeqStillFileType = 2; }, Same, kNone,
                      kNone},
        // No format button is ticked, and the first complete read says so.
        RoundTripCase{"FormatThree", [](CaptureSettings& s) { s.SeqStillFileType = 3; },
                      [](CaptureSettings& s) { s.SeqStillFileType = -1; }, kNone, kNone},
        RoundTripCase{"FormatFive", [](CaptureSettings& s) { s.SeqStillFileType = 5; },
                      [](CaptureSettings& s) { s.SeqStillFileType = -1; }, kNone, kNone},
        // ... unless a refused number before the format stops every read.
        RoundTripCase{"FormatFiveBehindARefusal",
                      [](CaptureSettings& s) {
                        s.SeqStillFileType = 5;
                        s.SeqStillFileCount = 1000000;
                      },
                      Same,
                      {kNumberRange},
                      {kNumberRange}},
        // A folder and a prefix brought from a system of another code page: shown with
        // replacement characters, stored as the bytes they were.
        RoundTripCase{"NamesThatAreNoUtf8",
                      [](CaptureSettings& s) {
                        s.SeqStillFileDir = "/srv/\x8e\xca\x90\x5e";
                        s.SeqStillFilePrefix = "\xff\xfe_";
                      },
                      Same, kNone, kNone},
        // Longer than an edit takes: shown cut, stored whole.
        RoundTripCase{"NamesLongerThanAnEditTakes",
                      [](CaptureSettings& s) {
                        s.SeqStillFileDir = "/" + std::string(40000, 'd');
                        s.SeqStillFilePrefix = std::string(40000, 'p');
                      },
                      Same, kNone, kNone},
        // Sequential naming off reads and stores the naming fields all the same.
        RoundTripCase{"SequentialOff", [](CaptureSettings& s) { s.CheckSeqStillFile = 0; }, Same,
                      kNone, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// What the controls show after the load.
TEST_F(PagesOnScreen, LoadShowsTheValues) {
  CaptureSettings file = ValidSettings();
  file.StillCapTarget = 2;
  file.StillCapInterval = 0;
  file.CheckCursorCap = 2;
  file.SeqStillFileCount = -1;
  file.SeqStillFileType = 5;
  file.CheckStillFileSubDir = 1;
  Load(file);
  EXPECT_EQ(messages_.Take(),
            (std::vector<std::string>{"1 から 60 までの整数を入力してください。",
                                      "0 から 999999 までの整数を入力してください。"}));
  EXPECT_EQ(In<QComboBox>(kSourceCombo)->currentIndex(), 2);
  EXPECT_EQ(In<QLineEdit>(kIntervalEdit)->text(), QStringLiteral("0"));
  EXPECT_EQ(In<QLineEdit>(kCountdownEdit)->text(), QStringLiteral("5"));
  EXPECT_EQ(In<QCheckBox>(kCursorCheck)->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Out<QLineEdit>(kNumberEdit)->text(), QStringLiteral("4294967295"));
  EXPECT_EQ(Out<QLineEdit>(kFolderEdit)->text(), QStringLiteral("/tmp/shots"));
  EXPECT_EQ(Out<QLineEdit>(kPrefixEdit)->text(), QStringLiteral("cap"));
  EXPECT_EQ(Out<QLineEdit>(kQualityEdit)->text(), QStringLiteral("75"));
  EXPECT_FALSE(Out<QRadioButton>(kBmpRadio)->isChecked());
  EXPECT_FALSE(Out<QRadioButton>(kJpegRadio)->isChecked());
  EXPECT_FALSE(Out<QRadioButton>(kPngRadio)->isChecked());
  EXPECT_TRUE(Out<QCheckBox>(kSubFolderCheck)->isChecked());
  EXPECT_TRUE(Out<QCheckBox>(kSequentialCheck)->isChecked());
  // The controller reads the interval as the field holds it.
  EXPECT_EQ(input_->Values().StillCapInterval, 0);
}

// Such a name, once edited, is what the edit holds.
TEST_F(PagesOnScreen, EditedNameThatWasNoUtf8IsTheEditsText) {
  CaptureSettings file = ValidSettings();
  file.SeqStillFilePrefix = "\xff\xfe_";
  Load(file);
  auto* prefix = Out<QLineEdit>(kPrefixEdit);
  prefix->setCursorPosition(prefix->text().size());
  QTest::keyClicks(prefix, "x");
  output_->TakeValues();
  const CaptureSettings stored = values_;
  EXPECT_EQ(stored.SeqStillFilePrefix, "\xef\xbf\xbd\xef\xbf\xbd_x");
}

// An undetermined box becomes a plain one once clicked: ticked, then unticked, then ticked.
TEST_F(PagesOnScreen, UndeterminedBoxTicksWhenClicked) {
  CaptureSettings file = ValidSettings();
  file.CheckCursorCap = 2;
  Load(file);
  auto* box = In<QCheckBox>(kCursorCheck);
  for (int expected : {1, 0, 1}) {
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(input_->Values().CheckCursorCap, expected);
  }
}

}  // namespace
