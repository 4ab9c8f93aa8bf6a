#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"

// One monitor's stream as the desktop describes it; its place and size are hints at best.
struct ScreenCastStream {
  uint32_t node = 0;
  std::optional<QPoint> position;
  std::optional<QSize> size;
};

// What the desktop granted: the media server's descriptor and a stream for each shared monitor.
struct ScreenCastGrant {
  UniqueFd remote;
  std::vector<ScreenCastStream> streams;
};

// The desktop's screen-sharing service on the session bus: one session, asked for every monitor,
// remembered until the user revokes it. Each question is answered by a signal; the program's
// events are handled meanwhile.
class ScreenCastPortal final : public QObject {
  Q_OBJECT

 public:
  ScreenCastPortal();
  ~ScreenCastPortal() override;

  // Opens a session. restoreToken brings back an earlier grant without asking the user; it is
  // replaced by the token the desktop hands out now (which may be good for one restore only).
  // Nothing when the service is missing, refuses or the user cancels.
  std::optional<ScreenCastGrant> Open(bool embedCursor, std::string& restoreToken);
  // Ends the session, if one is open.
  void Close();
  // The desktop ended the session on its own.
  bool Ended() const { return ended_; }

 private Q_SLOTS:
  void OnResponse(uint code, const QVariantMap& results);
  void OnClosed(const QVariantMap& details);

 private:
  // Calls a method of the service whose answer comes as a request's signal; the answer's results,
  // nothing when the call failed, the answer was not a success or none came within limit.
  std::optional<QVariantMap> Ask(const QString& method, QVariantList arguments, QVariantMap options,
                                 std::chrono::milliseconds limit);
  std::optional<uint32_t> Property(const QString& name);
  QString RequestPath(const QString& token) const;

  QDBusConnection bus_;
  QString session_;
  int requests_ = 0;
  bool answered_ = false;
  uint code_ = 0;
  QVariantMap results_;
  bool ended_ = false;
};
