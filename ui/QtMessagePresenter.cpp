#include "ui/QtMessagePresenter.h"

#include <QMessageBox>
#include <QString>

MessageAnswer QtMessagePresenter::Show(std::string_view text, MessageStyle style) {
  QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (style == MessageStyle::Question) {
    auto answer = QMessageBox::question(owner_, QStringLiteral("Glimmerbox"), message,
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Yes;
  }
  QMessageBox::warning(owner_, QStringLiteral("Glimmerbox"), message);
  return MessageAnswer::Ok;
}
