#include "core/base/UsableCores.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

int UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<unsigned long long>(process));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
