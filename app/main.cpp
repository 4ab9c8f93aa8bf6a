#include <cstdio>
#include <cstdlib>

#include "app/CCaptureApp.h"

int main(int argc, char** argv) {
  CCaptureApp application;
  const int code = application.Run(argc, argv);
  // Everything of ours is saved and closed by now. Qt 6.4's audio engine can crash while the
  // process's static objects are destroyed if a sound played just before: skip that teardown.
  std::fflush(nullptr);
  std::_Exit(code);
}
