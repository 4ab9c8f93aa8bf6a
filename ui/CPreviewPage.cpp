#include "ui/CPreviewPage.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPalette>
#include <QString>

#include "ui/CPreviewPane.h"
#include "ui/DialogUnits.h"

namespace {

// A control without an id of its own, as dialog templates mark their static texts.
constexpr int kNoId = -1;

}  // namespace

CPreviewPage::CPreviewPage(QWidget* parent) : QWidget(parent) {
  setFont(DialogUnits::DialogFont());
  const DialogUnits units = DialogUnits::Of(font());
  resize(units.Size(132, 131));

  auto* group = new QGroupBox(QStringLiteral("プレビュー"), this);
  group->setProperty("controlId", kNoId);
  group->setGeometry(units.Rect(0, 5, 130, 120));

  // Made after the group box, so that it lies above it.
  pane_ = new QFrame(this);
  pane_->setObjectName(QString::number(kPaneId));
  pane_->setProperty("controlId", kPaneId);
  pane_->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  QPalette black = pane_->palette();
  black.setColor(QPalette::Window, Qt::black);
  pane_->setPalette(black);
  pane_->setAutoFillBackground(true);
  pane_->setGeometry(units.Rect(5, 15, 120, 105));
}

void CPreviewPage::InitPreview(CPreviewPane& pane) {
  pane.SetPaneWindow(pane_);
  pane.ClearPreview();
}

void CPreviewPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}
