#include "support/func_heap.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

void MapLargeBlocksApart() {
#if defined(__GLIBC__)
  // A fixed threshold also stops the C library moving it later.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
#endif
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_SANITIZED_HEAP 1
#endif

#if !defined(TOLVANE_SANITIZED_HEAP)
namespace {

// Asks the system to back the whole huge pages inside [p, p + bytes) with
// huge pages when they are first touched. Only a hint: a no-op where the
// system has no such setting. Called before the block is first written.
void AskHugePages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (begin + bytes) & ~(kHugePage - 1);
  // A refusal only leaves the pages as they were.
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace

// Blocks come from malloc, as with the library's own operator new, so its
// operator delete frees them; new[] and the nothrow forms call this one.
void* operator new(std::size_t bytes) {
  for (;;) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) {
      if (bytes >= kOwnMappingBytes) AskHugePages(p, bytes);
      return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
#endif
