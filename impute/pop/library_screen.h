// Screen of the library merge pass: which later groups one group may take.
// Per group the words of allele 1 and of allele 2 at the first 128
// positions, kept as four columns, with a present bit and an incomplete bit
// per group, so that 64 later groups are screened against one group in one
// branch-free block instead of one branch per pair. The screen only passes a
// superset of the pairs the pass compares: the caller keeps its own tests.
#ifndef TOLVANE_IMPUTE_POP_LIBRARY_SCREEN_H
#define TOLVANE_IMPUTE_POP_LIBRARY_SCREEN_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The four lead words of one group: allele 1 at positions 0-63 and 64-127,
// then allele 2 at the same positions (bit p % 64 of word p / 64).
struct SLeadWords {
  std::uint64_t One0 = 0, One1 = 0, Two0 = 0, Two1 = 0;
};

class CMergeScreen {
 public:
  static constexpr int kBlock = 64;
  // Open groups of a block up to which they are screened one by one.
  static constexpr int kFewOpen = 12;

  // Groups 0..n-1 of the pass in list order: lead[g] their lead words and
  // incomplete[g] true when the group has an unknown allele. Every group
  // starts present. n == 0 is fine.
  CMergeScreen(const std::vector<SLeadWords>& lead, const std::vector<char>& incomplete);

  size_t Size() const { return NoGroup; }

  // Bit i set for group from + i (i < 64, from + i < Size()) when it is still
  // present, is incomplete or complete_too is set, and shares no bit of
  // q.One0/One1 with its allele-2 words nor of q.Two0/Two1 with its allele-1
  // words (pass zero words for a test in one direction only).
  std::uint64_t Block(size_t from, const SLeadWords& q, bool complete_too) const;

  // Group g leaves the pass.
  void Drop(size_t g) { Present[g / kBlock] &= ~(std::uint64_t{1} << (g % kBlock)); }

 private:
  size_t NoGroup;
  std::vector<std::uint64_t> One0, One1, Two0, Two1;  // one entry per group
  std::vector<std::uint64_t> Present;                 // bit g % 64 of word g / 64
  std::vector<std::uint64_t> Incomplete;              // same layout
};

#endif  // TOLVANE_IMPUTE_POP_LIBRARY_SCREEN_H
