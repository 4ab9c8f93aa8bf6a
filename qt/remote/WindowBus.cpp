/*
 * Holds one name on the session bus and serves a window under it. ClaimName tells whether the name
 * was free; a process that finds it held can call BringHolderForward, which sends Activate to the
 * holder. Serve exports the object that answers such calls, and the destructor withdraws what was
 * registered.
 */
#include "qt/remote/WindowBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include "qt/remote/WindowActivationAdaptor.h"
#include "qt/remote/WindowCommandsAdaptor.h"

namespace {

const QString kName = QStringLiteral(GLIMMERBOX_APP_ID);
const QString kPath = QStringLiteral("/io/github/glimmerbox/Glimmerbox");
// A window busy with a message box answers once the box is on view; one that hangs is given up.
constexpr int kAnswerWithinMs = 5000;

}  // namespace

WindowBus::WindowBus() : bus_(QDBusConnection::sessionBus()) {}

WindowBus::~WindowBus() {
  // Without an earlier Serve nothing is withdrawn here.
  if (object_) {
    bus_.unregisterObject(kPath);
    bus_.unregisterService(kName);
  }
}

WindowBus::Claim WindowBus::ClaimName() {
  QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
  if (daemon == nullptr) return Claim::NoBus;
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      daemon->registerService(kName, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return Claim::NoBus;
  return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Taken : Claim::Held;
}

bool WindowBus::BringHolderForward() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kName, kPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
  call << QVariantMap();
  // An error reply counts as no answer, as does running out of time.
  return bus_.call(call, QDBus::Block, kAnswerWithinMs).type() == QDBusMessage::ReplyMessage;
}

void WindowBus::Serve(RemoteWindow& window, ToldDialogs& told) {
  object_ = std::make_unique<QObject>();
  // Both adaptors are children of the object, which deletes them; ExportAdaptors publishes them
  // with it.
  new WindowCommandsAdaptor(object_.get(), bus_, window, told);
  new WindowActivationAdaptor(object_.get(), window);
  bus_.registerObject(kPath, object_.get(), QDBusConnection::ExportAdaptors);
}
