#include "core/base/HeapPolicy.h"
#include "qt/app/CCaptureApp.h"

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();
  CCaptureApp application;
  return application.Run(argc, argv);
}
