#include "app/CCaptureApp.h"
#include "base/EndProcess.h"

int main(int argc, char** argv) {
  CCaptureApp application;
  EndProcess(application.Run(argc, argv));
}
