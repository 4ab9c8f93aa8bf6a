#include "devices/portal/ScreenCastPortal.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/base/UniqueFd.h"

namespace {

using namespace std::chrono_literals;

// A pair of integers as the service sends a stream's place and size, "(ii)".
struct WirePair {
  int first = 0;
  int second = 0;
};

// A stream as the service describes it, "(ua{sv})".
struct WireStream {
  uint node = 0;
  QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(WirePair)
Q_DECLARE_METATYPE(WireStream)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const WirePair& pair) {
  argument.beginStructure();
  argument << pair.first << pair.second;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WirePair& pair) {
  argument.beginStructure();
  argument >> pair.first >> pair.second;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const WireStream& stream) {
  argument.beginStructure();
  argument << stream.node << stream.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireStream& stream) {
  argument.beginStructure();
  argument >> stream.node >> stream.properties;
  argument.endStructure();
  return argument;
}

const QString kDesktop = QStringLiteral("/org/freedesktop/portal/desktop");

// What the service does with a question that the user answers.
enum class Answer { Granted, Cancelled, Never };

struct Script {
  bool present = true;       // on the bus at all
  uint cursorModes = 1 | 2;  // hidden, embedded
  bool sessionReplied = true;
  Answer select = Answer::Granted;
  Answer start = Answer::Granted;
  QString tokenHandedOut = QStringLiteral("token-new");
  bool streams = true;
};

// The desktop's screen-sharing service, answering as its script says and keeping what it was
// asked. Each answer is signalled before the call's own reply, as a busy service may do.
class FakePortal final : public QDBusVirtualObject {
 public:
  FakePortal(Script script, QDBusConnection bus) : script_(std::move(script)), bus_(bus) {
    remote_ = UniqueFd(::memfd_create("remote", MFD_CLOEXEC));
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    const QString member = message.member();
    if (member == QLatin1String("Get")) {
      if (message.arguments().value(1).toString() != QLatin1String("AvailableCursorModes"))
        return false;
      bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(script_.cursorModes))));
    } else if (member == QLatin1String("CreateSession")) {
      const QVariantMap options = OptionsOf(message);
      if (!script_.sessionReplied) {
        message.setDelayedReply(true);
        withholdsReply = true;
        return true;
      }
      session = PathFor(message, QStringLiteral("session"),
                        options.value(QStringLiteral("session_handle_token")).toString());
      // A session's name stays taken for a while after it was closed.
      if (sessionsMade.contains(session)) return false;
      sessionsMade.append(session);
      Respond(message, Answer::Granted, {{QStringLiteral("session_handle"), session}});
    } else if (member == QLatin1String("SelectSources")) {
      sources = OptionsOf(message);
      Respond(message, script_.select, {});
    } else if (member == QLatin1String("Start")) {
      QVariantMap results;
      if (script_.streams) {
        const QList<WireStream> streams{
            {44,
             {{QStringLiteral("position"), QVariant::fromValue(WirePair{0, 0})},
              {QStringLiteral("size"), QVariant::fromValue(WirePair{1280, 720})}}},
            {45, {{QStringLiteral("size"), QVariant::fromValue(WirePair{1024, 768})}}}};
        results.insert(QStringLiteral("streams"), QVariant::fromValue(streams));
      }
      if (!script_.tokenHandedOut.isEmpty())
        results.insert(QStringLiteral("restore_token"), script_.tokenHandedOut);
      Respond(message, script_.start, results);
    } else if (member == QLatin1String("OpenPipeWireRemote")) {
      bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(remote_.get()))));
    } else if (member == QLatin1String("Close") && message.path() == session) {
      ++sessionsClosed;
      bus_.send(message.createReply());
    } else {
      return false;
    }
    return true;
  }

  QString introspect(const QString&) const override { return {}; }

  // The desktop ends the session on its own, as when the user stops sharing.
  void EndSession() {
    QDBusMessage closed = QDBusMessage::createSignal(
        session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
    closed << QVariantMap();
    bus_.send(closed);
  }

  ino_t RemoteFile() const { return InodeOf(remote_.get()); }
  static ino_t InodeOf(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? status.st_ino : 0;
  }

  QVariantMap sources;
  QString session;
  QStringList sessionsMade;
  int sessionsClosed = 0;
  bool withholdsReply = false;   // a call it will never reply to
  bool withholdsAnswer = false;  // a question it will never answer

 private:
  static QVariantMap OptionsOf(const QDBusMessage& message) {
    return qdbus_cast<QVariantMap>(message.arguments().constLast());
  }

  // The service's objects are named after the caller and the caller's token.
  static QString PathFor(const QDBusMessage& message, const QString& kind, const QString& token) {
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(kDesktop, kind, sender, token);
  }

  void Respond(const QDBusMessage& call, Answer answer, const QVariantMap& results) {
    const QString request =
        PathFor(call, QStringLiteral("request"),
                OptionsOf(call).value(QStringLiteral("handle_token")).toString());
    if (answer == Answer::Never) {
      withholdsAnswer = true;
    } else {
      QDBusMessage response = QDBusMessage::createSignal(
          request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
      response << (answer == Answer::Granted ? 0U : 1U) << results;
      bus_.send(response);
    }
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
  }

  Script script_;
  QDBusConnection bus_;
  UniqueFd remote_;
};

// A session bus of the test's own, with the service on one connection and the program on
// another.
class ScreenCastPortalTest : public ::testing::Test {
 protected:
  void SetUp() override { StartBus(); }
  void TearDown() override { StopBus(); }

  // A bus of its own for each case of a table, so that nothing of one case reaches the next.
  void StartBus() {
    qDBusRegisterMetaType<WirePair>();
    qDBusRegisterMetaType<WireStream>();
    qDBusRegisterMetaType<QList<WireStream>>();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon_.waitForReadyRead(10000)) << "no dbus-daemon";
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    program_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("program")));
    desktop_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("desktop")));
    ASSERT_TRUE(program_->isConnected() && desktop_->isConnected());
  }

  void StopBus() {
    portal_.reset();
    waits_.clear();
    service_.reset();
    program_.reset();
    desktop_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    daemon_.kill();
    daemon_.waitForFinished();
  }

  void StartDesktop(const Script& script) {
    service_ = std::make_unique<FakePortal>(script, *desktop_);
    if (!script.present) return;
    ASSERT_TRUE(
        desktop_->registerVirtualObject(kDesktop, service_.get(), QDBusConnection::SubPath));
    ASSERT_TRUE(desktop_->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
  }

  // The program's side, on a clock that jumps: what is never answered ends its wait at once, as
  // if its limit had passed. A withheld reply ends any wait; a withheld answer ends only a wait
  // as long as a user's choice may take.
  ScreenCastPortal& Portal() {
    portal_ = std::make_unique<ScreenCastPortal>(
        *program_, [this](const std::function<bool()>& done, std::chrono::milliseconds limit) {
          waits_.push_back(limit);
          const auto runsOut = [&] {
            return service_->withholdsReply || (service_->withholdsAnswer && limit >= 1min);
          };
          // Only a broken test waits out the bound.
          WaitWithEvents([&] { return done() || runsOut(); }, 10s);
          return done();
        });
    return *portal_;
  }

  // Handles events until the service saw what it is expected to, for the messages that the
  // program sends without waiting.
  static void SettleUntil(const std::function<bool()>& seen) { WaitWithEvents(seen, 5s); }

  std::unique_ptr<FakePortal> service_;
  std::vector<std::chrono::milliseconds> waits_;

 private:
  QProcess daemon_;
  std::unique_ptr<QDBusConnection> program_;
  std::unique_ptr<QDBusConnection> desktop_;
  std::unique_ptr<ScreenCastPortal> portal_;
};

TEST_F(ScreenCastPortalTest, AGrantHasEveryStreamTheRemoteAndTheNewToken) {
  StartDesktop({});
  std::string token = "token-old";
  const std::optional<ScreenCastGrant> grant = Portal().Open(true, token);
  ASSERT_TRUE(grant);
  ASSERT_EQ(grant->streams.size(), 2U);
  EXPECT_EQ(grant->streams[0].node, 44U);
  EXPECT_EQ(grant->streams[0].position, QPoint(0, 0));
  EXPECT_EQ(grant->streams[0].size, QSize(1280, 720));
  EXPECT_EQ(grant->streams[1].node, 45U);
  EXPECT_FALSE(grant->streams[1].position);
  EXPECT_EQ(grant->streams[1].size, QSize(1024, 768));
  // The program's own copy of the descriptor, still open after the reply has gone.
  ASSERT_TRUE(grant->remote.valid());
  EXPECT_EQ(FakePortal::InodeOf(grant->remote.get()), service_->RemoteFile());
  EXPECT_EQ(token, "token-new");
  EXPECT_EQ(service_->sessionsClosed, 0);
}

// What the program asks for: every monitor, kept until revoked, the pointer only where the
// desktop can draw it in, and the earlier grant back where there was one.
TEST_F(ScreenCastPortalTest, TheSourcesAskedFor) {
  struct Case {
    const char* name;
    uint cursorModes;
    bool embed;
    std::string token;
    uint cursorMode;
  };
  const Case cases[] = {
      {"pointer drawn in", 1 | 2, true, "token-old", 2},
      {"pointer left out", 1 | 2, false, "token-old", 1},
      {"desktop draws no pointer", 1, true, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopBus();
    StartBus();
    Script script;
    script.cursorModes = c.cursorModes;
    StartDesktop(script);
    std::string token = c.token;
    ASSERT_TRUE(Portal().Open(c.embed, token));
    const QVariantMap& sources = service_->sources;
    EXPECT_EQ(sources.value(QStringLiteral("types")).toUInt(), 1U);  // monitors
    EXPECT_TRUE(sources.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(sources.value(QStringLiteral("persist_mode")).toUInt(), 2U);
    EXPECT_EQ(sources.value(QStringLiteral("cursor_mode")).toUInt(), c.cursorMode);
    EXPECT_EQ(sources.contains(QStringLiteral("restore_token")), !c.token.empty());
    EXPECT_EQ(sources.value(QStringLiteral("restore_token")).toString().toStdString(), c.token);
  }
}

// Nothing is granted, and a session that was made is closed again. No wait is longer than a bus
// call may take, but the one for the user's choice; a user who never chooses holds nothing up.
TEST_F(ScreenCastPortalTest, NoGrant) {
  struct Case {
    const char* name;
    Script script;
    bool sessionMade;
    bool userAsked;
    std::string tokenAfter;  // a token handed out is the one to keep, even without a grant
    std::string reason;      // how the log begins its line: the question and the answer
  };
  const auto with = [](auto change) {
    Script script;
    change(script);
    return script;
  };
  const Case cases[] = {
      {"no service", with([](Script& s) { s.present = false; }), false, false, "token-old",
       "the screen-sharing service: Get: org.freedesktop.DBus.Error.InvalidArgs: "},
      {"service hangs", with([](Script& s) { s.sessionReplied = false; }), false, false,
       "token-old", "the screen-sharing service: CreateSession: no reply"},
      {"sources refused", with([](Script& s) { s.select = Answer::Cancelled; }), true, false,
       "token-old", "the screen-sharing service: SelectSources: response 1 (cancelled)"},
      {"user cancels", with([](Script& s) { s.start = Answer::Cancelled; }), true, true,
       "token-old", "the screen-sharing service: Start: response 1 (cancelled)"},
      {"user never chooses", with([](Script& s) { s.start = Answer::Never; }), true, true,
       "token-old", "the screen-sharing service: Start: no answer"},
      {"no stream shared", with([](Script& s) { s.streams = false; }), true, true, "token-new",
       "the screen-sharing service: Start: no monitor shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopBus();
    StartBus();
    StartDesktop(c.script);
    std::string token = "token-old";
    ScreenCastPortal& portal = Portal();
    EXPECT_FALSE(portal.Open(false, token));
    EXPECT_EQ(token, c.tokenAfter);
    EXPECT_EQ(portal.OpenFailure().substr(0, c.reason.size()), c.reason);
    if (c.sessionMade) {
      SettleUntil([&] { return service_->sessionsClosed == 1; });
      EXPECT_EQ(service_->sessionsClosed, 1);
    }
    int choices = 0;
    for (const auto wait : waits_)
      if (wait > 5s) {
        ++choices;
        EXPECT_GE(wait, 1min) << "a user takes longer than that to choose";
      }
    EXPECT_EQ(choices, c.userAsked ? 1 : 0);
  }
}

// The stream opened again in the same run, as when the pointer option changes.
TEST_F(ScreenCastPortalTest, ASecondSessionComesWhileTheFirstIsClosing) {
  StartDesktop({});
  std::string token;
  ScreenCastPortal& portal = Portal();
  ASSERT_TRUE(portal.Open(false, token));
  ASSERT_TRUE(portal.Open(true, token));
  EXPECT_EQ(service_->sessionsMade.size(), 2);
  EXPECT_EQ(service_->sources.value(QStringLiteral("cursor_mode")).toUInt(), 2U);
}

TEST_F(ScreenCastPortalTest, TheDesktopEndingTheSessionIsHeard) {
  StartDesktop({});
  std::string token;
  ScreenCastPortal& portal = Portal();
  ASSERT_TRUE(portal.Open(false, token));
  EXPECT_FALSE(portal.Ended());
  service_->EndSession();
  SettleUntil([&] { return portal.Ended(); });
  EXPECT_TRUE(portal.Ended());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
