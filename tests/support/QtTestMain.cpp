#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

// Widget tests run inside one application object on the real X server, unless a test names
// another platform. Listing the tests needs no server, so that they can be discovered where there
// is no display.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
