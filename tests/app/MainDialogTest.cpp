#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <vector>

#include "app/CMainDialog.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/MessagePresenter.h"
#include "ui/MessageTexts.h"

namespace {

struct RecordedMessages final : MessagePresenter {
  std::vector<std::string> shown;
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    shown.emplace_back(text);
    return MessageAnswer::Ok;
  }
};

struct CloseCase {
  const char* name;
  std::function<void(CMainDialog&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class MainDialogClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MainDialogClose, SavesWhatItLoaded) {
  TempDir dir;
  const std::string path = dir / "Glimmerbox.ini";
  WriteBytes(path, "[Mine]\nkeep=1\n[TabPage3]\nJpegQuality=-5\nSeqStillFilePrefix=写真\n");
  RecordedMessages messages;
  CMainDialog dialog(path, &messages);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Glimmerbox"));
  EXPECT_EQ(dialog.Settings().JpegQuality, -5);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  GetParam().close(dialog);

  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(ReadBytes(path),
            "[Mine]\nkeep=1\n[TabPage3]\nJpegQuality=-5\r\nSeqStillFilePrefix=写真\r\n"
            "CheckSeqStillFile=0\r\nSeqStillFileDir=\r\nCheckStillFileSubDir=0\r\n"
            "SeqStillFileCount=0\r\nSeqStillFileType=0\r\n[TabPage2]\r\nStillCapTarget=0\r\n"
            "StillCapInterval=10\r\nStillCapTimer=5\r\nCheckCursorCap=0\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MainDialogClose,
    ::testing::Values(CloseCase{"Escape",
                                [](CMainDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
                      CloseCase{"CloseBox", [](CMainDialog& d) { d.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainDialogClose, FailedSaveSaysSoOnce) {
  TempDir dir;
  WriteBytes(dir / "file", "");
  RecordedMessages messages;
  CMainDialog dialog(dir / "file/Glimmerbox.ini", &messages);
  dialog.show();
  dialog.reject();
  dialog.close();
  EXPECT_EQ(messages.shown, std::vector<std::string>{std::string(MessageTexts::kSettingsNotSaved)});
}

}  // namespace
