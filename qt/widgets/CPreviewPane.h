#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "core/control/PreviewDisplay.h"

class QEvent;
class QPainter;

// Draws the preview into a widget of the main tab: black, a picture scaled to fit or a countdown
// number. It keeps what it showed last and paints it again whenever the widget repaints, so that a
// tab switch or an expose does not wipe the picture. A request only asks for a repaint, which the
// event loop does once it is back: a capture clears the pane and shows its picture in one paint,
// and never waits for it. The widget's client area is its contents rectangle, inside any frame it
// draws.
class CPreviewPane final : public QObject, public PreviewDisplay {
 public:
  CPreviewPane() = default;
  ~CPreviewPane() override;

  // The widget to draw into; null for none. Until one is set every request does nothing.
  void SetPaneWindow(QWidget* window);

  void ClearPreview() override;
  // Picks whole pixels of the picture (rows and columns that do not fit are dropped), never
  // blends them, so a picture of a few colours stays one of those colours.
  void ShowPreviewImage(const CapturedImage& image) override;
  // White, in the fixed-pitch "IPAGothic", the character cell 60 pixels less than the client
  // height and its top centre at (width / 2, 30).
  void ShowCountdown(int seconds) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Content { Black, Picture, Countdown };

  void Paint();
  void PaintCountdown(QPainter& painter, const QRect& client);
  const QFont& CountdownFont(int cellHeight);

  QPointer<QWidget> window_;
  Content content_ = Content::Black;
  QImage picture_;  // at its size in the pane, so that a repaint only copies it
  QPoint pictureAt_;
  int seconds_ = 0;
  QFont countdownFont_;
  int countdownCell_ = 0;  // the cell height countdownFont_ was chosen for; 0 for none yet
};
