#pragma once

#include <QWidget>

#include "core/capture/TargetSet.h"
#include "qt/pages/DialogBuilder.h"
#include "qt/pages/PageExchange.h"

class CaptureFrame;
class MessagePresenter;
class PageCommands;
struct CaptureSettings;

// The page of the tab "入力": the capture source, the interval of continuous capture, the
// countdown, whether the cursor is captured, and eight buttons that move and size the capture
// frame. It shows and edits its fields of the working values, the live settings of the run.
class CInputPage final : public QWidget {
  Q_OBJECT

 public:
  // The frame, the values and the commands outlive the page.
  CInputPage(MessagePresenter& messages, CaptureFrame& frame, CaptureSettings& values,
             PageCommands& commands, QWidget* parent = nullptr);

  CaptureSettings& Values() { return values_; }

  // Shows the values as they now are, the first time: the source and the frame included.
  void ShowValues();
  // Reads the controls into the values; what that leaves in them stays, valid or not.
  void TakeValues() { UpdateData(true); }
  // false after a validation message.
  bool UpdateData(bool saveAndValidate) { return exchange_.UpdateData(saveAndValidate); }

  // Greys out the sources that cannot be captured here; a stored one stays chosen.
  void OfferTargets(TargetSet targets);
  // The frame, the nudge buttons and the status bar in line with the source.
  void ApplyTarget();
  // The user picked a source.
  void OnTargetSelected();
  void OnCursorCheck();

  QWidget* Control(int id) const { return controls_.Control(id); }

 private:
  CaptureFrame& frame_;
  PageCommands& commands_;
  DialogBuilder controls_;
  CaptureSettings& values_;
  PageExchange exchange_;
};
