// The memory of the queue's commands. A worker makes a chunk's batches and its games'
// bytes again for each chunk, and a coordinator makes a result's buffers for each result:
// what is freed stays with the process for the next, instead of going back to the system
// and each of its pages being faulted in and cleared again.
#pragma once

#include <malloc.h>

namespace mill::arena::queue {

inline void keepFreedMemory() {
  // Blocks below this come from the heap, and the heap keeps up to the other of free space
  // at its top.
  constexpr int Mapped = 64 << 20;
  constexpr int Kept = 512 << 20;
  mallopt(M_MMAP_THRESHOLD, Mapped);
  mallopt(M_TRIM_THRESHOLD, Kept);
}

}  // namespace mill::arena::queue
