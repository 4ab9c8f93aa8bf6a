/*
 * Declares a dialog that owns the builder of its controls, known here by name only.
 */
#pragma once

#include <QDialog>
#include <memory>

class DialogBuilder;

// The version dialog.
class CAboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDialog(QWidget* parent = nullptr);
  ~CAboutDialog() override;

 private:
  std::unique_ptr<DialogBuilder> controls_;
};
