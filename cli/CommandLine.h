#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/control/CaptureRequest.h"

// The options of the command line, one row each: what the help shows and what the parser takes.
struct OptionSpec {
  enum class Id { Help, Version, Capture, Output, Format, Quality, Pointer, Delay, Start, Stop };
  Id id;
  std::string_view name;      // without its two dashes
  char shortName;             // 0: none
  std::string_view argument;  // empty: the option takes no value
  int helpId;                 // its line of help in the string table
};

std::span<const OptionSpec> Options();

// What a command line asks for.
struct Command {
  enum class Action {
    Window,  // no option of ours: the window, with the arguments as they are
    Help,
    Version,
    Capture,  // request says what
    Start,
    Stop,
    Refused,  // reason says why, in one line
  };
  Action action = Action::Window;
  CaptureRequest request;
  std::string reason;
};

// Reads the arguments after the program's name. Arguments that name none of our options and begin
// with one of the toolkit's own (-platform, -session) start the window with them. An
// option given twice, a value missing or out of its range, or options that cannot go together are
// refused.
Command ParseCommandLine(std::span<const std::string_view> arguments);

// The one line of usage, and the whole help that --help prints; program is the name it was run as.
std::string UsageText(std::string_view program);
std::string HelpText(std::string_view program);
