#include "devices/portal/EventWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool WaitWithEvents(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  const QDeadlineTimer deadline(limit);
  QEventLoop loop;
  // Answers come from other threads and other processes alike; a short look at each covers both.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  look.start(std::chrono::milliseconds(2));
  loop.exec();
  return done();
}
