#pragma once

#include <string_view>

// Where the program tells why something failed, a line at a time: its standard error, which a
// desktop that started it keeps in its journal.
class FailureLog {
 public:
  virtual ~FailureLog() = default;
  virtual void WriteLine(std::string_view line) = 0;
};
