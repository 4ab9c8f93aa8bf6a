#pragma once

#include <QCoreApplication>
#include <QWindow>
#include <string>
#include <string_view>

#include "core/control/CommandBarControls.h"
#include "core/control/FailureLog.h"
#include "core/control/MessagePresenter.h"
#include "core/control/WindowControls.h"
#include "qt/pages/CPreviewPage.h"
#include "qt/widgets/CPreviewPane.h"

// The window's controls as plain values: a capture run needs only the file name from them.
class PlainControls final : public CommandBarControls, public WindowControls {
 public:
  explicit PlainControls(std::string fileName) : fileName_(std::move(fileName)) {}
  std::string FileNameText() const override { return fileName_; }
  void SetFileNameText(const std::string& text) override { fileName_ = text; }
  void SetFileNameEnabled(bool) override {}
  void SetTabsEnabled(bool) override {}
  void SetCommandEnabled(int, bool) override {}
  void SetStatusText(std::string_view) override {}
  void RefreshOutputPage() override {}

 private:
  std::string fileName_;
};

// The causes of failures go unheard: the kept message says that one failed.
class UnheardFailures final : public FailureLog {
 public:
  void WriteLine(std::string_view) override {}
};

// A message means a capture failed: it is kept for the caller to report, and no box waits for a
// click that never comes.
class KeptMessages final : public MessagePresenter {
 public:
  MessageAnswer Show(std::string_view text, MessageStyle) override {
    last_ = text;
    ++count_;
    return MessageAnswer::Ok;
  }
  int count() const { return count_; }
  const std::string& last() const { return last_; }

 private:
  int count_ = 0;
  std::string last_;
};

// Shows the page and puts the pane on it once the server shows the page, as the program does.
inline void ShowPreview(CPreviewPage& page, CPreviewPane& pane) {
  page.show();
  while (page.windowHandle() == nullptr || !page.windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  page.InitPreview(pane);
}
