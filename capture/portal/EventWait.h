#pragma once

#include <chrono>
#include <functional>

// Handles the program's events until done() holds or limit has passed, so that no window freezes
// while an answer from another process is awaited. Says whether done() came to hold.
bool WaitWithEvents(const std::function<bool()>& done, std::chrono::milliseconds limit);
