#include <QApplication>

#include "app/CMainDialog.h"
#include "settings/SettingsStore.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glimmerbox"));
  CMainDialog dialog(SettingsFilePath(CurrentSettingsPlace()));
  dialog.exec();
  return 0;
}
