#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

class RemoteWindow;
class ToldDialogs;

// The window's own commands on the session bus, under the program's application id: Start and
// Stop as the buttons do them, where the run stands, and one picture under the window's counter.
// A command that the window refuses is answered with an error whose text is the window's message.
class WindowCommandsAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.github.glimmerbox.Glimmerbox")
  Q_PROPERTY(QString State READ State)

 public:
  // The error of a refused command.
  static constexpr const char* kRefused = "io.github.glimmerbox.Glimmerbox.Refused";

  // Everything given outlives the adaptor, which its parent owns.
  WindowCommandsAdaptor(QObject* parent, QDBusConnection bus, RemoteWindow& window,
                        ToldDialogs& told);

  // idle, countdown or continuous.
  QString State() const;

 public Q_SLOTS:
  void Start(const QDBusMessage& call);
  void Stop(const QDBusMessage& call);
  // target is desktop, window or region (x, y, width, height of the desktop's device pixels);
  // fileType and quality -1 leave them to the settings. Answers the file's path.
  QString Capture(const QString& target, int x, int y, int width, int height, int fileType,
                  int quality, bool pointer, const QDBusMessage& call);

 private:
  void Press(int command, const QDBusMessage& call);

  QDBusConnection bus_;
  RemoteWindow& window_;
  ToldDialogs& told_;
};
