// Writes the program's icon into an icon theme's folders, one PNG file per size, each the very
// picture that the window carries at that size: FOLDER/<size>x<size>/apps/NAME.png.
// Usage: glimmerbox_render_icons FOLDER NAME SIZE...

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "qt/windows/ProgramImages.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FOLDER NAME SIZE...\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    bool number = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&number);
    if (!number || size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    const QString path = apps + u'/' + name + QStringLiteral(".png");
    if (!QDir().mkpath(apps) || !ProgramImages::ProgramIconImage(size).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
