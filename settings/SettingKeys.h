#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "settings/CaptureSettings.h"

enum class SettingKind { Integer, Flag, Text };

struct SettingKey {
  std::string_view section;
  std::string_view key;
  SettingKind kind;
  // The text a missing key reads as; an integer key's default number is this text read as one.
  std::string_view defaultText;
  std::variant<int32_t CaptureSettings::*, std::string CaptureSettings::*> field;
};

// The whole vocabulary of the settings file, in file order: reading and writing both walk it.
inline constexpr std::array<SettingKey, 11> kSettingKeys{{
    {"TabPage2", "StillCapTarget", SettingKind::Integer, "0", &CaptureSettings::StillCapTarget},
    {"TabPage2", "StillCapInterval", SettingKind::Integer, "10",
     &CaptureSettings::StillCapInterval},
    {"TabPage2", "StillCapTimer", SettingKind::Integer, "5", &CaptureSettings::StillCapTimer},
    {"TabPage2", "CheckCursorCap", SettingKind::Flag, "0", &CaptureSettings::CheckCursorCap},
    {"TabPage3", "CheckSeqStillFile", SettingKind::Flag, "0", &CaptureSettings::CheckSeqStillFile},
    {"TabPage3", "SeqStillFileDir", SettingKind::Text, "", &CaptureSettings::SeqStillFileDir},
    {"TabPage3", "CheckStillFileSubDir", SettingKind::Flag, "0",
     &CaptureSettings::CheckStillFileSubDir},
    {"TabPage3", "SeqStillFilePrefix", SettingKind::Text, "", &CaptureSettings::SeqStillFilePrefix},
    {"TabPage3", "SeqStillFileCount", SettingKind::Integer, "0",
     &CaptureSettings::SeqStillFileCount},
    {"TabPage3", "SeqStillFileType", SettingKind::Integer, "0", &CaptureSettings::SeqStillFileType},
    {"TabPage3", "JpegQuality", SettingKind::Integer, "75", &CaptureSettings::JpegQuality},
}};
