/*
 * Drives DbusWindowRemote against a real private bus and checks, for each state the bus can be in,
 * the answers, the words passed on, the calls that arrived and the delay waited. OwnBus starts the
 * daemon, Holder takes the window's name on a connection of its own and replies from its own
 * thread, and NotingWaiter stands in for the capture's delay. The order matters: the bus must run
 * before the holder connects, and the name must be held before the remote calls. Locals end in
 * reverse order, so the remote and the holder go before the daemon is stopped.
 */
#include "cli/DbusWindowRemote.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Waiter.h"
#include "core/resources/StringTable.h"

namespace {

using namespace std::chrono_literals;

// Serves both as the name the holder claims on the bus and as the interface it answers to.
constexpr const char* kName = "io.github.glimmerbox.Glimmerbox";

// A session bus of the test's own, a real one, ended with the test.
class OwnBus {
 public:
  // The daemon prints its address, then its process id, and with --fork goes to the background, so
  // pclose does not wait for the daemon's whole life. If it cannot be started, no line comes, the
  // address stays empty and the test stops at its first assertion.
  OwnBus() {
    std::FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (out == nullptr) return;
    char line[512] = {};
    // fgets keeps the line break, which would otherwise become part of the address.
    if (std::fgets(line, sizeof line, out) != nullptr) address_ = Trimmed(line);
    // stoi stops at the line break, so this line needs no trimming.
    if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::stoi(line);
    pclose(out);
  }
  ~OwnBus() {
    // The check matters: kill with a pid of 0 would signal the test's own process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  // A copy would end the same process a second time.
  OwnBus(const OwnBus&) = delete;
  OwnBus& operator=(const OwnBus&) = delete;

  const std::string& Address() const { return address_; }

 private:
  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    return text;
  }
  std::string address_;
  int pid_ = 0;
};

// Holds the window's name on the bus and answers each call of the window's interface as told:
// with the path given, with the window's refusal, or not at all. Notes each call with its
// arguments.
class Holder {
 public:
  enum class Way { Answers, Refuses, Silent };

  // Connects and claims the name on the caller's thread and only then starts serving, so once the
  // constructor returns the name is held. Trouble is reported with ADD_FAILURE because the ASSERT
  // macros return from the function, which a constructor does not allow.
  Holder(const std::string& address, Way way) : way_(way) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with others in this process, such as one the remote may
    // open to the same address. It is also the kind that its owner may, and must, close.
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    // An opened connection must register with the bus before it can ask for a name. Without
    // queueing, a name already taken gives a different reply code and no error, hence the check
    // for a null message below.
    if (connection_ == nullptr || dbus_bus_register(connection_, &error) == 0 ||
        dbus_bus_request_name(connection_, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      ADD_FAILURE() << "the name could not be held: " << (error.message ? error.message : "");
    }
    dbus_error_free(&error);
    // Started even after a failure; with no connection the loop in Serve ends at once, and the
    // destructor can join in either case.
    serving_ = std::thread([this] { Serve(); });
  }
  ~Holder() {
    // The thread must be gone before the connection is closed, since it reads from it. It sees the
    // flag after at most one 20 ms wait and whatever messages are at hand.
    stop_ = true;
    serving_.join();
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Hands out a copy made under the lock, as the serving thread may still be adding to the list.
  std::vector<std::string> Calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Serve() {
    while (!stop_ && connection_ != nullptr) {
      // The short bound lets the loop look at stop_ regularly even when nothing arrives.
      dbus_connection_read_write(connection_, 20);
      while (DBusMessage* call = dbus_connection_pop_message(connection_)) {
        // The bus itself also sends messages here, such as the signal that the name was acquired;
        // these are dropped without being noted.
        if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
            dbus_message_has_interface(call, kName))
          Answer(call);
        // A popped message belongs to the caller, answered or not.
        dbus_message_unref(call);
      }
    }
  }

  // The call is noted before the reply is sent, so when the remote returns with an answer the test
  // already finds the call in the list. The inner block releases the lock before anything is sent.
  void Answer(DBusMessage* call) {
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back(Described(call));
    }
    // The call has been noted by now, which is why the hanging row still expects all three calls.
    if (way_ == Way::Silent) return;
    DBusMessage* reply = nullptr;
    if (way_ == Way::Refuses) {
      reply = dbus_message_new_error(call, "io.github.glimmerbox.Glimmerbox.Refused",
                                     "キャプチャ中です。");
    } else {
      reply = dbus_message_new_method_return(call);
      // Only Capture returns something, the path of the saved file; the replies to Start and Stop
      // are empty.
      if (dbus_message_has_member(call, "Capture")) {
        const char* path = "/shots/run000041.bmp";
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &path, DBUS_TYPE_INVALID);
      }
    }
    dbus_connection_send(connection_, reply, nullptr);
    // Sending only queues the reply; flushing writes it out now instead of at some later read.
    dbus_connection_flush(connection_);
    dbus_message_unref(reply);
  }

  // The member and its arguments in a line: strings, numbers and truth values as they came.
  static std::string Described(DBusMessage* call) {
    std::string line = dbus_message_get_member(call);
    DBusMessageIter it;
    // The first step is false for a call without arguments, so Start gives just "Start". Otherwise
    // each argument adds a space and its value.
    for (bool more = dbus_message_iter_init(call, &it) != 0; more;
         more = dbus_message_iter_next(&it) != 0) {
      line += ' ';
      switch (dbus_message_iter_get_arg_type(&it)) {
        case DBUS_TYPE_STRING: {
          // The text points into the message, so it is copied into the line while the message is
          // still held.
          const char* text = nullptr;
          dbus_message_iter_get_basic(&it, &text);
          line += text;
          break;
        }
        case DBUS_TYPE_INT32: {
          dbus_int32_t number = 0;
          dbus_message_iter_get_basic(&it, &number);
          line += std::to_string(number);
          break;
        }
        case DBUS_TYPE_BOOLEAN: {
          // D-Bus writes a truth value as 32 bits, so a C++ bool would be too small to receive it.
          dbus_bool_t truth = FALSE;
          dbus_message_iter_get_basic(&it, &truth);
          line += truth ? "true" : "false";
          break;
        }
        // An argument of another type, say an unsigned number, shows as a question mark and so
        // fails the comparison with the expected line.
        default:
          line += '?';
      }
    }
    return line;
  }

  Way way_;
  DBusConnection* connection_ = nullptr;
  // Set by the test's thread and read by the serving one.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::thread serving_;
};

// Notes the spans it is asked to wait, and waits none.
class NotingWaiter final : public Waiter {
 public:
  // A real wait of the 3000 ms delay would by itself break the test's time limit of 3 s.
  void Wait(std::chrono::milliseconds span) override { waited.push_back(span); }
  std::vector<std::chrono::milliseconds> waited;
};

// None passes a null address and Empty an empty one; Unreachable names a socket that does not
// exist. NobodyHolds uses the real bus without a Holder.
enum class Bus { None, Empty, Unreachable, NobodyHolds, Held };

struct RemoteCase {
  const char* name;
  Bus bus;
  // Has an effect only with Bus::Held, as no Holder is made otherwise.
  Holder::Way way = Holder::Way::Answers;
  WindowRemote::Answer start, stop, capture;
  std::string message;  // of each failed call
  // Compared only when there is a holder to ask.
  std::vector<std::string> calls;
  bool waited;  // the capture's delay, before the window was asked
};

void PrintTo(const RemoteCase& c, std::ostream* os) {
  *os << c.name;
}

class Remote : public ::testing::TestWithParam<RemoteCase> {};

using A = WindowRemote::Answer;
// The request set up in the test as it must arrive: region and its four numbers, file type 2,
// quality 55, pointer true. The delay is absent because the remote's side waits it out before the
// call.
const std::string kCapture = "Capture region 10 20 30 40 2 55 true";

// Each call says whether a window answered and passes on its words: no bus, no bus reached and
// no holder of the name are no window, at once; a holder that says nothing within the bound has
// hung.
TEST_P(Remote, AnswersAsTheWindowDoes) {
  const RemoteCase& c = GetParam();
  OwnBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "no bus of the test's own";
  // Built in place, since a Holder can be neither copied nor moved. Declared after the bus, so it
  // closes its connection while the daemon still runs.
  std::optional<Holder> holder;
  if (c.bus == Bus::Held) holder.emplace(bus.Address(), c.way);
  const std::string address = c.bus == Bus::None    ? std::string()
                              : c.bus == Bus::Empty ? std::string()
                              : c.bus == Bus::Unreachable
                                  ? std::string("unix:path=/nonexistent/bus")
                                  : bus.Address();
  NotingWaiter waiter;
  DbusWindowRemote remote(c.bus == Bus::None ? nullptr : address.c_str(), waiter, 500ms);

  CaptureRequest request;
  request.target = CaptureRequest::Target::Region;
  request.region = PixelRect(10, 20, 30, 40);
  request.fileType = 2;
  request.jpegQuality = 55;
  request.pointer = true;
  request.delay = 3000ms;
  // With a silent holder each of the three calls may take its full 500 ms, about 1.5 s together,
  // which leaves room below the limit of 3 s.
  const auto began = std::chrono::steady_clock::now();
  std::string started, stopped, captured;
  EXPECT_EQ(remote.Start(started), c.start);
  EXPECT_EQ(remote.Stop(stopped), c.stop);
  EXPECT_EQ(remote.Capture(request, captured), c.capture);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s) << "each wait is bounded";

  const auto said = [&](A answer) { return answer == A::Failed ? c.message : std::string(); };
  EXPECT_EQ(started, said(c.start));
  EXPECT_EQ(stopped, said(c.stop));
  // On success the same string carries the path from the reply instead of a message.
  EXPECT_EQ(captured, c.capture == A::Done ? "/shots/run000041.bmp" : said(c.capture));
  if (holder) {
    EXPECT_EQ(holder->Calls(), c.calls);
  }
  // Exactly one wait, of the whole delay, and none from Start or Stop; without a window nothing is
  // waited.
  EXPECT_EQ(waiter.waited,
            c.waited ? std::vector{3000ms} : std::vector<std::chrono::milliseconds>{});
}

// The three answers stand in the order start, stop, capture. The first field becomes part of the
// test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Remote,
                         ::testing::Values(RemoteCase{"NoBusNamed",
                                                      Bus::None,
                                                      Holder::Way::Answers,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      "",
                                                      {},
                                                      false},
                                           RemoteCase{"AnEmptyAddress",
                                                      Bus::Empty,
                                                      Holder::Way::Answers,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      "",
                                                      {},
                                                      false},
                                           RemoteCase{"ABusNotReached",
                                                      Bus::Unreachable,
                                                      Holder::Way::Answers,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      "",
                                                      {},
                                                      false},
                                           RemoteCase{"NobodyHoldsTheName",
                                                      Bus::NobodyHolds,
                                                      Holder::Way::Answers,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      A::NoWindow,
                                                      "",
                                                      {},
                                                      false},
                                           RemoteCase{"TheWindowAnswers",
                                                      Bus::Held,
                                                      Holder::Way::Answers,
                                                      A::Done,
                                                      A::Done,
                                                      A::Done,
                                                      "",
                                                      {"Start", "Stop", kCapture},
                                                      true},
                                           RemoteCase{"TheWindowRefuses",
                                                      Bus::Held,
                                                      Holder::Way::Refuses,
                                                      A::Failed,
                                                      A::Failed,
                                                      A::Failed,
                                                      "キャプチャ中です。",
                                                      {"Start", "Stop", kCapture},
                                                      true},
                                           RemoteCase{"TheWindowHangs",
                                                      Bus::Held,
                                                      Holder::Way::Silent,
                                                      A::Failed,
                                                      A::Failed,
                                                      A::Failed,
                                                      StringTable::Text(StringTable::kWindowSilent),
                                                      {"Start", "Stop", kCapture},
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
