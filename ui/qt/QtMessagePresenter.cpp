#include "ui/qt/QtMessagePresenter.h"

#include <QMessageBox>
#include <QString>
#include <string>

#include "ui/qt/DialogUnits.h"
#include "ui/qt/WindowPlacement.h"

namespace {

// A message box in the dialog font, with no maximise box. One shown before its window is on view
// opens in the middle of the screen, not at the corner where the hidden window lies.
class OwnedMessageBox final : public QMessageBox {
 public:
  OwnedMessageBox(Icon icon, const QString& text, StandardButtons buttons, QWidget* owner)
      : QMessageBox(icon, QStringLiteral("Glimmerbox"), text, buttons, owner,
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint) {
    setFont(DialogUnits::DialogFont());
    // Modal to its window alone: the capture frame stays usable.
    setWindowModality(Qt::WindowModal);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // takes the box's final size
    if (parentWidget() == nullptr || !parentWidget()->isVisible())
      move(WindowPlacement::CentredIn(WindowPlacement::StartScreenArea(), frameSize()));
  }
};

}  // namespace

MessageAnswer QtMessagePresenter::Show(std::string_view text, MessageStyle style) {
  // A box of the same text still open says it already: a thousand failing copies make one box,
  // not a stack of them that the window cannot be closed behind. Its answer is the default one.
  const std::string key(text);
  if (!open_.insert(key).second)
    return style == MessageStyle::Question ? MessageAnswer::Yes : MessageAnswer::Ok;
  struct Closed {
    std::set<std::string>& open;
    const std::string& key;
    ~Closed() { open.erase(key); }
  } closed{open_, key};
  const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (style == MessageStyle::Question) {
    OwnedMessageBox box(QMessageBox::Question, message, QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Yes;
  }
  OwnedMessageBox box(QMessageBox::Warning, message, QMessageBox::Ok, owner_);
  box.exec();
  return MessageAnswer::Ok;
}
