#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "ui/pages/DialogBuilder.h"
#include "ui/pages/PageExchange.h"
#include "ui/pages/PageHooks.h"

class MessagePresenter;
struct CaptureSettings;

// The page of the tab "出力": sequential file names (folder, sub-folder per thousand, prefix,
// next number), the format of sequential files and the JPEG quality. It shows and edits its fields
// of the working values, the live settings of the run.
class COutputPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kBrowseTitle[] = "ディレクトリの選択";

  // Asks the user for a folder; the empty text when none was chosen.
  using FolderBrowser = std::function<QString(QWidget* owner, const QString& title)>;

  COutputPage(MessagePresenter& messages, CaptureSettings& values, PageHooks hooks,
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

  // The standard folder dialog unless replaced.
  void SetFolderBrowser(FolderBrowser browser) { browseFolder_ = std::move(browser); }

  QWidget* Control(int id) const { return controls_.Control(id); }

 private:
  PageHooks hooks_;
  DialogBuilder controls_;
  CaptureSettings& values_;
  PageExchange exchange_;
  FolderBrowser browseFolder_;
};
