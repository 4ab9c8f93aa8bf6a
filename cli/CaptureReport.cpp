/*
 * Turns a finished capture into output lines and an exit status: notices come first, then either
 * the failure, or the path line with status 0, or status 1 when the counter could not be saved.
 */
#include "cli/CaptureReport.h"

#include <cstdio>
#include <string>

#include "core/control/FailureReport.h"
#include "core/control/StandardErrorLog.h"
#include "core/resources/StringTable.h"

int ReportCapture(const CaptureOutcome& outcome) {
  StandardErrorLog log;
  FailureReport report(log);
  for (const std::string& notice : outcome.notices)
    report.Failed(notice);
  if (!outcome.written) {
    report.Failed(outcome.message, outcome.what, outcome.why);
    return 1;
  }
  const std::string line = outcome.message + '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (!outcome.counterNotSaved) return 0;
  report.Failed(StringTable::Load(StringTable::kSettingsNotSaved), outcome.what, outcome.why);
  return 1;
}
