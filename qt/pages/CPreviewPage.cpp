#include "qt/pages/CPreviewPage.h"

#include "qt/widgets/CPreviewPane.h"

CPreviewPage::CPreviewPage(QWidget* parent)
    : QWidget(parent), controls_(*DialogTemplates::Find(DialogIds::kPreviewPage), *this) {}

void CPreviewPage::InitPreview(CPreviewPane& pane) {
  pane.SetPaneWindow(controls_.Control(kPaneId));
  pane.ClearPreview();
}
