#include "qt/pages/DialogBuilder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabBar>
#include <QWidget>
#include <algorithm>

#include "qt/pages/UpDownControl.h"
#include "qt/widgets/QtText.h"

namespace {

// Enter and Escape stop at a child dialog: the window it lies in would otherwise close or answer
// them.
class SwallowDialogKeys final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        return true;
      default:
        return false;
    }
  }
};

QString TextOf(const ControlTemplate& control) {
  return QtText::FromUtf8(control.text);
}

bool Has(const ControlTemplate& control, unsigned style) {
  return (control.style & style) != 0;
}

QWidget* MakeStatic(const ControlTemplate& control, QWidget& parent) {
  if (Has(control, ControlStyle::kBlackRect)) {
    auto* rect = new QFrame(&parent);
    if (Has(control, ControlStyle::kSunkenEdge))
      rect->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    QPalette black = rect->palette();
    black.setColor(QPalette::Window, Qt::black);
    rect->setPalette(black);
    rect->setAutoFillBackground(true);
    return rect;
  }
  auto* label = new QLabel(TextOf(control), &parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment((Has(control, ControlStyle::kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                      Qt::AlignTop);
  return label;
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget& parent) {
  auto* edit = new QLineEdit(&parent);
  edit->setFrame(Has(control, ControlStyle::kBorder));
  if (Has(control, ControlStyle::kRightAligned)) edit->setAlignment(Qt::AlignRight);
  return edit;
}

// The gap between a box and its text as dialogs draw it, narrower than the style's own: the
// rectangles leave no more room.
void NarrowIndicatorGap(QAbstractButton& button) {
  button.setStyleSheet(QStringLiteral("spacing: 3px"));
}

QWidget* MakeCheckBox(const ControlTemplate& control, QWidget& parent) {
  auto* box = new QCheckBox(TextOf(control), &parent);
  NarrowIndicatorGap(*box);
  // Painted over whatever lies beneath, such as the edge of the group box it heads.
  box->setAutoFillBackground(true);
  return box;
}

QWidget* MakePushButton(const ControlTemplate& control, QWidget& parent, DialogKind dialog) {
  auto* button = new QPushButton(TextOf(control), &parent);
  if (Has(control, ControlStyle::kDefaultButton)) button->setDefault(true);
  // In a child dialog Enter goes nowhere, even with the focus on a button; the space bar still
  // presses it.
  if (dialog == DialogKind::Child) button->setAutoDefault(false);
  return button;
}

QWidget* MakeComboBox(const ControlTemplate& control, QWidget& parent) {
  auto* combo = new QComboBox(&parent);
  combo->addItems(TextOf(control).split(QLatin1Char('\n')));
  combo->setCurrentIndex(-1);
  return combo;
}

}  // namespace

DialogBuilder::DialogBuilder(const DialogTemplate& dialogTemplate, QWidget& dialog)
    : units_(DialogUnits::Of(DialogUnits::DialogFont())) {
  dialog.setFont(DialogUnits::DialogFont());
  dialog.resize(units_.Size(dialogTemplate.width, dialogTemplate.height));
  if (dialogTemplate.kind == DialogKind::Popup) {
    dialog.setWindowTitle(QtText::FromUtf8(dialogTemplate.caption));
    // A fixed frame with a caption, the system menu and a close box, and no maximise box.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(dialog.size());
  } else {
    dialog.installEventFilter(new SwallowDialogKeys(&dialog));
  }

  QButtonGroup* radios = nullptr;
  QWidget* previous = nullptr;
  for (const ControlTemplate& control : dialogTemplate.controls) {
    if (Has(control, ControlStyle::kGroupStart)) radios = nullptr;
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::Static:
        widget = MakeStatic(control, dialog);
        break;
      case ControlKind::GroupBox:
        widget = new QGroupBox(TextOf(control), &dialog);
        break;
      case ControlKind::Edit:
        widget = MakeEdit(control, dialog);
        break;
      case ControlKind::UpDown:
        widget = new UpDownControl(qobject_cast<QLineEdit*>(previous), &dialog);
        break;
      case ControlKind::CheckBox:
        widget = MakeCheckBox(control, dialog);
        break;
      case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(TextOf(control), &dialog);
        NarrowIndicatorGap(*radio);
        if (radios == nullptr) radios = new QButtonGroup(&dialog);
        radios->addButton(radio, static_cast<int>(radios->buttons().size()));
        widget = radio;
        break;
      }
      case ControlKind::PushButton:
        widget = MakePushButton(control, dialog, dialogTemplate.kind);
        break;
      case ControlKind::ComboBox:
        widget = MakeComboBox(control, dialog);
        break;
      case ControlKind::TabControl:
        widget = new QTabBar(&dialog);
        break;
      case ControlKind::Icon:
        widget = new QLabel(&dialog);
        break;
      case ControlKind::ChildDialog:
        break;
    }
    if (widget != nullptr) {
      widget->setProperty("controlId", control.id);
      if (control.id != ControlIds::kNoId) widget->setObjectName(QString::number(control.id));
      QRect rect =
          units_.Rect(control.rect.x, control.rect.y, control.rect.width, control.rect.height);
      // A drop-down list's rectangle includes its opened list; closed it is one line high.
      if (control.kind == ControlKind::ComboBox)
        rect.setHeight(std::min(rect.height(), widget->sizeHint().height()));
      widget->setGeometry(rect);
    }
    built_.push_back({&control, widget});
    previous = widget;
  }
}

QWidget* DialogBuilder::Control(int id) const {
  if (id == ControlIds::kNoId) return nullptr;
  for (const Built& built : built_)
    if (built.control->id == id) return built.widget;
  return nullptr;
}

QButtonGroup* DialogBuilder::RadioGroup(int id) const {
  auto* radio = Control<QRadioButton>(id);
  return radio != nullptr ? radio->group() : nullptr;
}

QRect DialogBuilder::RectOf(int id) const {
  if (id == ControlIds::kNoId) return {};
  for (const Built& built : built_)
    if (built.control->id == id) {
      const DialogRect& r = built.control->rect;
      return units_.Rect(r.x, r.y, r.width, r.height);
    }
  return {};
}
