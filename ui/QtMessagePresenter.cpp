#include "ui/QtMessagePresenter.h"

#include <QMessageBox>
#include <QString>
#include <string>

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
  QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (style == MessageStyle::Question) {
    auto answer = QMessageBox::question(owner_, QStringLiteral("Glimmerbox"), message,
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Yes;
  }
  QMessageBox::warning(owner_, QStringLiteral("Glimmerbox"), message);
  return MessageAnswer::Ok;
}
