#pragma once

#include <string>
#include <string_view>

// Every text the program shows its user, in one table: the version item and the toolbar's tips
// (the numbered string resources), the messages and the status texts, and the captions of the
// tabs, the frame, the message boxes and the file dialogs. The dialogs' own control texts are in
// their templates.
namespace StringTable {

inline constexpr int kAboutItem = 101;
inline constexpr int kStartTip = 102;
inline constexpr int kStopTip = 103;
inline constexpr int kContinuousTip = 104;
inline constexpr int kTimerTip = 105;
inline constexpr int kFileNameTip = 106;

inline constexpr int kNoCaptureFolder = 201;
inline constexpr int kCounterWrapped = 202;
inline constexpr int kStopContinuous = 203;
inline constexpr int kSettingsNotSaved = 204;
inline constexpr int kNoCaptureFileName = 205;
inline constexpr int kExtensionRefused = 206;
inline constexpr int kFolderNotCreated = 207;
inline constexpr int kNotCaptured = 208;
inline constexpr int kFileNotSaved = 209;
inline constexpr int kNotANumber = 210;
inline constexpr int kOutOfRange = 211;  // %1 and %2 stand for the range's ends
inline constexpr int kClipboardCopiesLost = 212;

inline constexpr int kTimerRunning = 301;
inline constexpr int kContinuousRunning = 302;

inline constexpr int kMainTab = 401;
inline constexpr int kInputTab = 402;
inline constexpr int kOutputTab = 403;
inline constexpr int kFrameTitle = 404;
inline constexpr int kBrowseTitle = 405;
inline constexpr int kBmpFilter = 406;
inline constexpr int kJpegFilter = 407;
inline constexpr int kMessageCaption = 408;
inline constexpr int kSaveFileName = 409;  // the name the save dialog offers first
inline constexpr int kPngFilter = 410;

// The string with the given id; empty for an id the table does not hold.
std::string_view Load(int id);

// The string with the given id as a std::string, for a caller that keeps or compares it.
inline std::string Text(int id) {
  return std::string(Load(id));
}

}  // namespace StringTable
