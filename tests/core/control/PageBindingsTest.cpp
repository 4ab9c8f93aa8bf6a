#include "core/control/PageBindings.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/settings/SettingKeys.h"

namespace {

using Field = std::variant<int32_t CaptureSettings::*, std::string CaptureSettings::*>;

constexpr int kInputPage = 165;
constexpr int kOutputPage = 149;

// What a page exchanges, in its order, as the dialogs' data exchange binds it.
struct Expected {
  int control;
  ExchangeKind kind;
  Field field;
  int upDown;
};

constexpr int kNone = -1;

const Expected kInput[] = {
    {1076, ExchangeKind::List, &CaptureSettings::StillCapTarget, kNone},
    {1065, ExchangeKind::Number, &CaptureSettings::StillCapInterval, 1067},
    {1070, ExchangeKind::Number, &CaptureSettings::StillCapTimer, 1071},
    {1078, ExchangeKind::Check, &CaptureSettings::CheckCursorCap, kNone},
};

const Expected kOutput[] = {
    {1062, ExchangeKind::Check, &CaptureSettings::CheckSeqStillFile, kNone},
    {1063, ExchangeKind::Number, &CaptureSettings::SeqStillFileCount, 1061},
    {1056, ExchangeKind::Text, &CaptureSettings::SeqStillFileDir, kNone},
    {1059, ExchangeKind::Text, &CaptureSettings::SeqStillFilePrefix, kNone},
    {1074, ExchangeKind::Number, &CaptureSettings::JpegQuality, 1075},
    {1072, ExchangeKind::RadioGroup, &CaptureSettings::SeqStillFileType, kNone},
    {1087, ExchangeKind::Check, &CaptureSettings::CheckStillFileSubDir, kNone},
};

struct PageCase {
  const char* name;
  int dialog;
  std::span<const Expected> expected;
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
  for (const ControlTemplate& control : dialog.controls)
    if (control.id == id) return &control;
  return nullptr;
}

class PageTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTable, BindsItsFieldsInTheOrderOfTheExchange) {
  const std::span<const PageBinding> bindings = PageBindings::Of(GetParam().dialog);
  const std::span<const Expected> expected = GetParam().expected;
  ASSERT_EQ(bindings.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bindings[i].control, expected[i].control) << i;
    EXPECT_EQ(bindings[i].kind, expected[i].kind) << i;
    EXPECT_EQ(bindings[i].field, expected[i].field) << i;
    EXPECT_EQ(bindings[i].upDown, expected[i].upDown) << i;
    EXPECT_EQ(bindings[i].items.empty(), expected[i].kind != ExchangeKind::List) << i;
  }
}

// Each binding names a control of its page's template of the kind it exchanges with; a number's
// up-down is the one the template binds to its edit, the control just after it.
TEST_P(PageTable, NamesControlsOfItsTemplate) {
  const DialogTemplate* dialog = DialogTemplates::Find(GetParam().dialog);
  ASSERT_NE(dialog, nullptr);
  for (const PageBinding& binding : PageBindings::Of(GetParam().dialog)) {
    const ControlTemplate* control = FindControl(*dialog, binding.control);
    ASSERT_NE(control, nullptr) << binding.control;
    switch (binding.kind) {
      case ExchangeKind::Number: {
        EXPECT_EQ(control->kind, ControlKind::Edit) << binding.control;
        const ControlTemplate* upDown = control + 1;
        ASSERT_NE(upDown, dialog->controls.data() + dialog->controls.size());
        EXPECT_EQ(upDown->id, binding.upDown) << binding.control;
        EXPECT_EQ(upDown->kind, ControlKind::UpDown) << binding.control;
        break;
      }
      case ExchangeKind::Text:
        EXPECT_EQ(control->kind, ControlKind::Edit) << binding.control;
        break;
      case ExchangeKind::Check:
        EXPECT_EQ(control->kind, ControlKind::CheckBox) << binding.control;
        break;
      case ExchangeKind::RadioGroup:
        EXPECT_EQ(control->kind, ControlKind::RadioButton) << binding.control;
        EXPECT_NE(control->style & ControlStyle::kGroupStart, 0u) << binding.control;
        break;
      case ExchangeKind::List: {
        EXPECT_EQ(control->kind, ControlKind::ComboBox) << binding.control;
        size_t lines = 1;
        for (char c : control->text)
          lines += c == '\n' ? 1 : 0;
        EXPECT_EQ(lines, binding.items.size()) << "one target for each item";
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTable,
                         ::testing::Values(PageCase{"Input", kInputPage, kInput},
                                           PageCase{"Output", kOutputPage, kOutput}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every setting is shown by the page of its section, bound once there and nowhere else, with the
// exchange its kind takes.
TEST(PageBindings, BindEverySettingOnceOnThePageOfItsSection) {
  for (const SettingKey& key : kSettingKeys) {
    const int page = key.section == "TabPage2" ? kInputPage : kOutputPage;
    int bound = 0;
    for (int dialog : {kInputPage, kOutputPage})
      for (const PageBinding& binding : PageBindings::Of(dialog)) {
        if (binding.field != key.field) continue;
        ++bound;
        EXPECT_EQ(dialog, page) << key.key;
        switch (key.kind) {
          case SettingKind::Flag:
            EXPECT_EQ(binding.kind, ExchangeKind::Check) << key.key;
            break;
          case SettingKind::Text:
            EXPECT_EQ(binding.kind, ExchangeKind::Text) << key.key;
            break;
          case SettingKind::Integer:
            EXPECT_NE(binding.kind, ExchangeKind::Check) << key.key;
            EXPECT_NE(binding.kind, ExchangeKind::Text) << key.key;
            break;
        }
      }
    EXPECT_EQ(bound, 1) << key.key;
  }
  EXPECT_EQ(PageBindings::Of(kInputPage).size() + PageBindings::Of(kOutputPage).size(),
            kSettingKeys.size())
      << "no field bound that the settings do not hold";
  EXPECT_TRUE(PageBindings::Of(102).empty()) << "the main window binds none";
}

// The ranges the pages' labels and messages give.
TEST(PageBindings, NumbersTakeTheRangesThePagesGive) {
  struct RangeCase {
    int control;
    uint32_t minimum, maximum;
  };
  const RangeCase cases[] = {{1065, 1, 60}, {1070, 3, 10}, {1063, 0, 999999}, {1074, 0, 100}};
  std::vector<int> numbers;
  for (int dialog : {kInputPage, kOutputPage})
    for (const PageBinding& binding : PageBindings::Of(dialog))
      if (binding.kind == ExchangeKind::Number) numbers.push_back(binding.control);
  ASSERT_EQ(numbers.size(), std::size(cases));
  for (const RangeCase& c : cases)
    for (int dialog : {kInputPage, kOutputPage})
      for (const PageBinding& binding : PageBindings::Of(dialog))
        if (binding.control == c.control) {
          const SettingRange range = RangeOf(std::get<int32_t CaptureSettings::*>(binding.field));
          EXPECT_EQ(range.minimum, c.minimum) << c.control;
          EXPECT_EQ(range.maximum, c.maximum) << c.control;
        }
}

// The source list's items are the four targets in the order of its texts, and a stored number
// that no item stands for selects none.
TEST(PageBindings, SourceListHoldsTheFourTargetsInTheOrderOfItsItems) {
  const PageBinding& list = PageBindings::Of(kInputPage).front();
  ASSERT_EQ(list.kind, ExchangeKind::List);
  const std::string_view texts[] = {"Display Capture Window", "デスクトップウィンドウ",
                                    "アクティブウィンドウ", "クリップボード経由"};
  const CaptureTarget targets[] = {CaptureTarget::Frame, CaptureTarget::Desktop,
                                   CaptureTarget::Foreground, CaptureTarget::Clipboard};
  const ControlTemplate* combo = FindControl(*DialogTemplates::Find(kInputPage), list.control);
  ASSERT_NE(combo, nullptr);
  std::string_view items = combo->text;
  ASSERT_EQ(list.items.size(), std::size(targets));
  for (size_t i = 0; i < std::size(targets); ++i) {
    const size_t end = items.find('\n');
    EXPECT_EQ(items.substr(0, end), texts[i]) << i;
    items.remove_prefix(end == std::string_view::npos ? items.size() : end + 1);
    EXPECT_EQ(list.items[i], targets[i]) << i;
    EXPECT_EQ(PageBindings::StoredTarget(list, static_cast<int>(i)), static_cast<int32_t>(i));
    EXPECT_EQ(PageBindings::ItemOf(list, static_cast<int32_t>(targets[i])), static_cast<int>(i));
  }
  for (int32_t stored : {-1, 4, 7})
    EXPECT_EQ(PageBindings::ItemOf(list, stored), -1) << stored;
  for (int item : {-1, 4})
    EXPECT_EQ(PageBindings::StoredTarget(list, item), -1) << item;
}

}  // namespace
