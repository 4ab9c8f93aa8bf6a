#pragma once

// The program: runs the main window and ends when it closes, saving the settings also when the
// process is asked to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT), the desktop session ends or the
// display goes away. An end that the system asks for shows nothing and waits for no one.
class CCaptureApp {
 public:
  int Run(int argc, char** argv);
};
