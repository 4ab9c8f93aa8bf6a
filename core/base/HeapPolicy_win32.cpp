#include "core/base/HeapPolicy.h"

// The system's heap keeps freed large blocks committed for the next one of their size, its
// low-fragmentation front end on by default: there is nothing to tell it.
void KeepLargeBlocksInTheHeap() {}
