// How the program's heap hands memory back to the system.
#ifndef TOLVANE_SUPPORT_FUNC_HEAP_H
#define TOLVANE_SUPPORT_FUNC_HEAP_H

#include <cstddef>

// Blocks of 8 MB and more: the population stage's per-window and
// per-library buffers are of that size.
constexpr std::size_t kOwnMappingBytes = std::size_t{8} << 20;

// Gives every block of at least kOwnMappingBytes a mapping of its own, so it
// goes back to the system when freed. Left to itself the C library raises
// that limit to the largest block freed so far (up to 32 MB), after which
// such blocks come from the heap, where a freed one stays resident while
// later ones land beyond it: a chromosome job's peak grew by tens of MB that
// way. A no-op where the C library offers no such setting. Call it once,
// before the first large block.
void MapLargeBlocksApart();

// The program's operator new (func_heap.cpp) asks huge pages for every block
// of at least kOwnMappingBytes. A chromosome job reads its genotype rows a
// column at a time and its libraries' rows in screens over many rows: with
// small pages nearly every row read costs a page walk, about a sixth of a
// job's time. Sanitizer builds keep their own operator new.

#endif  // TOLVANE_SUPPORT_FUNC_HEAP_H
