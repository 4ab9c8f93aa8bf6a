#include "app/CMainDialog.h"

#include "settings/SettingsStore.h"
#include "ui/MessageTexts.h"
#include "ui/QtMessagePresenter.h"

CMainDialog::CMainDialog(std::string settingsPath, MessagePresenter* messages, QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)), messages_(messages) {
  if (messages_ == nullptr) {
    ownMessages_ = std::make_unique<QtMessagePresenter>(this);
    messages_ = ownMessages_.get();
  }
  setWindowTitle(QStringLiteral("Glimmerbox"));
  resize(280, 360);
  settings_ = LoadSettings(settingsPath_);
}

CMainDialog::~CMainDialog() = default;

void CMainDialog::done(int result) {
  Shutdown();
  QDialog::done(result);
}

void CMainDialog::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (!SaveSettings(settings_, settingsPath_))
    messages_->Show(MessageTexts::kSettingsNotSaved, MessageStyle::Exclamation);
}
