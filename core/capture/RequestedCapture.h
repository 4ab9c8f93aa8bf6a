#pragma once

#include <string>
#include <vector>

#include "core/control/CaptureRequest.h"

class ScreenDevice;
class Waiter;
struct CaptureSettings;
struct SequentialNaming;

// How a picture asked for from outside came out.
struct CaptureOutcome {
  bool written = false;
  // The path of the file written; or the window's message for the failure.
  std::string message;
  // What failed and why, for the program's log; empty when nothing failed.
  std::string what, why;
  // What the window would say on the way without stopping (the counter's wrap).
  std::vector<std::string> notices;
  // The counter that named the file could not be saved; with a picture written, what and why say
  // so.
  bool counterNotSaved = false;
};

// Carries out one CaptureRequest as the window's capture would: the target's rectangle on the
// screen device, the pointer, the delay, the format and quality, and, with no output named, the
// settings' sequential naming, whose counter advances in the settings file under its lock.
class RequestedCapture {
 public:
  // Everything given outlives the object.
  RequestedCapture(ScreenDevice& screen, Waiter& waiter, std::string settingsPath);

  CaptureOutcome Run(const CaptureRequest& request);

 private:
  // Everything but the counter's save; naming's counter is left past every name given.
  void Carry(const CaptureRequest& request, const CaptureSettings& settings,
             SequentialNaming& naming, CaptureOutcome& outcome);

  ScreenDevice& screen_;
  Waiter& waiter_;
  std::string settingsPath_;
};
