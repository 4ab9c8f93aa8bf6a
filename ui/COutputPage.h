#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "ui/DialogBuilder.h"
#include "ui/PageExchange.h"
#include "ui/PageHooks.h"
#include "ui/WorkingValues.h"

class MessagePresenter;
struct CaptureSettings;

// The page of the tab "出力": sequential file names (folder, sub-folder per thousand, prefix,
// next number), the format of sequential files and the JPEG quality. Its values are the live
// settings of the run.
class COutputPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kBrowseTitle[] = "ディレクトリの選択";

  // Asks the user for a folder; the empty text when none was chosen.
  using FolderBrowser = std::function<QString(QWidget* owner, const QString& title)>;

  COutputPage(MessagePresenter& messages, PageHooks hooks, QWidget* parent = nullptr);

  OutputValues& Values() { return values_; }

  void LoadFromSettings(const CaptureSettings& settings);
  // Reads the controls first; whatever that leaves in the fields is stored, valid or not.
  void StoreToSettings(CaptureSettings& settings);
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
  OutputValues values_;
  PageExchange exchange_;
  FolderBrowser browseFolder_;
};
