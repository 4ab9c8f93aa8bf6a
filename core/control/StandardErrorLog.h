#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/control/FailureLog.h"

// The program's standard error, a whole line in one write, so that lines of other writers never
// cut into it.
class StandardErrorLog final : public FailureLog {
 public:
  void WriteLine(std::string_view line) override {
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stderr);
  }
};
