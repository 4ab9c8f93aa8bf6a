/*
 * Hands an activation call from the session bus to the window and ignores the platform data.
 */
#include "qt/remote/WindowActivationAdaptor.h"

#include "qt/remote/RemoteWindow.h"

WindowActivationAdaptor::WindowActivationAdaptor(QObject* parent, RemoteWindow& window)
    : QDBusAbstractAdaptor(parent), window_(window) {}

void WindowActivationAdaptor::Activate(const QVariantMap& /*platformData*/) {
  window_.ComeForward();
}
