#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "settings/CaptureSettings.h"

class MessagePresenter;

// The main window: loads the settings when it is made and saves them once, whichever way it is
// closed.
class CMainDialog final : public QDialog {
  Q_OBJECT

 public:
  // messages is where the window's own messages go; null means message boxes of its own.
  explicit CMainDialog(std::string settingsPath, MessagePresenter* messages = nullptr,
                       QWidget* parent = nullptr);
  ~CMainDialog() override;

  const CaptureSettings& Settings() const { return settings_; }

 protected:
  // Escape, the close box and every other way of ending the dialog arrive here.
  void done(int result) override;

 private:
  void Shutdown();

  std::string settingsPath_;
  CaptureSettings settings_;
  std::unique_ptr<MessagePresenter> ownMessages_;
  MessagePresenter* messages_;
  bool shutDown_ = false;
};
