#pragma once

#include <QWidget>

#include "qt/pages/DialogBuilder.h"
#include "qt/pages/PageExchange.h"

class PageCommands;
class UserDialogs;
struct CaptureSettings;

// The page of the tab "出力": sequential file names (folder, sub-folder per thousand, prefix,
// next number), the format of sequential files and the JPEG quality. It shows and edits its fields
// of the working values, the live settings of the run.
class COutputPage final : public QWidget {
  Q_OBJECT

 public:
  // dialogs gives the page's messages and its folder dialog.
  COutputPage(UserDialogs& dialogs, CaptureSettings& values, PageCommands& commands,
              QWidget* parent = nullptr);

  CaptureSettings& Values() { return values_; }

  // Shows the values as they now are, the first time: which controls are usable included.
  void ShowValues();
  // Reads the controls into the values; what that leaves in them stays, valid or not.
  void TakeValues() { UpdateData(true); }
  // false after a validation message.
  bool UpdateData(bool saveAndValidate) { return exchange_.UpdateData(saveAndValidate); }

  // The naming and format controls usable only while sequential naming is on.
  void EnableNamingControls();
  void OnSequentialCheck();
  void OnBrowseFolder();

  QWidget* Control(int id) const { return controls_.Control(id); }

 private:
  PageCommands& commands_;
  DialogBuilder controls_;
  CaptureSettings& values_;
  UserDialogs& dialogs_;
  PageExchange exchange_;
};
