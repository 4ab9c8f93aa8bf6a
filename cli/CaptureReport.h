#pragma once

#include "core/capture/RequestedCapture.h"

// Tells how a capture of the command line came out, as the window would: the file's path on
// standard output, each notice and failure on standard error. The program's exit status.
int ReportCapture(const CaptureOutcome& outcome);
