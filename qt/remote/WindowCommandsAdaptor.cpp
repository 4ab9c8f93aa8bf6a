/*
 * Turns calls from the session bus into actions of the window and their outcome into replies.
 * Start and Stop share Press, which sends its reply by hand so that a caller need not wait for a
 * message box to be closed. Capture builds a request from plain arguments and returns the text of
 * the result, or sends an error in its place. State is read from the window at the time of asking.
 */
#include "qt/remote/WindowCommandsAdaptor.h"

#include <memory>
#include <string_view>

#include "core/control/CommandIds.h"
#include "core/control/ToldDialogs.h"
#include "qt/remote/RemoteWindow.h"
#include "qt/widgets/QtText.h"

static_assert(std::string_view(GLIMMERBOX_APP_ID) == "io.github.glimmerbox.Glimmerbox",
              "the interface is named after the application id");

WindowCommandsAdaptor::WindowCommandsAdaptor(QObject* parent, QDBusConnection bus,
                                             RemoteWindow& window, ToldDialogs& told)
    : QDBusAbstractAdaptor(parent), bus_(std::move(bus)), window_(window), told_(told) {}

QString WindowCommandsAdaptor::State() const {
  switch (window_.State()) {
    case RunState::Idle:
      return QStringLiteral("idle");
    case RunState::Countdown:
      return QStringLiteral("countdown");
    case RunState::Continuous:
      return QStringLiteral("continuous");
  }
  return {};
}

void WindowCommandsAdaptor::Start(const QDBusMessage& call) {
  Press(kCommandStart, call);
}

void WindowCommandsAdaptor::Stop(const QDBusMessage& call) {
  Press(kCommandStop, call);
}

void WindowCommandsAdaptor::Press(int command, const QDBusMessage& call) {
  // Answered once: with the first message the window shows while it carries the command out,
  // before that message waits for the user, or else when the command is done.
  call.setDelayedReply(true);
  bool answered = false;
  const auto answer = [&](const QDBusMessage& reply) {
    // A method call gets one reply, so the first answer wins and later ones are dropped.
    if (answered) return;
    answered = true;
    bus_.send(reply);
  };
  const auto refuse = [&](std::string_view text) {
    answer(call.createErrorReply(QString::fromLatin1(kRefused), QtText::FromUtf8(text)));
  };
  ToldDialogs::Listener before = told_.Listen(refuse);
  std::string_view refusal;
  const bool pressed = window_.Press(command, refusal);
  // refuse refers to locals of this call, so the former listener must be back before they go out
  // of scope.
  told_.Listen(std::move(before));
  // After a message has been shown, the error is already sent: refusal is then empty and the plain
  // reply below is dropped.
  if (!pressed && !refusal.empty()) refuse(refusal);
  answer(call.createReply());
}

QString WindowCommandsAdaptor::Capture(const QString& target, int x, int y, int width, int height,
                                       int fileType, int quality, bool pointer,
                                       const QDBusMessage& call) {
  CaptureRequest request;
  if (target == QLatin1String("desktop")) {
    request.target = CaptureRequest::Target::Desktop;
  } else if (target == QLatin1String("window")) {
    request.target = CaptureRequest::Target::ActiveWindow;
  } else if (target == QLatin1String("region")) {
    request.target = CaptureRequest::Target::Region;
    // The four numbers count for a region alone; the other targets ignore them.
    request.region = PixelRect(x, y, width, height);
  } else {
    // A delayed reply keeps Qt from sending the empty return value as a second answer after the
    // error.
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such target")));
    return {};
  }
  // A negative number leaves the field unset in the request, while 0 is passed on.
  if (fileType >= 0) request.fileType = fileType;
  if (quality >= 0) request.jpegQuality = quality;
  request.pointer = pointer;
  const RequestedPicture picture = window_.CaptureRequested(request);
  if (!picture.written) {
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(QString::fromLatin1(kRefused), QtText::FromUtf8(picture.text)));
    return {};
  }
  return QtText::FromUtf8(picture.text);
}
