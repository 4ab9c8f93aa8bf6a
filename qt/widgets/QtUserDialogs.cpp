#include "qt/widgets/QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <string>

#include "core/resources/StringTable.h"
#include "qt/widgets/DialogUnits.h"
#include "qt/widgets/QtText.h"
#include "qt/widgets/WindowPlacement.h"

namespace {

// A message box in the dialog font, with no maximise box. One shown before its window is on view
// opens in the middle of the screen, not at the corner where the hidden window lies.
class OwnedMessageBox final : public QMessageBox {
 public:
  OwnedMessageBox(Icon icon, const QString& text, StandardButtons buttons, QWidget* owner)
      : QMessageBox(icon, QtText::Caption(StringTable::kMessageCaption), text, buttons, owner,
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

struct FileType {
  int filter;          // string table id
  const char* suffix;  // what a bare name typed under the filter gets
};

constexpr FileType kFileTypes[] = {{StringTable::kBmpFilter, "bmp"},
                                   {StringTable::kJpegFilter, "jpg"},
                                   {StringTable::kPngFilter, "png"}};

QString FilterText(const FileType& type) {
  return QtText::Caption(type.filter);
}

}  // namespace

MessageAnswer QtUserDialogs::Show(std::string_view text, MessageStyle style) {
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
  const QString message = QtText::FromUtf8(text);
  if (style == MessageStyle::Question) {
    OwnedMessageBox box(QMessageBox::Question, message, QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Yes;
  }
  OwnedMessageBox box(QMessageBox::Warning, message, QMessageBox::Ok, owner_);
  box.exec();
  return MessageAnswer::Ok;
}

std::optional<std::string> QtUserDialogs::ChooseFileName() {
  QFileDialog dialog(owner_);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const FileType& type : kFileTypes)
    filters << FilterText(type);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromLatin1(kFileTypes[0].suffix));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& chosen) {
                     for (const FileType& type : kFileTypes)
                       if (chosen == FilterText(type))
                         dialog.setDefaultSuffix(QString::fromLatin1(type.suffix));
                   });
  dialog.selectFile(QtText::Caption(StringTable::kSaveFileName));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtUserDialogs::ChooseFolder(std::string_view title) {
  QFileDialog dialog(owner_, QtText::FromUtf8(title));
  dialog.setWindowModality(Qt::WindowModal);  // the frame stays usable meanwhile
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}
