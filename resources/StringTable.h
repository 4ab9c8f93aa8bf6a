#pragma once

#include <string_view>

// The program's string table: the version item and the toolbar tooltips.
namespace StringTable {

inline constexpr int kAboutItem = 101;
inline constexpr int kStartTip = 102;
inline constexpr int kStopTip = 103;
inline constexpr int kContinuousTip = 104;
inline constexpr int kTimerTip = 105;
inline constexpr int kFileNameTip = 106;

// The string with the given id; empty for an id the table does not hold.
std::string_view Load(int id);

}  // namespace StringTable
