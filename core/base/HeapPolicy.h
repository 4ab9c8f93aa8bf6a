#pragma once

// Every capture allocates and frees a block of several MiB, the JPEG writer's rows: the heap is
// told to keep such blocks from the first capture on, so that the resident set does not grow by a
// block at the second one. Called first thing in main.
void KeepLargeBlocksInTheHeap();
