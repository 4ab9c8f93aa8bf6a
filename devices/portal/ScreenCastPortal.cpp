/*
 * Gets leave to record the screen from the desktop portal over D-Bus, and with it the PipeWire
 * descriptor and stream nodes that the screen device opens. Open runs the questions in a fixed
 * order, and closes the session again if one of them fails. Call takes a method's direct reply;
 * Ask builds on it where the result comes later as a Response signal. OnResponse leaves that
 * result in answered_, code_ and results_, which Ask reads once its wait is over, so only one
 * question can be under way at a time. A failed step leaves its reason in failure_.
 */
#include "devices/portal/ScreenCastPortal.h"

#include <fcntl.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Methods are called on kPath; Response signals come from a request's own object and Closed from
// the session's, so those are connected at other paths.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Kept as uint32_t because the C++ type decides the D-Bus type inside the option map: these travel
// as unsigned integers, as the portal expects.
constexpr uint32_t kMonitorSource = 1;
constexpr uint32_t kHiddenCursor = 1;
constexpr uint32_t kEmbeddedCursor = 2;
constexpr uint32_t kKeptUntilRevoked = 2;

// A method call's own reply comes at once; the answer to Start may wait on the user's choice.
constexpr std::chrono::milliseconds kCallLimit(5000);
constexpr std::chrono::milliseconds kChoiceLimit(180000);

// Unpacks the streams of Start's answer, an array of node number and property map. A missing value
// or another signature gives an empty list, which OpenSession reports as no monitor shared.
std::vector<ScreenCastStream> StreamsOf(const QVariant& value) {
  std::vector<ScreenCastStream> streams;
  if (!value.canConvert<QDBusArgument>()) return streams;
  // The const matters: on a const QDBusArgument, beginArray and beginStructure read, while the
  // overloads for a non-const one write.
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QLatin1String("a(ua{sv})")) return streams;
  argument.beginArray();
  while (!argument.atEnd()) {
    ScreenCastStream stream;
    QVariantMap properties;
    argument.beginStructure();
    argument >> stream.node >> properties;
    argument.endStructure();
    // Each is a pair of integers, "(ii)".
    const auto pair = [&](const char* key) -> std::optional<std::pair<int, int>> {
      // A property that is absent comes back as an invalid QVariant and fails the conversion, so
      // the stream's position or size stays unset and PlacesOf pairs it by what is left.
      const QVariant found = properties.value(QLatin1String(key));
      if (!found.canConvert<QDBusArgument>()) return std::nullopt;
      const QDBusArgument inner = found.value<QDBusArgument>();
      if (inner.currentSignature() != QLatin1String("(ii)")) return std::nullopt;
      int first = 0, second = 0;
      inner.beginStructure();
      inner >> first >> second;
      inner.endStructure();
      return std::pair(first, second);
    };
    if (const auto position = pair("position"))
      stream.position = QPoint(position->first, position->second);
    if (const auto size = pair("size")) stream.size = QSize(size->first, size->second);
    streams.push_back(stream);
  }
  argument.endArray();
  return streams;
}

}  // namespace

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus, EventWait wait)
    : bus_(std::move(bus)), wait_(std::move(wait)) {}

// The bus connection may be shared and outlive this object, so the session has to be ended
// explicitly.
ScreenCastPortal::~ScreenCastPortal() {
  Close();
}

// For example, the unique name ":1.42" and the token "glimmerbox7" give a path ending in
// "request/1_42/glimmerbox7": the colon is cut off, and dots become underscores since object paths
// allow none.
QString ScreenCastPortal::RequestPath(const QString& token) const {
  // The service names its request objects after the caller's unique name and our token.
  QString sender = bus_.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The nullopt returned converts to every optional used here, so a step can note its reason and
// give up in one statement.
std::nullopt_t ScreenCastPortal::Failed(const QString& why) {
  failure_ = QStringLiteral("the screen-sharing service: %1").arg(why).toStdString();
  return std::nullopt;
}

// Sent asynchronously and awaited through wait_, so events are handled meanwhile, signals for this
// object among them. A reply without arguments counts as a failure, so this suits only methods
// that return something.
std::optional<QVariant> ScreenCastPortal::Call(const QDBusMessage& call) {
  const QDBusPendingCall pending = bus_.asyncCall(call, static_cast<int>(kCallLimit.count()));
  if (!wait_([&] { return pending.isFinished(); }, kCallLimit))
    return Failed(QStringLiteral("%1: no reply").arg(call.member()));
  const QDBusMessage reply = pending.reply();
  if (reply.type() == QDBusMessage::ErrorMessage)
    return Failed(
        QStringLiteral("%1: %2: %3").arg(call.member(), reply.errorName(), reply.errorMessage()));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return Failed(QStringLiteral("%1: an empty reply").arg(call.member()));
  return reply.arguments().constFirst();
}

std::optional<QVariantMap> ScreenCastPortal::Ask(const QString& method, QVariantList arguments,
                                                 QVariantMap options,
                                                 std::chrono::milliseconds limit) {
  // A new number for each question gives each its own request path, so an answer to an earlier one
  // cannot be taken for this one's.
  const QString token = QStringLiteral("glimmerbox%1").arg(++requests_);
  options.insert(QStringLiteral("handle_token"), token);
  // Heard from before the call, so that an answer given at once is not missed.
  QString path = RequestPath(token);
  const QString response = QStringLiteral("Response");
  bus_.connect(kService, path, kRequest, response, this, SLOT(OnResponse(uint, QVariantMap)));
  // Reset before the call, not after it: Call handles events while it waits, so the answer may
  // already be in when it returns.
  answered_ = false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
  // The portal's methods take their option map as the last argument, after the session and
  // whatever else the caller passed.
  arguments.append(options);
  call.setArguments(arguments);
  const std::optional<QVariant> handle = Call(call);
  if (handle && handle->value<QDBusObjectPath>().path() != path) {
    // A service older than the naming of request objects answers at a path of its own.
    bus_.disconnect(kService, path, kRequest, response, this, SLOT(OnResponse(uint, QVariantMap)));
    path = handle->value<QDBusObjectPath>().path();
    bus_.connect(kService, path, kRequest, response, this, SLOT(OnResponse(uint, QVariantMap)));
  }
  if (handle) wait_([&] { return answered_; }, limit);
  // Reached on failure and timeout too, with path being whichever was connected last, so that a
  // late answer cannot overwrite the fields the next question uses.
  bus_.disconnect(kService, path, kRequest, response, this, SLOT(OnResponse(uint, QVariantMap)));
  if (!handle) return std::nullopt;
  if (!answered_) return Failed(QStringLiteral("%1: no answer").arg(method));
  // 1: the user cancelled; 2: the question ended some other way.
  if (code_ != 0)
    return Failed(
        QStringLiteral("%1: response %2 (%3)")
            .arg(method)
            .arg(code_)
            .arg(code_ == 1 ? QStringLiteral("cancelled") : QStringLiteral("ended otherwise")));
  return results_;
}

std::optional<uint32_t> ScreenCastPortal::Property(const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call.setArguments({kScreenCast, name});
  const std::optional<QVariant> reply = Call(call);
  if (!reply) return std::nullopt;
  bool ok = false;
  // Properties.Get wraps its result in a variant, which is unwrapped before the number is read.
  const uint32_t value = reply->value<QDBusVariant>().variant().toUInt(&ok);
  if (!ok) return Failed(QStringLiteral("%1: not a number").arg(name));
  return value;
}

// Ends the session before, so that one at most is open. restoreToken goes in as the token to
// restore from and comes out replaced if the service hands out a new one.
std::optional<ScreenCastGrant> ScreenCastPortal::Open(bool embedCursor, std::string& restoreToken) {
  Close();
  failure_.clear();
  if (!bus_.isConnected()) return Failed(QStringLiteral("no session bus"));
  std::optional<ScreenCastGrant> grant = OpenSession(embedCursor, restoreToken);
  if (!grant) Close();  // a session made on the way goes with the grant that failed
  return grant;
}

std::optional<ScreenCastGrant> ScreenCastPortal::OpenSession(bool embedCursor,
                                                             std::string& restoreToken) {
  // A service without the screen cast answers the first question with an error.
  const std::optional<uint32_t> cursors = Property(QStringLiteral("AvailableCursorModes"));
  if (!cursors) return std::nullopt;

  const std::optional<QVariantMap> created = Ask(
      QStringLiteral("CreateSession"), {},
      // A name of its own: the service may still be closing the session before.
      {{QStringLiteral("session_handle_token"), QStringLiteral("glimmerbox%1").arg(++sessions_)}},
      kCallLimit);
  if (!created) return std::nullopt;
  // The handle arrives as a plain string, but the later methods take an object path, hence the
  // wrapping below.
  session_ = created->value(QStringLiteral("session_handle")).toString();
  if (session_.isEmpty()) return Failed(QStringLiteral("CreateSession: no session"));
  bus_.connect(kService, session_, kSession, QStringLiteral("Closed"), this,
               SLOT(OnClosed(QVariantMap)));
  const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));

  // The pointer is embedded only if it is wanted and offered. With cursors at 3, 3 & 2 is 2 and
  // the embedded mode is asked for; with 1, 1 & 2 is 0 and the session goes on with the pointer
  // hidden.
  QVariantMap sources{
      {QStringLiteral("types"), kMonitorSource},
      {QStringLiteral("multiple"), true},
      {QStringLiteral("cursor_mode"),
       embedCursor && (*cursors & kEmbeddedCursor) != 0 ? kEmbeddedCursor : kHiddenCursor},
      {QStringLiteral("persist_mode"), kKeptUntilRevoked},
  };
  if (!restoreToken.empty())
    sources.insert(QStringLiteral("restore_token"), QString::fromStdString(restoreToken));
  if (!Ask(QStringLiteral("SelectSources"), {session}, sources, kCallLimit)) return std::nullopt;
  const std::optional<QVariantMap> started =
      Ask(QStringLiteral("Start"), {session, QString()}, {}, kChoiceLimit);
  if (!started) return std::nullopt;
  const QString token = started->value(QStringLiteral("restore_token")).toString();
  // Where Start returns no token the caller's stays as it was, and PortalScreenDevice::Open saves
  // that one again.
  if (!token.isEmpty()) restoreToken = token.toStdString();

  ScreenCastGrant grant;
  grant.streams = StreamsOf(started->value(QStringLiteral("streams")));
  if (grant.streams.empty()) return Failed(QStringLiteral("Start: no monitor shared"));
  QDBusMessage remote = QDBusMessage::createMethodCall(kService, kPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
  remote.setArguments({session, QVariantMap()});
  const std::optional<QVariant> descriptor = Call(remote);
  if (!descriptor) return std::nullopt;
  if (!descriptor->value<QDBusUnixFileDescriptor>().isValid())
    return Failed(QStringLiteral("OpenPipeWireRemote: no descriptor"));
  // The reply's descriptor closes with the reply; the grant keeps a copy of its own.
  grant.remote = UniqueFd(
      ::fcntl(descriptor->value<QDBusUnixFileDescriptor>().fileDescriptor(), F_DUPFD_CLOEXEC, 3));
  // The copy is numbered 3 or higher, clear of the standard streams, and is closed on exec. When
  // fcntl fails it gives -1, and errno holds the reason.
  if (!grant.remote.valid()) return Failed(QString::fromUtf8(std::strerror(errno)));
  ended_ = false;
  return grant;
}

// May be called at any time and repeatedly: an empty session_ means there is nothing to close. The
// signal is disconnected first, so that a late Closed from this session does not mark the next one
// as ended; session_ is cleared last because both calls need its path.
void ScreenCastPortal::Close() {
  if (session_.isEmpty()) return;
  bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this,
                  SLOT(OnClosed(QVariantMap)));
  // No answer is awaited: a service that has gone cannot hold the program up.
  bus_.asyncCall(
      QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")));
  session_.clear();
}

// Runs while Call or Ask handles events, so it only stores the answer; Ask judges the code after
// its wait.
void ScreenCastPortal::OnResponse(uint code, const QVariantMap& results) {
  answered_ = true;
  code_ = code;
  results_ = results;
}

// Only notes the end, as it may run in the middle of a wait. PortalScreenDevice sees it through
// Ended at its next grab and drops the streams there.
void ScreenCastPortal::OnClosed(const QVariantMap&) {
  ended_ = true;
}
