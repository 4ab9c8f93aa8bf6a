/*
 * Parses the arguments into a Command and carries it out, each action ending in an exit status: 0
 * for done, 1 for a failure, 2 for a refused command line. Help and version print and end; a plain
 * start turns the process into the window program. A capture goes to the portal program under
 * Wayland; otherwise, when no output file is named, a running window is asked first, and
 * CaptureHere takes the picture over X11 if none answers.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/NullWindowRemote.h"
#include "cli/ProgramPlace.h"
#include "core/base/Waiter.h"
#include "core/capture/RequestedCapture.h"
#include "core/capture/ScreenDevice.h"
#include "core/control/FailureReport.h"
#include "core/control/StandardErrorLog.h"
#include "core/resources/StringTable.h"
#include "core/settings/SettingsPlace.h"
#include "devices/x11/X11Connection.h"

// The launcher: what the command line asks is done here, without a toolkit; the window is its
// own program, which this one becomes for a plain start, so that the window keeps this pid.
namespace {

constexpr std::string_view kWindowProgram = "glimmerbox-window";
constexpr std::string_view kPortalCaptureProgram = "glimmerbox-portal-capture";

// The newline is joined to the text first, so that the line goes out in one write.
void PrintLine(std::FILE* stream, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
}

int Fail(std::string_view shown, std::string_view what = {}, std::string_view why = {}) {
  StandardErrorLog log;
  FailureReport(log).Failed(shown, what, why);
  return 1;
}

// Becomes the companion program, the arguments as they are; returns only when it cannot.
int Become(std::string_view program, char** argv) {
  const std::optional<std::string> path = CompanionProgram(program, GLIMMERBOX_LIBEXEC_FROM_BIN);
  if (!path) return Fail(StringTable::Text(StringTable::kProgramMissing), program);
  ExecProgram(*path, argv);
  // Kept at once, because the calls that build the message may change errno.
  const int cause = errno;
  return Fail(StringTable::Text(StringTable::kProgramMissing), *path, std::strerror(cause));
}

int NoDisplay() {
  return Fail(StringTable::Text(StringTable::kNoDisplay));
}

int Remote(WindowRemote::Answer answer, const std::string& message) {
  switch (answer) {
    case WindowRemote::Answer::Done:
      // Done may come without words, and then no empty line is printed.
      if (!message.empty()) PrintLine(stdout, message);
      return 0;
    case WindowRemote::Answer::NoWindow:
      return Fail(StringTable::Text(StringTable::kNoWindowRuns));
    case WindowRemote::Answer::Failed:
      break;
  }
  return Fail(message);
}

int CaptureHere(const CaptureRequest& request) {
  // Declared before the screen device made from it, so it is destroyed after it.
  const std::unique_ptr<X11Connection> connection = X11Connection::Open(request.pointer);
  if (!connection) return NoDisplay();
  const std::unique_ptr<ScreenDevice> screen = connection->CreateScreenDevice();
  SleepingWaiter waiter;
  RequestedCapture capture(*screen, waiter, SettingsFilePath(CurrentSettingsPlace()));
  const CaptureOutcome outcome = capture.Run(request);
  StandardErrorLog log;
  FailureReport report(log);
  for (const std::string& notice : outcome.notices)
    report.Failed(notice);
  if (!outcome.written) {
    report.Failed(outcome.message, outcome.what, outcome.why);
    return 1;
  }
  // The file exists at this point, so its path is printed even when the unsaved counter then makes
  // the status 1.
  PrintLine(stdout, outcome.message);
  if (!outcome.counterNotSaved) return 0;
  report.Failed(StringTable::Load(StringTable::kSettingsNotSaved), outcome.what, outcome.why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the list is empty.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The name it was run by, without its folder, as the usage shows it.
  std::string_view program = argc > 0 ? argv[0] : kLauncherName;
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the name stays whole.
  // "/usr/bin/x" loses nine characters and leaves "x".
  program.remove_prefix(program.rfind('/') + 1);
  const Command command = ParseCommandLine(arguments);
  // The one place that picks how a running window is reached.
  NullWindowRemote remote;
  std::string message;
  switch (command.action) {
    case Command::Action::Help:
      std::fputs(HelpText(program).c_str(), stdout);
      return 0;
    case Command::Action::Version:
      PrintLine(stdout, StringTable::Load(StringTable::kVersionLine));
      return 0;
    case Command::Action::Refused:
      PrintLine(stderr, std::string(kLauncherName) + ": " + command.reason);
      PrintLine(stderr, UsageText(program));
      return 2;
    case Command::Action::Start:
      return Remote(remote.Start(message), message);
    case Command::Action::Stop:
      return Remote(remote.Stop(message), message);
    case Command::Action::Window:
      // The X11 connection is opened only to see that a display answers, and is closed again
      // before the window program takes over.
      if (!WaylandDisplayAnswers() && !X11Connection::Open(false)) return NoDisplay();
      return Become(kWindowProgram, argv);
    case Command::Action::Capture:
      break;
  }
  // Returns only when the portal program could not be run; there is no fallback to X11 from here.
  if (WaylandDisplayAnswers()) return Become(kPortalCaptureProgram, argv);
  if (!command.request.output) {
    const WindowRemote::Answer answer = remote.Capture(command.request, message);
    // Only NoWindow leads on to a capture here. A window that refused or failed ends the run with
    // its message.
    if (answer != WindowRemote::Answer::NoWindow) return Remote(answer, message);
  }
  return CaptureHere(command.request);
}
