// Block screen of the library merge pass (see the header).
#include "impute/pop/library_screen.h"

#include <algorithm>

#include "impute/pop/allele_bits.h"
#include "impute/pop/search_screen.h"

CMergeScreen::CMergeScreen(const std::vector<SLeadWords>& lead, const std::vector<char>& incomplete)
    : NoGroup(lead.size()),
      One0(NoGroup),
      One1(NoGroup),
      Two0(NoGroup),
      Two1(NoGroup),
      Present((NoGroup + kBlock - 1) / kBlock, 0),
      Incomplete(Present.size(), 0),
      NoSetWords(Present.size()),
      With(kSetStep * NoSetWords, 0),
      QuerySets(kSets + kSetsPerCount, 0) {
  for (size_t g = 0; g < NoGroup; ++g) {
    One0[g] = lead[g].One0;
    One1[g] = lead[g].One1;
    Two0[g] = lead[g].Two0;
    Two1[g] = lead[g].Two1;
    const std::uint64_t bit = std::uint64_t{1} << (g % kBlock);
    Present[g / kBlock] |= bit;
    if (incomplete[g] != 0) Incomplete[g / kBlock] |= bit;
  }
  // The sets are the columns of the lead words, a block of 64 groups at a
  // time.
  const int n = static_cast<int>(NoGroup);
  const std::vector<std::uint64_t> with_one = MaskColumns(One0.data(), One1.data(), n);
  const std::vector<std::uint64_t> with_two = MaskColumns(Two0.data(), Two1.data(), n);
  std::vector<int> no_one(kLeadPositions, 0);
  std::vector<int> no_two(kLeadPositions, 0);
  for (size_t i = 0; i < with_one.size(); ++i) {
    no_one[i % kLeadPositions] += BitCount(with_one[i]);
    no_two[i % kLeadPositions] += BitCount(with_two[i]);
  }
  // Sets by size, largest first; set 2 * p + a holds allele a at p.
  Order.resize(kSets);
  for (int st = 0; st < kSets; ++st) Order[static_cast<size_t>(st)] = st;
  auto size_of = [&](int st) {
    const size_t p = static_cast<size_t>(st / 2);
    return st % 2 == 0 ? no_one[p] : no_two[p];
  };
  std::stable_sort(Order.begin(), Order.end(),
                   [&](int a, int b) { return size_of(a) > size_of(b); });
  RankOf.resize(kSets);
  for (size_t r = 0; r < static_cast<size_t>(kSets); ++r)
    RankOf[static_cast<size_t>(Order[r])] = static_cast<int>(r);
  for (size_t b = 0; b < NoSetWords; ++b) {
    std::uint64_t* sets = With.data() + b * kSetStep;
    for (size_t r = 0; r < static_cast<size_t>(kSets); ++r) {
      const int st = Order[r];
      const size_t c = b * kLeadPositions + static_cast<size_t>(st / 2);
      sets[r] = st % 2 == 0 ? with_one[c] : with_two[c];
    }
  }
}

void CMergeScreen::Prepare(const SLeadWords& q) const {
  // The ranks of the sets that rule out groups, as bits, read in order.
  const std::uint64_t q_one[2] = {q.One0, q.One1};
  const std::uint64_t q_two[2] = {q.Two0, q.Two1};
  std::uint64_t ranks[kSets / kBlock] = {};
  auto mark = [&](std::uint64_t alleles, int h, int other) {
    for (; alleles != 0; alleles &= alleles - 1) {
      const int p = h * kBlock + __builtin_ctzll(alleles);
      const int r = RankOf[static_cast<size_t>(2 * p + other)];
      ranks[r / kBlock] |= std::uint64_t{1} << (r % kBlock);
    }
  };
  for (int h = 0; h < 2; ++h) {
    mark(q_one[h], h, 1);
    mark(q_two[h], h, 0);
  }
  int* sets = QuerySets.data();
  size_t n = 0;
  for (int v = 0; v < kSets / kBlock; ++v)
    for (std::uint64_t b = ranks[v]; b != 0; b &= b - 1)
      sets[n++] = v * kBlock + __builtin_ctzll(b);
  while (n % kSetsPerCount != 0) sets[n++] = kSets;
  NoQuerySets = n;
  LastQuery = q;
  Prepared = true;
}

std::uint64_t CMergeScreen::AlignedBlock(size_t w, std::uint64_t open, const SLeadWords& q) const {
  auto few_left = [](std::uint64_t v) {
    for (int k = 0; k < kFewOpen && v != 0; ++k) v &= v - 1;
    return v == 0;
  };
  // The sets of the query are picked only for a block that needs them: many
  // have no more open groups than are tested one by one.
  if (!few_left(open)) {
    // The sets of a query that q only adds alleles to rule out groups that
    // clash with q as well, and the words decide.
    const bool extends = Prepared && (LastQuery.One0 & ~q.One0) == 0 &&
                         (LastQuery.One1 & ~q.One1) == 0 && (LastQuery.Two0 & ~q.Two0) == 0 &&
                         (LastQuery.Two1 & ~q.Two1) == 0;
    if (!extends) Prepare(q);
  }
  const std::uint64_t* sets = With.data() + w * kSetStep;
  const int* query = QuerySets.data();
  // Four sets between the counts of what is left.
  static_assert(kSetsPerCount == 4, "the join below takes four sets");
  for (size_t k = 0; k < NoQuerySets && !few_left(open); k += kSetsPerCount) {
    open &= ~(sets[query[k]] | sets[query[k + 1]] | sets[query[k + 2]] | sets[query[k + 3]]);
  }
  // The groups left, on their words.
  const size_t from = w * kBlock;
  const std::uint64_t* one0 = One0.data() + from;
  const std::uint64_t* one1 = One1.data() + from;
  const std::uint64_t* two0 = Two0.data() + from;
  const std::uint64_t* two1 = Two1.data() + from;
  std::uint64_t pass = 0;
  for (std::uint64_t left = open; left != 0; left &= left - 1) {
    const int i = __builtin_ctzll(left);
    const std::uint64_t clash =
        (q.One0 & two0[i]) | (q.One1 & two1[i]) | (q.Two0 & one0[i]) | (q.Two1 & one1[i]);
    pass |= static_cast<std::uint64_t>(clash == 0) << i;
  }
  return pass;
}

std::uint64_t CMergeScreen::ToBlockEnd(size_t from, const SLeadWords& q, bool complete_too) const {
  if (from >= NoGroup) return 0;
  const size_t w = from / kBlock;
  const int shift = static_cast<int>(from % kBlock);
  // Groups past the last are never present.
  return AlignedBlock(w, OpenIn(w, complete_too) & (~std::uint64_t{0} << shift), q) >> shift;
}
