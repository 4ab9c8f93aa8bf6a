#include "app/CCaptureApp.h"

int main(int argc, char** argv) {
  CCaptureApp application;
  return application.Run(argc, argv);
}
