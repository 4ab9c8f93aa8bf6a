#pragma once

#include <cstdio>
#include <cstdlib>

// Present where the process runs under LeakSanitizer, whose check the skipped exit would miss.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

// Ends the process once everything of ours is saved and closed, skipping the destruction of
// static objects: there Qt 6.4's audio engine can crash if a sound played just before.
[[noreturn]] inline void EndProcess(int code) {
  std::fflush(nullptr);
  if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  std::_Exit(code);
}
