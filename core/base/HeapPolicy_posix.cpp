#include "core/base/HeapPolicy.h"

#include <malloc.h>

// glibc gives the first large block a mapping of its own and, once it is freed, raises its mapping
// threshold above it, so that later ones come from the heap: the resident set grows by a block at
// the second capture. Fixed thresholds keep blocks up to the largest a screen's rows need in the
// heap from the first capture on, and the heap's free top is not returned at every free, which
// spares the next capture faulting the same pages in again.
void KeepLargeBlocksInTheHeap() {
  constexpr int kMiB = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);  // glibc's largest on 64 bits
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
}
