/*
 * Runs the application and ends the process with its result.
 */
#include "app/CCaptureApp.h"
#include "base/EndProcess.h"
#include "base/HeapPolicy.h"

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();
  CCaptureApp application;
  EndProcess(application.Run(argc, argv));
}
