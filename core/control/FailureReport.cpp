/*
 * Builds a key for each failure, drops the known ones and logs the rest as one line.
 */
#include "core/control/FailureReport.h"

#include "core/control/FailureLog.h"

void FailureReport::Failed(std::string_view shown, std::string_view what, std::string_view why) {
  std::string same(shown);
  // The NUL keeps "ab" with "c" apart from "a" with "bc"; what is not in the key, so another path
  // alone logs nothing new.
  same.append(1, '\0').append(why);
  if (!told_.insert(std::move(same)).second) return;
  std::string line = "glimmerbox: ";
  line.append(shown);
  for (std::string_view part : {what, why})
    if (!part.empty()) line.append(": ").append(part);
  log_.WriteLine(line);
}
