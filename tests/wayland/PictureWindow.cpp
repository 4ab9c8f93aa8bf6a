// Shows a picture file in a window of its own, pixel for pixel on the screen whatever the
// output's scale: a known picture for the screen captures to find. The window's title is the
// second argument; the rest of the window is mid-grey. A third, in milliseconds, has it drawn
// again that often, the same pixels each time, as a desktop's clock is drawn again whether or not
// its digits changed: a screen that never changes is not what a desktop has.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <cstdlib>

namespace {

class PictureWindow final : public QRasterWindow {
 public:
  explicit PictureWindow(QImage picture) : picture_(std::move(picture)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), QColor(128, 128, 128));
    QImage shown = picture_;
    shown.setDevicePixelRatio(devicePixelRatio());
    painter.drawImage(QPoint(0, 0), shown);
  }

 private:
  QImage picture_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3 && argc != 4) return 2;
  QImage picture(QString::fromLocal8Bit(argv[1]));
  if (picture.isNull()) return 2;
  PictureWindow window(std::move(picture));
  window.setTitle(QString::fromLocal8Bit(argv[2]));
  window.resize(640, 480);
  window.show();
  QTimer again;
  if (argc == 4) {
    QObject::connect(&again, &QTimer::timeout, &window, [&window] { window.update(); });
    again.start(std::atoi(argv[3]));
  }
  return QGuiApplication::exec();
}
