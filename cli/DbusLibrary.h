#pragma once

#include <dbus/dbus.h>

#include <memory>

// The session bus's plain library, loaded the first time the command line talks to a window: a
// capture that names its own file never maps it, nor the libraries it brings along, which cost
// such a process about a fifteenth of its time.
class DbusLibrary {
 public:
  // Nothing when the library is not installed or lacks a function.
  static std::unique_ptr<DbusLibrary> Load();
  ~DbusLibrary();
  DbusLibrary(const DbusLibrary&) = delete;
  DbusLibrary& operator=(const DbusLibrary&) = delete;

  decltype(&::dbus_bus_name_has_owner) bus_name_has_owner = nullptr;
  decltype(&::dbus_bus_register) bus_register = nullptr;
  decltype(&::dbus_connection_close) connection_close = nullptr;
  decltype(&::dbus_connection_open_private) connection_open_private = nullptr;
  decltype(&::dbus_connection_send_with_reply_and_block) connection_send_with_reply_and_block =
      nullptr;
  decltype(&::dbus_connection_set_exit_on_disconnect) connection_set_exit_on_disconnect = nullptr;
  decltype(&::dbus_connection_unref) connection_unref = nullptr;
  decltype(&::dbus_error_free) error_free = nullptr;
  decltype(&::dbus_error_has_name) error_has_name = nullptr;
  decltype(&::dbus_error_init) error_init = nullptr;
  decltype(&::dbus_message_append_args) message_append_args = nullptr;
  decltype(&::dbus_message_get_args) message_get_args = nullptr;
  decltype(&::dbus_message_new_method_call) message_new_method_call = nullptr;
  decltype(&::dbus_message_set_auto_start) message_set_auto_start = nullptr;
  decltype(&::dbus_message_unref) message_unref = nullptr;

 private:
  explicit DbusLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};
