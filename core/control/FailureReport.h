#pragma once

#include <set>
#include <string>
#include <string_view>

class FailureLog;

// Writes the cause of each failure that the user is shown, in one line: the program's name, the
// text shown, what failed and why, each part that is given. A failure that comes again for the
// same reason with no success between (each tick of a run, each copy while the box is on view,
// each number of a sequence on a full disk) is written once, also where other failures come
// between (a burst of copies that fail, some of them missed).
class FailureReport {
 public:
  // log outlives the report.
  explicit FailureReport(FailureLog& log) : log_(log) {}

  // what names the failing thing (a path), why the reason (the system's words, a device's).
  void Failed(std::string_view shown, std::string_view what = {}, std::string_view why = {});
  // The next failure is news again, whatever it is.
  void Succeeded() { told_.clear(); }

 private:
  FailureLog& log_;
  std::set<std::string> told_;  // what was shown and why, of each line written since a success
};
