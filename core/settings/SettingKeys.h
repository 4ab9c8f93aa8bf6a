#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/settings/CaptureSettings.h"

enum class SettingKind { Integer, Flag, Text };

// What becomes of a stored number outside its page's range, as a hand-edited file may hold. The
// page reports every such value with its range message when it first checks it, at start-up, and
// it is saved back unchanged unless the user corrects it.
enum class OutOfRange {
  Kept,               // used as it stands (a counter beyond the range names its file all the same)
  ReportedAtStartUp,  // the report is all: where it is used, a value beyond the range is refused
  ClampedWhereUsed,   // kept to the range where it is used: no busy timer, no endless countdown
};

// The numbers that the page accepts for a setting.
struct SettingRange {
  uint32_t minimum = 0;
  uint32_t maximum = UINT32_MAX;
};

struct SettingKey {
  std::string_view section;
  std::string_view key;
  SettingKind kind;
  // The text a missing key reads as; an integer key's default number is this text read as one.
  std::string_view defaultText;
  std::variant<int32_t CaptureSettings::*, std::string CaptureSettings::*> field;
  SettingRange range{};
  OutOfRange outOfRange = OutOfRange::Kept;
};

// Every setting, once, in file order: reading and writing the file walk it, and the pages and the
// capture controller take their ranges from it.
inline constexpr auto kSettingKeys = std::to_array<SettingKey>({
    {"TabPage2", "StillCapTarget", SettingKind::Integer, "0", &CaptureSettings::StillCapTarget},
    {"TabPage2",
     "StillCapInterval",
     SettingKind::Integer,
     "10",
     &CaptureSettings::StillCapInterval,
     {1, 60},
     OutOfRange::ClampedWhereUsed},
    {"TabPage2",
     "StillCapTimer",
     SettingKind::Integer,
     "5",
     &CaptureSettings::StillCapTimer,
     {3, 10},
     OutOfRange::ClampedWhereUsed},
    {"TabPage2", "CheckCursorCap", SettingKind::Flag, "0", &CaptureSettings::CheckCursorCap},
    {"TabPage3", "CheckSeqStillFile", SettingKind::Flag, "0", &CaptureSettings::CheckSeqStillFile},
    {"TabPage3", "SeqStillFileDir", SettingKind::Text, "", &CaptureSettings::SeqStillFileDir},
    {"TabPage3", "CheckStillFileSubDir", SettingKind::Flag, "0",
     &CaptureSettings::CheckStillFileSubDir},
    {"TabPage3", "SeqStillFilePrefix", SettingKind::Text, "", &CaptureSettings::SeqStillFilePrefix},
    {"TabPage3",
     "SeqStillFileCount",
     SettingKind::Integer,
     "0",
     &CaptureSettings::SeqStillFileCount,
     {0, 999999},
     OutOfRange::Kept},
    {"TabPage3", "SeqStillFileType", SettingKind::Integer, "0", &CaptureSettings::SeqStillFileType},
    {"TabPage3",
     "JpegQuality",
     SettingKind::Integer,
     "75",
     &CaptureSettings::JpegQuality,
     {0, 100},
     OutOfRange::ReportedAtStartUp},
});

// The row of a number field; every number field has one.
constexpr const SettingKey& KeyOf(int32_t CaptureSettings::*field) {
  for (const SettingKey& key : kSettingKeys)
    if (const auto* number = std::get_if<int32_t CaptureSettings::*>(&key.field);
        number != nullptr && *number == field)
      return key;
  return kSettingKeys.front();
}

// The page's range of a number field.
constexpr SettingRange RangeOf(int32_t CaptureSettings::*field) {
  return KeyOf(field).range;
}

// A number field as its use takes it: within the page's range where its policy says so.
constexpr int32_t UsedValue(int32_t CaptureSettings::*field, const CaptureSettings& values) {
  const SettingKey& key = KeyOf(field);
  const int32_t value = values.*field;
  if (key.outOfRange != OutOfRange::ClampedWhereUsed) return value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, key.range.minimum, key.range.maximum));
}
