#pragma once

#include <chrono>
#include <functional>

// A wait for what other processes answer: handles the program's events until done() holds or
// limit has passed, looking at done() every few milliseconds, and says whether done() came to
// hold. Tests give one on a clock of their own.
using EventWait =
    std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds limit)>;

// The real one, so that no window freezes while an answer is awaited.
bool WaitWithEvents(const std::function<bool()>& done, std::chrono::milliseconds limit);
