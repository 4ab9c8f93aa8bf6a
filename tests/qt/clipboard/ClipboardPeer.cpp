// Another program on the clipboard, for the tests of the clipboard trigger:
//   clipboard_peer picture WIDTH HEIGHT SHADE  a picture, held until the peer is ended
//   clipboard_peer burst COUNT PAUSE-MS        pictures one after another, each of its own shade
//   clipboard_peer hang                        takes the clipboard and never answers anyone
//   clipboard_peer hang-data                   names a picture format but never sends the picture
// It writes "ready" (for a burst, each picture's number) to its output once the clipboard is its.
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qt/clipboard/PeerPicture.h"

namespace {

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Offers a PNG that it never hands over: asked for it, it stops answering altogether.
class StuckMimeData final : public QMimeData {
 public:
  QStringList formats() const override { return {QStringLiteral("image/png")}; }
  bool hasFormat(const QString& format) const override { return formats().contains(format); }

 protected:
  QVariant retrieveData(const QString&, QMetaType) const override {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return {};
  }
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString mode = args.value(1);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (mode == "picture" && args.size() == 5) {
    clipboard->setImage(PeerPicture(args[2].toInt(), args[3].toInt(), args[4].toInt()));
    Say("ready");
    return app.exec();
  }
  if (mode == "burst" && args.size() == 4) {
    const int count = args[2].toInt();
    const int pause = args[3].toInt();
    for (int i = 0; i < count; ++i) {
      clipboard->setImage(PeerPicture(21, 13, i));
      std::printf("%d\n", i);
      std::fflush(stdout);
      // Answers whoever asks for the picture while it is still the clipboard's.
      QEventLoop wait;
      QTimer::singleShot(pause, &wait, &QEventLoop::quit);
      wait.exec();
    }
    Say("done");
    return app.exec();
  }
  if (mode == "hang") {
    clipboard->setImage(PeerPicture(5, 5, 1));
    Say("ready");
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
  }
  if (mode == "hang-data") {
    clipboard->setMimeData(new StuckMimeData);
    Say("ready");
    return app.exec();
  }
  std::fprintf(stderr, "usage: clipboard_peer picture W H SHADE | burst N MS | hang | hang-data\n");
  return 2;
}
