#include "support/func_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MapLargeBlocksApart() {
#if defined(__GLIBC__)
  // A fixed threshold also stops the C library moving it later.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
#endif
}
