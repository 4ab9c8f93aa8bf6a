#pragma once

#include <QWidget>

#include "qt/pages/DialogBuilder.h"

class CPreviewPane;

// The page of the main tab that holds the preview: a group box "プレビュー" and in it the pane, a
// black control with a sunken edge (control 1004).
class CPreviewPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPaneId = ControlIds::kPreviewPane;

  explicit CPreviewPage(QWidget* parent = nullptr);

  // Binds the pane object to control 1004 and paints it black.
  void InitPreview(CPreviewPane& pane);

  QWidget* Control(int id) const { return controls_.Control(id); }

 private:
  DialogBuilder controls_;
};
