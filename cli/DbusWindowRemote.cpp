#include "cli/DbusWindowRemote.h"

#include <dbus/dbus.h>

#include "cli/DbusLibrary.h"

#include "core/base/Waiter.h"
#include "core/resources/StringTable.h"

namespace {

constexpr const char* kName = "io.github.glimmerbox.Glimmerbox";
constexpr const char* kPath = "/io/github/glimmerbox/Glimmerbox";
constexpr const char* kInterface = "io.github.glimmerbox.Glimmerbox";
constexpr const char* kRefused = "io.github.glimmerbox.Glimmerbox.Refused";

struct MessageUnref {
  const DbusLibrary* dbus;
  void operator()(DBusMessage* message) const { dbus->message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// One error of the library, freed with its scope.
class Error {
 public:
  explicit Error(const DbusLibrary& dbus) : dbus_(dbus) { dbus_.error_init(&error_); }
  ~Error() { dbus_.error_free(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  DBusError* get() { return &error_; }
  bool Is(const char* name) const { return dbus_.error_has_name(&error_, name) != 0; }
  const char* Text() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  const DbusLibrary& dbus_;
  DBusError error_;
};

}  // namespace

// One method call of the window's interface with its arguments.
class DbusWindowRemote::Call {
 public:
  Call(const DbusLibrary& dbus, const char* method)
      : dbus_(dbus),
        message_(dbus.message_new_method_call(kName, kPath, kInterface, method),
                 MessageUnref{&dbus}) {}
  DBusMessage* get() const { return message_.get(); }
  // Whether the arguments went in; the library runs out of memory only.
  template <typename... Arguments>
  bool Append(Arguments... arguments) {
    return message_ && dbus_.message_append_args(message_.get(), arguments..., DBUS_TYPE_INVALID);
  }

 private:
  const DbusLibrary& dbus_;
  Message message_;
};

void DbusWindowRemote::Closer::operator()(DBusConnection* connection) const {
  dbus->connection_close(connection);
  dbus->connection_unref(connection);
}

DbusWindowRemote::DbusWindowRemote(const char* address, Waiter& waiter,
                                   std::chrono::milliseconds answerWithin)
    : address_(address != nullptr ? address : ""), waiter_(waiter), answerWithin_(answerWithin) {}

DbusWindowRemote::~DbusWindowRemote() = default;

DBusConnection* DbusWindowRemote::Bus() {
  if (tried_) return bus_.get();
  tried_ = true;
  if (address_.empty()) return nullptr;
  dbus_ = DbusLibrary::Load();
  if (!dbus_) return nullptr;
  Error error(*dbus_);
  // A connection of our own, which a library elsewhere in the process never shares; no bus is
  // started where none runs.
  std::unique_ptr<DBusConnection, Closer> bus(
      dbus_->connection_open_private(address_.c_str(), error.get()), Closer{dbus_.get()});
  if (!bus) return nullptr;
  dbus_->connection_set_exit_on_disconnect(bus.get(), FALSE);
  if (dbus_->bus_register(bus.get(), error.get()) == 0) return nullptr;
  bus_ = std::move(bus);
  return bus_.get();
}

WindowRemote::Answer DbusWindowRemote::Send(Call& call, std::string& message) {
  DBusConnection* bus = bus_.get();
  // The window is never started by the bus: a name nobody holds is no window.
  dbus_->message_set_auto_start(call.get(), FALSE);
  Error error(*dbus_);
  const Message reply(dbus_->connection_send_with_reply_and_block(
                          bus, call.get(), static_cast<int>(answerWithin_.count()), error.get()),
                      MessageUnref{dbus_.get()});
  if (!reply) {
    if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN) || error.Is(DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        error.Is(DBUS_ERROR_DISCONNECTED))
      return Answer::NoWindow;
    // The window's own words when it refused; a window that did not answer in time, or answered
    // with what it does not say itself, has hung.
    message = error.Is(kRefused) ? error.Text() : StringTable::Text(StringTable::kWindowSilent);
    return Answer::Failed;
  }
  const char* text = nullptr;
  if (dbus_->message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) !=
      0)
    message = text;
  return Answer::Done;
}

WindowRemote::Answer DbusWindowRemote::Start(std::string& message) {
  if (Bus() == nullptr) return Answer::NoWindow;
  Call call(*dbus_, "Start");
  return Send(call, message);
}

WindowRemote::Answer DbusWindowRemote::Stop(std::string& message) {
  if (Bus() == nullptr) return Answer::NoWindow;
  Call call(*dbus_, "Stop");
  return Send(call, message);
}

WindowRemote::Answer DbusWindowRemote::Capture(const CaptureRequest& request,
                                               std::string& message) {
  const char* target = request.target == CaptureRequest::Target::Desktop  ? "desktop"
                       : request.target == CaptureRequest::Target::Region ? "region"
                                                                          : "window";
  const dbus_int32_t x = request.region.x, y = request.region.y, width = request.region.width,
                     height = request.region.height;
  const dbus_int32_t fileType = request.fileType.value_or(-1);
  const dbus_int32_t quality = request.jpegQuality.value_or(-1);
  const dbus_bool_t pointer = request.pointer ? TRUE : FALSE;
  DBusConnection* bus = Bus();
  if (bus == nullptr) return Answer::NoWindow;
  Call call(*dbus_, "Capture");
  if (!call.Append(DBUS_TYPE_STRING, &target, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                   DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INT32, &fileType,
                   DBUS_TYPE_INT32, &quality, DBUS_TYPE_BOOLEAN, &pointer))
    return Answer::Failed;
  // Whether a window runs is known before the wait: the picture waits for the delay, the
  // question does not.
  if (dbus_->bus_name_has_owner(bus, kName, nullptr) == 0) return Answer::NoWindow;
  waiter_.Wait(request.delay);
  return Send(call, message);
}
