/*
 * Builds the version dialog's controls from its template, draws the program's icon into the labels
 * that stand for icons, and lets OK accept the dialog.
 */
#include "qt/windows/CAboutDialog.h"

#include <QLabel>
#include <QPushButton>

#include "core/resources/DialogTemplates.h"
#include "qt/pages/DialogBuilder.h"
#include "qt/windows/ProgramImages.h"

CAboutDialog::CAboutDialog(QWidget* parent)
    : QDialog(parent),
      controls_(std::make_unique<DialogBuilder>(*DialogTemplates::Find(DialogIds::kAbout), *this)) {
  for (const DialogBuilder::Built& built : controls_->Controls()) {
    if (built.control->kind == ControlKind::Icon)
      if (auto* icon = qobject_cast<QLabel*>(built.widget))
        icon->setPixmap(ProgramImages::ProgramIcon().pixmap(32, 32));
  }
  if (auto* ok = controls_->Control<QPushButton>(ControlIds::kOk))
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Defaulted here, where DialogBuilder is a complete type, as deleting it through the unique_ptr
// requires.
CAboutDialog::~CAboutDialog() = default;
