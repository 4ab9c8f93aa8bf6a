#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/UniqueFd.h"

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

// What the screen device needs of the desktop's screen-sharing service.
class ScreenGrants {
 public:
  virtual ~ScreenGrants() = default;
  // Asks for every monitor, with the pointer drawn in or not. restoreToken brings back an
  // earlier grant without asking the user; it is replaced by the token handed out now. Nothing
  // when the service is missing, refuses or the user cancels.
  virtual std::optional<ScreenCastGrant> Open(bool embedCursor, std::string& restoreToken) = 0;
  // Why the last Open granted nothing: which question, and the service's answer.
  virtual std::string OpenFailure() const = 0;
  // Ends the session, if one is open.
  virtual void Close() = 0;
  // The desktop ended the session on its own.
  virtual bool Ended() const = 0;
};
