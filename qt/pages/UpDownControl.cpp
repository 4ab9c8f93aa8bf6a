/*
 * Steps a whole number up or down from two arrow buttons or from the arrow keys pressed in the
 * bound edit. Button presses and the edit's key events, which an event filter catches, both end in
 * Step: it reads the edit, moves by one within the range and writes the result back. SetRange and
 * SetPosition change the stored numbers alone.
 */
#include "qt/pages/UpDownControl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QString>
#include <QToolButton>
#include <algorithm>

#include "core/control/DataExchange.h"
#include "core/settings/CaptureSettings.h"
#include "core/settings/SettingKeys.h"

namespace {

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  // The keyboard stays in the edit, as with the arrow keys.
  button->setFocusPolicy(Qt::NoFocus);
  // Held down, the button goes on stepping.
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

UpDownControl::UpDownControl(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent),
      buddy_(buddy),
      up_(MakeArrow(Qt::UpArrow, this)),
      down_(MakeArrow(Qt::DownArrow, this)) {
  setFocusPolicy(Qt::NoFocus);
  // A step happens on the press, and again on each repeat while the button is held.
  connect(up_, &QToolButton::pressed, this, [this] { Step(+1); });
  connect(down_, &QToolButton::pressed, this, [this] { Step(-1); });
  if (buddy_ != nullptr) buddy_->installEventFilter(this);
}

void UpDownControl::SetRange(uint32_t lower, uint32_t upper) {
  lower_ = lower;
  upper_ = upper;
  // Clamps the old position again: 50 becomes 60 when the range changes to 60..80.
  SetPosition(position_);
}

void UpDownControl::SetPosition(uint32_t position) {
  position_ = std::clamp(position, lower_, upper_);
}

void UpDownControl::ShowSetting(const CaptureSettings& values, int32_t CaptureSettings::*field) {
  const SettingRange range = RangeOf(field);
  // The range comes first: against the initial 0..100, a value of 500 would be cut to 100.
  SetRange(range.minimum, range.maximum);
  SetPosition(static_cast<uint32_t>(values.*field));
}

void UpDownControl::Step(int direction) {
  if (buddy_ != nullptr) {
    // Text that is not accepted leaves position_ as it was, so the step starts from there.
    const auto read = DataExchange::ReadUnsigned(buddy_->text().toStdString(), lower_, upper_);
    if (read.reading == DataExchange::Reading::Accepted) position_ = read.value;
  }
  uint32_t next = position_;
  // Comparing before stepping keeps the unsigned number from wrapping at 0 or at the 32-bit
  // maximum.
  if (direction > 0 && position_ < upper_) ++next;
  if (direction < 0 && position_ > lower_) --next;
  // At an end of the range nothing moves, and the edit keeps whatever it holds.
  if (next == position_) return;
  position_ = next;
  if (buddy_ != nullptr) buddy_->setText(QString::number(position_));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
  // While the control is disabled, the arrow keys go on to the edit.
  if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
        Step(+1);
        return true;
      case Qt::Key_Down:
        Step(-1);
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent* event) {
  // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
  const int upper = event->size().height() / 2;
  up_->setGeometry(0, 0, event->size().width(), upper);
  down_->setGeometry(0, upper, event->size().width(), event->size().height() - upper);
}
