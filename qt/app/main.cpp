#include "qt/app/CCaptureApp.h"
#include "core/base/HeapPolicy.h"

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();
  CCaptureApp application;
  return application.Run(argc, argv);
}
