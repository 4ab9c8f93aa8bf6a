#include "qt/pages/PageExchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <memory>
#include <variant>

#include "core/control/DataExchange.h"
#include "core/control/MessagePresenter.h"
#include "core/resources/StringTable.h"
#include "core/settings/CaptureSettings.h"
#include "core/settings/SettingKeys.h"
#include "qt/pages/DialogBuilder.h"
#include "qt/pages/OneLineValidator.h"
#include "qt/pages/UpDownControl.h"
#include "qt/widgets/QtText.h"

namespace {

using NumberField = int32_t CaptureSettings::*;
using TextField = std::string CaptureSettings::*;

}  // namespace

PageExchange::PageExchange(MessagePresenter& messages, const DialogBuilder& controls, int dialogId,
                           CaptureSettings& values)
    : messages_(messages),
      controls_(controls),
      values_(values),
      table_(PageBindings::Of(dialogId)) {
  for (const PageBinding& binding : table_)
    Bind(binding);
}

void PageExchange::Bind(const PageBinding& binding) {
  switch (binding.kind) {
    case ExchangeKind::Number:
      Number(*controls_.Control<QLineEdit>(binding.control), std::get<NumberField>(binding.field));
      break;
    case ExchangeKind::Text:
      Text(*controls_.Control<QLineEdit>(binding.control),
           values_.*std::get<TextField>(binding.field));
      break;
    case ExchangeKind::Check:
      Check(*controls_.Control<QCheckBox>(binding.control),
            values_.*std::get<NumberField>(binding.field));
      break;
    case ExchangeKind::RadioGroup:
      Radio(*controls_.RadioGroup(binding.control), values_.*std::get<NumberField>(binding.field));
      break;
    case ExchangeKind::List:
      break;
  }
}

void PageExchange::ShowValues() {
  for (const PageBinding& binding : table_) {
    switch (binding.kind) {
      case ExchangeKind::Number:
        controls_.Control<UpDownControl>(binding.upDown)
            ->ShowSetting(values_, std::get<NumberField>(binding.field));
        break;
      case ExchangeKind::List:
        controls_.Control<QComboBox>(binding.control)
            ->setCurrentIndex(
                PageBindings::ItemOf(binding, values_.*std::get<NumberField>(binding.field)));
        break;
      case ExchangeKind::Text:
      case ExchangeKind::Check:
      case ExchangeKind::RadioGroup:
        break;
    }
  }
  UpdateData(false);
}

int32_t PageExchange::Picked(int control) const {
  for (const PageBinding& binding : table_)
    if (binding.kind == ExchangeKind::List && binding.control == control)
      return PageBindings::StoredTarget(
          binding, controls_.Control<QComboBox>(binding.control)->currentIndex());
  return -1;
}

void PageExchange::OfferTargets(TargetSet targets) {
  for (const PageBinding& binding : table_) {
    if (binding.kind != ExchangeKind::List) continue;
    auto* items =
        qobject_cast<QStandardItemModel*>(controls_.Control<QComboBox>(binding.control)->model());
    for (int i = 0; i < items->rowCount(); ++i)
      items->item(i)->setEnabled(targets.Has(TargetOf(PageBindings::StoredTarget(binding, i))));
  }
}

void PageExchange::Number(QLineEdit& edit, int32_t CaptureSettings::*field) {
  const SettingRange range = RangeOf(field);
  int32_t& value = values_.*field;
  bindings_.push_back(
      {&edit,
       [&edit, &value] {
         edit.setText(QtText::FromUtf8(DataExchange::WriteUnsigned(static_cast<uint32_t>(value))));
       },
       [&edit, &value, range]() -> std::optional<std::string> {
         const auto read =
             DataExchange::ReadUnsigned(edit.text().toStdString(), range.minimum, range.maximum);
         switch (read.reading) {
           case DataExchange::Reading::NotANumber:
             return StringTable::Text(StringTable::kNotANumber);
           case DataExchange::Reading::OutOfRange:
             // Kept although refused: the field holds what the user typed.
             value = static_cast<int32_t>(read.value);
             return DataExchange::RangeMessage(range.minimum, range.maximum);
           case DataExchange::Reading::Accepted:
             break;
         }
         value = static_cast<int32_t>(read.value);
         return std::nullopt;
       }});
}

void PageExchange::Text(QLineEdit& edit, std::string& field) {
  edit.setValidator(new OneLineValidator(&edit));
  // What the edit shows of the field: bytes that are no UTF-8, a name brought from elsewhere, as
  // replacement characters, and a text longer than an edit takes cut to its length. The field
  // stays as it was until the edit is edited.
  auto shown = std::make_shared<QString>();
  bindings_.push_back({&edit,
                       [&edit, &field, shown] {
                         edit.setText(QtText::FromUtf8(field));
                         *shown = edit.text();
                       },
                       [&edit, &field, shown]() -> std::optional<std::string> {
                         if (edit.text() != *shown) field = edit.text().toStdString();
                         return std::nullopt;
                       }});
}

void PageExchange::Check(QCheckBox& box, int32_t& field) {
  // Once clicked out of the undetermined state, the box goes back to ticking and unticking.
  QObject::connect(&box, &QCheckBox::clicked, &box, [&box] {
    if (box.checkState() != Qt::PartiallyChecked) box.setTristate(false);
  });
  bindings_.push_back({&box,
                       [&box, &field] {
                         field = DataExchange::CheckBoxValue(field);
                         if (field == 2) {
                           box.setCheckState(Qt::PartiallyChecked);
                         } else {
                           box.setTristate(false);
                           box.setCheckState(field == 1 ? Qt::Checked : Qt::Unchecked);
                         }
                       },
                       [&box, &field]() -> std::optional<std::string> {
                         switch (box.checkState()) {
                           case Qt::Unchecked:
                             field = 0;
                             break;
                           case Qt::Checked:
                             field = 1;
                             break;
                           case Qt::PartiallyChecked:
                             field = 2;
                             break;
                         }
                         return std::nullopt;
                       }});
}

void PageExchange::Radio(QButtonGroup& group, int32_t& field) {
  bindings_.push_back({group.buttons().value(0),
                       [&group, &field] {
                         // An exclusive group keeps one button ticked; both may be unticked here.
                         group.setExclusive(false);
                         for (QAbstractButton* button : group.buttons())
                           button->setChecked(group.id(button) == field);
                         group.setExclusive(true);
                       },
                       [&group, &field]() -> std::optional<std::string> {
                         field = group.checkedId();
                         return std::nullopt;
                       }});
}

bool PageExchange::UpdateData(bool saveAndValidate) {
  if (!saveAndValidate) {
    for (const Binding& binding : bindings_)
      binding.write();
    return true;
  }
  for (const Binding& binding : bindings_) {
    const std::optional<std::string> failure = binding.read();
    if (!failure) continue;
    messages_.Show(*failure, MessageStyle::Exclamation);
    binding.control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(binding.control)) edit->selectAll();
    return false;
  }
  return true;
}
