#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "cli/WindowRemote.h"

class DbusLibrary;
class Waiter;
struct DBusConnection;

// The user's running window reached over the session bus, through the interface it serves under
// the application id. A private connection to the bus that DBUS_SESSION_BUS_ADDRESS names; none
// named, none reached, or nobody holding the window's name: no window. Each call waits a bounded
// time for the window's answer.
class DbusWindowRemote final : public WindowRemote {
 public:
  // address: the bus to reach, as the environment gives it; empty or null for none. waiter
  // waits out a capture's delay and outlives the remote.
  DbusWindowRemote(const char* address, Waiter& waiter,
                   std::chrono::milliseconds answerWithin = std::chrono::seconds(10));
  ~DbusWindowRemote() override;
  DbusWindowRemote(const DbusWindowRemote&) = delete;
  DbusWindowRemote& operator=(const DbusWindowRemote&) = delete;

  Answer Start(std::string& message) override;
  Answer Stop(std::string& message) override;
  // The request's delay passes here before the window is asked.
  Answer Capture(const CaptureRequest& request, std::string& message) override;

 private:
  struct Closer {
    const DbusLibrary* dbus;
    void operator()(DBusConnection* connection) const;
  };
  class Call;
  // The bus, reached on the first call with the library loaded for it; null when it cannot be.
  DBusConnection* Bus();
  Answer Send(Call& call, std::string& message);

  std::string address_;
  Waiter& waiter_;
  std::chrono::milliseconds answerWithin_;
  std::unique_ptr<DbusLibrary> dbus_;  // before the connection, which it outlives
  std::unique_ptr<DBusConnection, Closer> bus_{nullptr, Closer{nullptr}};
  bool tried_ = false;
};
