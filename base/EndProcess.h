#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the process once everything of ours is saved and closed, skipping the destruction of
// static objects: there Qt 6.4's audio engine can crash if a sound played just before.
[[noreturn]] inline void EndProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}
