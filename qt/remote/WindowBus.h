#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>

class RemoteWindow;
class ToldDialogs;

// The user's one window on the session bus: the name under the application id, which the first
// window takes and keeps, and the object at the path named after it that serves the window's
// commands. With no session bus there is nothing to take, and the window runs alone.
class WindowBus final {
 public:
  enum class Claim {
    Taken,  // the name is ours now
    Held,   // another window holds it
    NoBus,  // there is no session bus to hold it on
  };

  WindowBus();
  ~WindowBus();
  WindowBus(const WindowBus&) = delete;
  WindowBus& operator=(const WindowBus&) = delete;

  Claim ClaimName();
  // Asks the window that holds the name to come forward; whether it answered.
  bool BringHolderForward();
  // Serves window's commands from now on, as long as the bus object lives; both outlive it.
  void Serve(RemoteWindow& window, ToldDialogs& told);

 private:
  QDBusConnection bus_;
  std::unique_ptr<QObject> object_;
};
