// The command line's capture on a Wayland desktop, which the launcher becomes there with its
// arguments as they are: the screen through the desktop's screen-sharing service, with the
// permission the window keeps, and the core's writers. QtCore's event loop and QtDBus serve the
// service's answers; no window is shown and no GUI library is loaded.
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CaptureReport.h"
#include "cli/CommandLine.h"
#include "core/base/Waiter.h"
#include "core/capture/RequestedCapture.h"
#include "core/capture/ScreenDevice.h"
#include "core/control/FailureReport.h"
#include "core/control/StandardErrorLog.h"
#include "core/resources/StringTable.h"
#include "core/settings/SettingsPlace.h"
#include "devices/portal/PortalScreenDevice.h"

namespace {

// The desktop of a program without windows is known only from the streams, and a region is
// checked against it: they are asked for ahead. False, with the window's message, when they
// cannot be.
bool OpenStreams(ScreenDevice& screen, bool pointer) {
  screen.EmbedsCursor(pointer);
  PixelRect desktop;
  ScreenPixels pixels;
  if (screen.GrabDesktop(desktop, pixels)) return true;
  StandardErrorLog log;
  FailureReport(log).Failed(StringTable::Load(StringTable::kNotCaptured), {}, screen.GrabFailure());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string_view program = argc > 0 ? argv[0] : "glimmerbox";
  const Command command = ParseCommandLine(arguments);
  if (command.action != Command::Action::Capture) {
    // Only the launcher's captures come here.
    const std::string usage = UsageText(program) + '\n';
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return 2;
  }
  const CaptureRequest& request = command.request;
  QCoreApplication application(argc, argv);
  const std::unique_ptr<ScreenDevice> screen = CreatePortalScreenDevice(PortalWindowSystem{});
  if (request.target == CaptureRequest::Target::Region && !OpenStreams(*screen, request.pointer))
    return 1;
  // The settings lie where the launcher's lie, as the window's do.
  SettingsPlace place = CurrentSettingsPlace();
  place.executableDir = LauncherFolder(place.executableDir, GLIMMERBOX_BIN_FROM_LIBEXEC);
  SleepingWaiter waiter;
  RequestedCapture capture(*screen, waiter, SettingsFilePath(place));
  return ReportCapture(capture.Run(request));
}
