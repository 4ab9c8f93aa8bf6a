#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ui/CaptureController.h"

class DialogBuilder;
class QAction;
class QLineEdit;
class QToolBar;

// The lower part of the main tab: the file-name edit and the two toolbars, with the capture
// controller behind their commands.
class CCommandBar final : public QWidget {
  Q_OBJECT

 public:
  CCommandBar(CaptureServices services, InputValues& input, OutputValues& output,
              QWidget* parent = nullptr);
  ~CCommandBar() override;

  CaptureController& Controller() { return controller_; }

  // The toolbars' buttons and the tooltips from the string table; ends in the idle state.
  void CreateToolbars();

  QLineEdit& FileNameEdit() const { return *edit_; }
  QAction* Command(int id) const;

  // Lets the user pick the single file name in a save dialog; asks nothing about a file that
  // exists already.
  void OnChooseFileName();
  // Where the save dialog comes from; tests put their own choice in its place.
  std::function<std::optional<QString>(QWidget* owner)> chooseFile;

 private:
  std::unique_ptr<DialogBuilder> builder_;
  QLineEdit* edit_ = nullptr;
  QToolBar* toolbarA_ = nullptr;
  QToolBar* toolbarB_ = nullptr;
  std::map<int, QAction*> commands_;
  CaptureController controller_;
};
