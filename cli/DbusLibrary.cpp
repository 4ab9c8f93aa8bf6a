/*
 * Opens libdbus at run time and fills a table of its functions, so that the program needs no link
 * to it. Load gives either an object with every pointer set or null, and callers then call through
 * the fields without checking them.
 */
#include "cli/DbusLibrary.h"

#include <dlfcn.h>

namespace {

// The pointer type is deduced from the field, which takes it from the library's own header.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives functions as void*.
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

std::unique_ptr<DbusLibrary> DbusLibrary::Load() {
  // Kept mapped after the close: the library keeps state of its own for the process's life.
  void* handle = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return nullptr;
  // From here the object owns the handle, so a failed lookup below closes it through the
  // destructor.
  std::unique_ptr<DbusLibrary> library(new DbusLibrary(handle));
  DbusLibrary& l = *library;
  // Stops at the first missing name. A new field needs its line here, or it stays null in a
  // library that counts as loaded.
  const bool resolved =
      Resolve(handle, "dbus_bus_name_has_owner", l.bus_name_has_owner) &&
      Resolve(handle, "dbus_bus_register", l.bus_register) &&
      Resolve(handle, "dbus_connection_close", l.connection_close) &&
      Resolve(handle, "dbus_connection_open_private", l.connection_open_private) &&
      Resolve(handle, "dbus_connection_send_with_reply_and_block",
              l.connection_send_with_reply_and_block) &&
      Resolve(handle, "dbus_connection_set_exit_on_disconnect",
              l.connection_set_exit_on_disconnect) &&
      Resolve(handle, "dbus_connection_unref", l.connection_unref) &&
      Resolve(handle, "dbus_error_free", l.error_free) &&
      Resolve(handle, "dbus_error_has_name", l.error_has_name) &&
      Resolve(handle, "dbus_error_init", l.error_init) &&
      Resolve(handle, "dbus_message_append_args", l.message_append_args) &&
      Resolve(handle, "dbus_message_get_args", l.message_get_args) &&
      Resolve(handle, "dbus_message_new_method_call", l.message_new_method_call) &&
      Resolve(handle, "dbus_message_set_auto_start", l.message_set_auto_start) &&
      Resolve(handle, "dbus_message_unref", l.message_unref);
  return resolved ? std::move(library) : nullptr;
}

DbusLibrary::~DbusLibrary() {
  ::dlclose(handle_);
}
