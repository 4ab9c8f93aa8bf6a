#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run inside one application object on the real X server.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
