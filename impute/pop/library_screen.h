// Screen of the library merge pass: which later groups one group may take.
// Per group the words of allele 1 and of allele 2 at the first 128
// positions, kept as four columns, with a present bit and an incomplete bit
// per group; and per position the bit set of the groups with allele 1 there
// and of those with allele 2. A block of 64 later groups is screened against
// one group by joining the bit sets of the group's alleles, largest first,
// which rules out most of the block in a few words, and the few groups left
// are tested on their words. The screen only passes a superset of the pairs
// the pass compares: the caller keeps its own tests.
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
  // Groups left open in a block up to which they are tested one by one.
  static constexpr int kFewOpen = 2;
  static constexpr int kLeadPositions = 128;
  static constexpr size_t kSetsPerCount = 4;

  // Groups 0..n-1 of the pass in list order: lead[g] their lead words and
  // incomplete[g] true when the group has an unknown allele. Every group
  // starts present. n == 0 is fine.
  CMergeScreen(const std::vector<SLeadWords>& lead, const std::vector<char>& incomplete);

  size_t Size() const { return NoGroup; }

  // Bit i set for group from + i, up to the end of its aligned block of 64
  // (from + i < 64 (from / 64 + 1), from + i < Size()), when it is still
  // present, is incomplete or complete_too is set, and shares no bit of
  // q.One0/One1 with its allele-2 words nor of q.Two0/Two1 with its allele-1
  // words (pass zero words for a test in one direction only). A pass goes
  // on block by block, so no group is screened twice. The sets of a query
  // are picked once and serve every later query that only adds alleles to
  // it (a group's lead as its row is filled).
  std::uint64_t ToBlockEnd(size_t from, const SLeadWords& q, bool complete_too) const;

  // Group g leaves the pass.
  void Drop(size_t g) { Present[g / kBlock] &= ~(std::uint64_t{1} << (g % kBlock)); }

 private:
  size_t NoGroup;
  std::vector<std::uint64_t> One0, One1, Two0, Two1;  // one entry per group
  std::vector<std::uint64_t> Present;                 // bit g % 64 of word g / 64
  std::vector<std::uint64_t> Incomplete;              // same layout
  size_t NoSetWords;
  // The sets of groups by allele: set 2 * p + a holds the groups with
  // allele a (0 for allele 1, 1 for allele 2) at lead position p. Order
  // lists the sets largest first, as they rule out the most groups, and
  // RankOf gives each set's place in it.
  static constexpr int kSets = 2 * kLeadPositions;
  std::vector<int> Order;
  std::vector<int> RankOf;
  // Set Order[r] of block v (groups 64 v .. 64 v + 63): bit g % 64 of word
  // v * kSetStep + r, so the sets of one block lie together, those a query
  // reads first at the front; word kSets of each block is empty.
  static constexpr int kSetStep = kSets + 8;
  std::vector<std::uint64_t> With;
  // The ranks of the sets that rule out groups for the last query (the
  // other allele's set at each lead position where it has an allele), in
  // ascending order, then the empty set up to a multiple of kSetsPerCount;
  // the first NoQuerySets entries count.
  mutable SLeadWords LastQuery;
  mutable std::vector<int> QuerySets;
  mutable size_t NoQuerySets = 0;
  mutable bool Prepared = false;

  // The sets of the query q, in Order.
  void Prepare(const SLeadWords& q) const;
  // Of the groups in open, those of aligned block w that no set of the
  // query rules out, tested on their words at the end.
  std::uint64_t AlignedBlock(size_t w, std::uint64_t open, const SLeadWords& q) const;
  // The groups of aligned block v that may pass a query.
  std::uint64_t OpenIn(size_t v, bool complete_too) const {
    return complete_too ? Present[v] : Present[v] & Incomplete[v];
  }
};

#endif  // TOLVANE_IMPUTE_POP_LIBRARY_SCREEN_H
