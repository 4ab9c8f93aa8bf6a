#pragma once

// How many processors this process may run on: those of its affinity mask (a process started
// under taskset, or in a container limited to two, gets two), at least 1.
int UsableCores();
