#pragma once

// The program: runs the main window and ends when it closes, saving the settings also when the
// process is asked to end (SIGTERM, SIGINT) or the desktop session ends.
class CCaptureApp {
 public:
  int Run(int argc, char** argv);
};
