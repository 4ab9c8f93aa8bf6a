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

// The command line's words: its usage, the help of each option, its refusals. %1 and %2 stand
// for an option's name and the value it was given.
inline constexpr int kVersionLine = 501;
inline constexpr int kUsage = 502;  // %1: the program's name
inline constexpr int kHelpIntro = 503;
inline constexpr int kHelpOptions = 504;
inline constexpr int kHelpHelp = 511;
inline constexpr int kHelpVersion = 512;
inline constexpr int kHelpCapture = 513;
inline constexpr int kHelpOutput = 514;
inline constexpr int kHelpFormat = 515;
inline constexpr int kHelpQuality = 516;
inline constexpr int kHelpPointer = 517;
inline constexpr int kHelpDelay = 518;
inline constexpr int kHelpStart = 519;
inline constexpr int kHelpStop = 520;
inline constexpr int kUnknownOption = 531;
inline constexpr int kMissingValue = 532;
inline constexpr int kBadValue = 533;
inline constexpr int kOptionTwice = 534;
inline constexpr int kOptionsClash = 535;
inline constexpr int kNeedsCapture = 536;
inline constexpr int kFormatClash = 537;
inline constexpr int kFormatNotWritten = 538;
inline constexpr int kNoDisplay = 541;
inline constexpr int kNoWindowRuns = 542;
inline constexpr int kProgramMissing = 543;

// The string with the given id; empty for an id the table does not hold.
std::string_view Load(int id);

// The string with the given id as a std::string, for a caller that keeps or compares it.
inline std::string Text(int id) {
  return std::string(Load(id));
}

}  // namespace StringTable
