/*
 * Matches the name of Qt's running platform against a table of openers, then fills each gap with a
 * null device.
 */
#include "app/PlatformLoader.h"

#include <QGuiApplication>
#include <QString>
#include <string_view>

#include "capture/NullClipboardSource.h"
#include "capture/NullScreenDevice.h"
#include "capture/x11/X11Platform.h"

namespace {

struct Platform {
  std::string_view qtName;  // QGuiApplication::platformName()
  PlatformDevices (*open)();
};

// Under a name not listed, such as "wayland", no opener runs and both devices are null ones.
constexpr Platform kPlatforms[] = {
    {"xcb", OpenX11Devices},
};

}  // namespace

PlatformDevices LoadPlatformDevices() {
  PlatformDevices devices;
  // Needs a living QGuiApplication, which sets the name.
  const QString running = QGuiApplication::platformName();
  for (const Platform& platform : kPlatforms)
    if (running ==
        QLatin1String(platform.qtName.data(), static_cast<qsizetype>(platform.qtName.size())))
      devices = platform.open();
  if (!devices.screen) devices.screen = std::make_unique<NullScreenDevice>();
  if (!devices.clipboard) devices.clipboard = std::make_unique<NullClipboardSource>();
  return devices;
}
