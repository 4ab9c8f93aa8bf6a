#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "core/control/CommandBarControls.h"

class DialogBuilder;
class QAction;
class QLineEdit;
class QToolBar;
class UserDialogs;

// The lower part of the main tab: the file-name edit and the two toolbars. Their commands are
// the window's to connect.
class CCommandBar final : public QWidget, public CommandBarControls {
  Q_OBJECT

 public:
  // dialogs outlives the bar.
  explicit CCommandBar(UserDialogs& dialogs, QWidget* parent = nullptr);
  ~CCommandBar() override;

  // The toolbars' buttons and the tooltips from the string table.
  void CreateToolbars();

  QLineEdit& FileNameEdit() const { return *edit_; }
  QAction* Command(int id) const;

  // Lets the user pick the single file name in a save dialog; asks nothing about a file that
  // exists already.
  void OnChooseFileName();

  std::string FileNameText() const override;
  void SetFileNameText(const std::string& text) override;
  void SetFileNameEnabled(bool enabled) override;
  void SetCommandEnabled(int command, bool enabled) override;

 private:
  UserDialogs& dialogs_;
  std::unique_ptr<DialogBuilder> builder_;
  QLineEdit* edit_ = nullptr;
  QToolBar* toolbarA_ = nullptr;
  QToolBar* toolbarB_ = nullptr;
  std::map<int, QAction*> commands_;
};
