#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

class RemoteWindow;

// The desktop's way to ask a running program for its window: a second start of the program
// brings the first one's window forward through it.
class WindowActivationAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  // window outlives the adaptor, which its parent owns.
  WindowActivationAdaptor(QObject* parent, RemoteWindow& window);

 public Q_SLOTS:
  void Activate(const QVariantMap& platformData);

 private:
  RemoteWindow& window_;
};
