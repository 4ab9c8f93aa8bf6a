#pragma once

#include "cli/WindowRemote.h"

// No way to reach a running window: every call finds none.
class NullWindowRemote final : public WindowRemote {
 public:
  Answer Start(std::string&) override { return Answer::NoWindow; }
  Answer Stop(std::string&) override { return Answer::NoWindow; }
  Answer Capture(const CaptureRequest&, std::string&) override { return Answer::NoWindow; }
};
