#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <string>

#include "devices/portal/EventWait.h"
#include "devices/portal/ScreenGrants.h"

// The desktop's screen-sharing service on the session bus: one session, asked for every monitor,
// remembered until the user revokes it. Each question is answered by a signal; the program's
// events are handled meanwhile.
class ScreenCastPortal final : public QObject, public ScreenGrants {
  Q_OBJECT

 public:
  // Asks over bus, and awaits each answer with wait.
  ScreenCastPortal(QDBusConnection bus, EventWait wait);
  ~ScreenCastPortal() override;

  // The token handed out may be good for one restore only.
  std::optional<ScreenCastGrant> Open(bool embedCursor, std::string& restoreToken) override;
  std::string OpenFailure() const override { return failure_; }
  void Close() override;
  bool Ended() const override { return ended_; }

 private Q_SLOTS:
  void OnResponse(uint code, const QVariantMap& results);
  void OnClosed(const QVariantMap& details);

 private:
  // Sends call and handles events until its reply, within the call limit; the reply's first
  // argument, nothing when none came or it was an error.
  std::optional<QVariant> Call(const QDBusMessage& call);
  // Calls a method of the service whose answer comes as a request's signal; the answer's results,
  // nothing when the call failed, the answer was not a success or none came within limit.
  std::optional<QVariantMap> Ask(const QString& method, QVariantList arguments, QVariantMap options,
                                 std::chrono::milliseconds limit);
  std::optional<uint32_t> Property(const QString& name);
  // Open's questions in turn; a session made on the way is left open.
  std::optional<ScreenCastGrant> OpenSession(bool embedCursor, std::string& restoreToken);
  // Notes why nothing was granted; nothing.
  std::nullopt_t Failed(const QString& why);
  QString RequestPath(const QString& token) const;

  QDBusConnection bus_;
  EventWait wait_;
  QString session_;
  int requests_ = 0;
  int sessions_ = 0;
  bool answered_ = false;
  uint code_ = 0;
  QVariantMap results_;
  bool ended_ = false;
  std::string failure_;  // of the last Open that granted nothing
};
