#include "qt/app/PlatformLoader.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/capture/NullClipboardSource.h"
#include "core/capture/NullScreenDevice.h"
#include "core/control/StandardErrorLog.h"
#include "core/image/OutputFile.h"
#include "devices/portal/PortalScreenDevice.h"
#include "devices/pulse/PulseSoundPlayer.h"
#include "qt/app/X11Platform.h"
#include "qt/widgets/QtGeometry.h"
#include "qt/widgets/QtTimerHost.h"

namespace {

struct Platform {
  std::string_view qtName;  // QGuiApplication::platformName()
  PlatformDevices (*open)();
};

constexpr Platform kPlatforms[] = {
    {"xcb", OpenX11Devices},
};

// What the Wayland screen device takes from Qt: the screens' places, the pointer, and the
// program's windows on view painted again.
PortalWindowSystem QtWindowSystem() {
  return {
      [] {
        std::vector<PixelRect> places;
        for (const QScreen* screen : QGuiApplication::screens())
          places.push_back(QtGeometry::ToPixelRect(screen->geometry()));
        return places;
      },
      [] { return QtGeometry::ToPixelPoint(QCursor::pos()); },
      [] {
        for (QWidget* window : QApplication::topLevelWidgets())
          if (window->isVisible()) window->update();
      },
  };
}

}  // namespace

bool IsWaylandSession(const char* waylandDisplay, const char* sessionType) {
  return (waylandDisplay != nullptr && waylandDisplay[0] != '\0') ||
         (sessionType != nullptr && std::string_view(sessionType) == "wayland");
}

PlatformDevices LoadPlatformDevices() {
  PlatformDevices devices;
  const QString running = QGuiApplication::platformName();
  for (const Platform& platform : kPlatforms)
    if (running ==
        QLatin1String(platform.qtName.data(), static_cast<qsizetype>(platform.qtName.size())))
      devices = platform.open();
  // On a Wayland desktop the X server is the compositor's XWayland, whose grabs come out black:
  // the screen is read through the desktop's screen-sharing service instead. The clipboard and
  // the frame's window stay with XWayland, which bridges them.
  if (IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")))
    devices.screen = CreatePortalScreenDevice(QtWindowSystem());
  if (!devices.screen) devices.screen = std::make_unique<NullScreenDevice>();
  if (!devices.clipboard) devices.clipboard = std::make_unique<NullClipboardSource>();
  if (!devices.frameDesktop) devices.frameDesktop = std::make_unique<FrameDesktop>();
  return devices;
}

ProgramParts MakeProgramParts(std::string settingsPath) {
  ProgramParts parts;
  // When the settings file was last written is when the counter was last saved.
  parts.writer = std::make_unique<FileImageWriter>(LastChanged(settingsPath));
  parts.settingsPath = std::move(settingsPath);
  parts.clock = std::make_unique<SteadyClock>();
  parts.devices = LoadPlatformDevices();
  parts.sounds = CreateSoundPlayer();  // silent where the desktop has no sound server
  parts.timers = std::make_unique<QtTimerHost>();
  parts.log = std::make_unique<StandardErrorLog>();
  return parts;
}
