#include "qt/app/CCaptureApp.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/base/UniqueFd.h"
#include "core/control/ToldDialogs.h"
#include "core/settings/SettingsPlace.h"
#include "qt/app/PlatformLoader.h"
#include "qt/remote/WindowBus.h"
#include "qt/widgets/QtUserDialogs.h"
#include "qt/windows/CMainDialog.h"
#include "qt/windows/ProgramParts.h"

namespace {

// The signals that ask the program to end arrive as readable data on a descriptor, in the event
// loop, where closing the window is safe. Blocked before Qt starts any thread, so every thread
// inherits the block.
UniqueFd BlockEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int end : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    sigaddset(&set, end);
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return UniqueFd();
  return UniqueFd(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

// Qt ends the process with exit() when the connection to the display breaks; the settings are
// saved on the way out. The one window the process can reach from there.
CMainDialog* windowAtExit = nullptr;

void SaveAtExit() {
  if (windowAtExit != nullptr) windowAtExit->SaveWithoutAsking();
}

}  // namespace

int CCaptureApp::Run(int argc, char** argv) {
  UniqueFd endSignals = BlockEndSignals();
  // The windows live on an X server; on a Wayland desktop that is XWayland, and the screen is
  // read through the desktop's screen-sharing service instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glimmerbox"));
  // Names the desktop entry, and with it the icon, to a platform that asks (a Wayland app id).
  QGuiApplication::setDesktopFileName(QStringLiteral(GLIMMERBOX_APP_ID));
  // The program speaks Japanese whatever the user's locale, Qt's own dialogs and buttons too.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  // The frame and the message boxes are windows too: the program ends with its main window only.
  QApplication::setQuitOnLastWindowClosed(false);

  // Made before the bus, which serves it, so that it outlives what the bus refers to.
  std::optional<CMainDialog> dialog;
  // One window per user: while one runs, a second start brings it forward and ends here, before
  // anything is opened or the settings are read, so that the settings file has one writer.
  WindowBus bus;
  const WindowBus::Claim claim = bus.ClaimName();
  if (claim == WindowBus::Claim::Held && bus.BringHolderForward()) return 0;

  // Heard from before the settings file is opened: an end asked for during the start-up closes
  // the window as soon as it is made, and no message of the start is shown from then on.
  bool endAsked = false;
  std::unique_ptr<QSocketNotifier> notifier;
  if (endSignals.valid()) {
    notifier = std::make_unique<QSocketNotifier>(endSignals.get(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &application, [&] {
      signalfd_siginfo info;
      while (::read(endSignals.get(), &info, sizeof info) == sizeof info) {
      }
      endAsked = true;
      if (dialog) dialog->EndWithoutAsking();
      QCoreApplication::exit(0);  // every modal loop under way ends too, and none begins
    });
  }
  // The settings lie where the launcher's lie, however far the window program is from it.
  SettingsPlace place = CurrentSettingsPlace();
  place.executableDir = LauncherFolder(place.executableDir, GLIMMERBOX_BIN_FROM_LIBEXEC);
  ToldDialogs* told = nullptr;
  dialog.emplace(
      MakeProgramParts(SettingsFilePath(place)),
      [&told](QWidget& owner) {
        auto dialogs = std::make_unique<ToldDialogs>(std::make_unique<QtUserDialogs>(&owner));
        told = dialogs.get();
        return dialogs;
      },
      nullptr, &endAsked);
  if (endAsked) {
    dialog->EndWithoutAsking();
    return 0;
  }
  windowAtExit = &*dialog;
  std::atexit(SaveAtExit);
  // A logout asks first: the settings are saved before the session goes. The window keeps
  // working, since another program may cancel the logout; if it goes ahead, the session manager
  // ends the program, which closes the window as usual.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &*dialog,
                   [&](QSessionManager&) { dialog->CommitSettings(); });
  // The main window blocks no other window: the frame takes the mouse while it is open. Its
  // own message boxes and dialogs are modal to it alone.
  QObject::connect(&*dialog, &QDialog::finished, &application, &QCoreApplication::quit);
  dialog->show();
  if (claim == WindowBus::Claim::Taken) bus.Serve(*dialog, *told);
  QApplication::exec();
  // The window closed, a signal came, or the session manager ended the run: whatever is still
  // to save is saved without a word.
  dialog->EndWithoutAsking();
  windowAtExit = nullptr;
  return 0;
}
