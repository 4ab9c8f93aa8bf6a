#pragma once

#include <QWidget>

class CPreviewPane;
class QFrame;
class QKeyEvent;

// The page of the main tab that holds the preview: a group box "プレビュー" and in it the pane, a
// black control with a sunken edge (control 1004). Every control carries its id as the property
// "controlId".
class CPreviewPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPaneId = 1004;

  explicit CPreviewPage(QWidget* parent = nullptr);

  // Binds the pane object to control 1004 and paints it black.
  void InitPreview(CPreviewPane& pane);

 protected:
  // Enter and Escape stop here: the page sits in the main window, which they would otherwise
  // close or answer.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QFrame* pane_;
};
