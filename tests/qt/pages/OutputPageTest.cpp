/*
 * Drives the output page with mouse clicks and typed keys inside the two-page dialog, then
 * compares the controls, the working values, and the messages and events noted by the recording
 * doubles. A test calls Load first, which replaces the working values and fills both pages, and
 * only then acts. Taking the messages or events empties their log, so each check covers what
 * happened since the one before. Folder browsing runs both with a prepared answer and through the
 * real dialog.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "qt/pages/PageTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace ControlIds;

constexpr int kNamingControls[] = {kFolderEdit,     kBrowseButton, kPrefixEdit,
                                   kSubFolderCheck, kNumberEdit,   kNumberSpin,
                                   kBmpRadio,       kJpegRadio,    kPngRadio};
// The sequential box must stay usable while naming is off, or the user could not tick it to switch
// naming back on.
constexpr int kAlwaysEnabled[] = {kSequentialCheck, kQualityEdit, kQualitySpin};

class OutputPage : public PagesOnScreen {
 protected:
  void ExpectNamingEnabled(bool enabled) {
    for (int id : kNamingControls)
      EXPECT_EQ(Out(id)->isEnabled(), enabled) << id;
    for (int id : kAlwaysEnabled)
      EXPECT_TRUE(Out(id)->isEnabled()) << id;
  }
};

// Ticking sequential naming makes its controls usable and has the command buttons brought in line;
// unticking reverses it; the quality stays usable throughout.
TEST_F(OutputPage, SequentialBoxSwitchesTheNamingControls) {
  CaptureSettings settings = ValidSettings();
  settings.CheckSeqStillFile = 0;
  Load(settings);
  ExpectNamingEnabled(false);
  // The input page, which Load fills too, reports this name for source 1. Taking it here leaves
  // the log empty, so the checks below see only what the clicks cause.
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"status デスクトップウィンドウ"});

  auto* box = Out<QCheckBox>(kSequentialCheck);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(output_->Values().CheckSeqStillFile, 1);
  ExpectNamingEnabled(true);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"idle"});

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(output_->Values().CheckSeqStillFile, 0);
  ExpectNamingEnabled(false);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"idle"});
  EXPECT_EQ(messages_.Take(), std::vector<std::string>{});
}

TEST_F(OutputPage, FormatButtonsAreOneGroup) {
  Load(ValidSettings());
  auto* bmp = Out<QRadioButton>(kBmpRadio);
  auto* jpeg = Out<QRadioButton>(kJpegRadio);
  EXPECT_TRUE(jpeg->isChecked());
  QTest::mouseClick(bmp, Qt::LeftButton);
  EXPECT_FALSE(jpeg->isChecked());
  // The format is checked after an explicit read of the controls into the values: BMP gives 0,
  // JPEG 1 and PNG 2.
  ASSERT_TRUE(output_->UpdateData(true));
  EXPECT_EQ(output_->Values().SeqStillFileType, 0);
  QTest::mouseClick(jpeg, Qt::LeftButton);
  EXPECT_FALSE(bmp->isChecked());
  ASSERT_TRUE(output_->UpdateData(true));
  EXPECT_EQ(output_->Values().SeqStillFileType, 1);
  auto* png = Out<QRadioButton>(kPngRadio);
  QTest::mouseClick(png, Qt::LeftButton);
  EXPECT_FALSE(jpeg->isChecked());
  EXPECT_FALSE(bmp->isChecked());
  ASSERT_TRUE(output_->UpdateData(true));
  EXPECT_EQ(output_->Values().SeqStillFileType, 2);
}

struct BrowseCase {
  const char* name;
  const char* number;  // typed into the number edit before the browse
  const char* chosen;  // what the user picks; empty for a cancel
  const char* folder;  // the folder edit afterwards
  const char* prefix;  // the prefix edit afterwards
  std::vector<std::string> messages;
};

void PrintTo(const BrowseCase& c, std::ostream* os) {
  *os << c.name;
}

class BrowseFolder : public OutputPage, public ::testing::WithParamInterface<BrowseCase> {};

// The browse reads the page first and writes it back after a choice: typed text survives when
// the page's numbers are valid, and is replaced by the fields when a refusal stopped the read.
TEST_P(BrowseFolder, PutsTheChosenFolderIntoTheEdit) {
  const BrowseCase& c = GetParam();
  Load(ValidSettings());
  // Assigning engages the optional whatever the text, so ChooseFolder answers from it even for a
  // cancel; left unset, it would open the real dialog and block the click.
  messages_.folder = c.chosen;
  TypeInto(Out<QLineEdit>(kNumberEdit), QString::fromUtf8(c.number));
  // Differs from the loaded prefix "cap", so the edit shows afterwards whether the typed text was
  // read or the old field was written back.
  TypeInto(Out<QLineEdit>(kPrefixEdit), "typed");

  QTest::mouseClick(Out<QPushButton>(kBrowseButton), Qt::LeftButton);

  EXPECT_EQ(messages_.folderTitles, std::vector<std::string>{"ディレクトリの選択"});
  EXPECT_EQ(messages_.Take(), c.messages);
  EXPECT_EQ(Out<QLineEdit>(kFolderEdit)->text().toStdString(), c.folder);
  EXPECT_EQ(Out<QLineEdit>(kPrefixEdit)->text().toStdString(), c.prefix);
  if (*c.chosen != '\0') {
    EXPECT_EQ(output_->Values().SeqStillFileDir, c.chosen);
  }
}

// In the last case 1000000 is one above the limit, so the read stops with a message before the
// prefix is taken: the field still holds "cap", and writing the page back replaces "typed" with
// it. With 41 the read completes and "typed" survives.
INSTANTIATE_TEST_SUITE_P(
    Choices, BrowseFolder,
    ::testing::Values(BrowseCase{"Chosen", "41", "/srv/キャプチャ", "/srv/キャプチャ", "typed", {}},
                      BrowseCase{"Cancelled", "41", "", "/tmp/shots", "typed", {}},
                      BrowseCase{"ChosenBehindARefusal",
                                 "1000000",
                                 "/srv/pictures",
                                 "/srv/pictures",
                                 "cap",
                                 {"0 から 999999 までの整数を入力してください。"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The standard folder dialog, answered as a user does: the folder's path typed in and chosen.
TEST_F(OutputPage, RealFolderDialogFillsTheFolderEdit) {
  Load(ValidSettings());
  TempDir where;
  const QString folder = QString::fromStdString(where / "撮影");
  ASSERT_TRUE(std::filesystem::create_directory(folder.toStdString()));
  QString title;
  QWidget* owner = nullptr;
  // Must exist before the click: the dialog runs its own event loop inside that click, and the
  // helper's timer answers from there. The recorder's folder stays unset, which is what lets the
  // real dialog open.
  const ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    owner = dialog->parentWidget();
    // These object names belong to Qt's own widget-based file dialog; a native one would not have
    // these children.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    TypeText(name, folder);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons())
      if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
        QTest::mouseClick(button, Qt::LeftButton);
  });

  QTest::mouseClick(Out<QPushButton>(kBrowseButton), Qt::LeftButton);

  ASSERT_TRUE(answer.Answered());
  EXPECT_EQ(title, QStringLiteral("ディレクトリの選択"));
  EXPECT_EQ(owner, output_->window()) << "modal to the page's window";
  EXPECT_EQ(Out<QLineEdit>(kFolderEdit)->text(), folder);
  EXPECT_EQ(output_->Values().SeqStillFileDir, folder.toStdString());
}

}  // namespace
