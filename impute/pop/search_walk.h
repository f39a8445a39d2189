// The walk of the haplotype search: one library row against the query at
// every place, eight places a word. A row whose clashes pass the allowance
// is left as soon as they do, so the walk costs little on the rows it
// rejects; on the rows it keeps it gives the counts the search scores by.
#ifndef TOLVANE_IMPUTE_POP_SEARCH_WALK_H
#define TOLVANE_IMPUTE_POP_SEARCH_WALK_H

#include <cstdint>

#include "support/func_segm.h"

// What a walk counted: places where query and row hold different known
// alleles, and places where the query's allele is known and the row's not.
struct SWalkCount {
  int Clashes = 0;
  int Unknown = 0;
};

// Counts over places p < n of query[p] against row[p], both alleles 0
// (unknown), 1 or 2. Stops once Clashes passes allowed: Clashes is then
// above allowed and Unknown covers only the places walked. n == 0 is fine.
SWalkCount WalkRow(const char* query, const char* row, int n, int allowed);

// The same counts of a packed query against a library row: the query's
// planes one and two over row.Len places (0 past them), words of them each.
// A clash is a place where one plane of the query and the other of the row
// are set; an unknown a place known in the query and in neither plane of
// the row. Stops once Clashes passes allowed, as WalkRow does, but with
// Unknown then 0: the unknowns are counted only on a row that passes.
SWalkCount WalkBits(const std::uint64_t* one, const std::uint64_t* two, int words,
                    const SHapRowBits& row, int allowed);

// The walk by places: the query's n known alleles allele[q] at places
// pos[q] of the row, with the same counts and stop.
SWalkCount WalkPlaces(const int* pos, const char* allele, int n, const SHapRowBits& row,
                      int allowed);

// Places p < n where query[p] (0, 1 or 2) is known. n == 0 is fine.
int CountKnownAlleles(const char* query, int n);

#endif  // TOLVANE_IMPUTE_POP_SEARCH_WALK_H
