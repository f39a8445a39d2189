// Block screen of the library merge pass (see the header).
#include "impute/pop/library_screen.h"

#include <algorithm>

CMergeScreen::CMergeScreen(const std::vector<SLeadWords>& lead, const std::vector<char>& incomplete)
    : NoGroup(lead.size()),
      One0(NoGroup),
      One1(NoGroup),
      Two0(NoGroup),
      Two1(NoGroup),
      Present((NoGroup + kBlock - 1) / kBlock, 0),
      Incomplete(Present.size(), 0),
      NoSetWords(Present.size()),
      With(kSetStep * NoSetWords, 0) {
  std::vector<int> with_one(kLeadPositions, 0);
  std::vector<int> with_two(kLeadPositions, 0);
  for (size_t g = 0; g < NoGroup; ++g) {
    One0[g] = lead[g].One0;
    One1[g] = lead[g].One1;
    Two0[g] = lead[g].Two0;
    Two1[g] = lead[g].Two1;
    const std::uint64_t bit = std::uint64_t{1} << (g % kBlock);
    Present[g / kBlock] |= bit;
    if (incomplete[g] != 0) Incomplete[g / kBlock] |= bit;
    const std::uint64_t one[2] = {lead[g].One0, lead[g].One1};
    const std::uint64_t two[2] = {lead[g].Two0, lead[g].Two1};
    for (int h = 0; h < 2; ++h) {
      for (std::uint64_t w = one[h]; w != 0; w &= w - 1) {
        const size_t p = static_cast<size_t>(h * kBlock + __builtin_ctzll(w));
        With[g / kBlock * kSetStep + 2 * p] |= bit;
        ++with_one[p];
      }
      for (std::uint64_t w = two[h]; w != 0; w &= w - 1) {
        const size_t p = static_cast<size_t>(h * kBlock + __builtin_ctzll(w));
        With[g / kBlock * kSetStep + 2 * p + 1] |= bit;
        ++with_two[p];
      }
    }
  }
  Order.resize(kLeadPositions);
  for (int p = 0; p < kLeadPositions; ++p) Order[static_cast<size_t>(p)] = p;
  auto rarer = [&](int p) {
    return std::min(with_one[static_cast<size_t>(p)], with_two[static_cast<size_t>(p)]);
  };
  std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) { return rarer(a) > rarer(b); });
}

std::uint64_t CMergeScreen::Block(size_t from, const SLeadWords& q, bool complete_too) const {
  if (from >= NoGroup) return 0;
  const size_t n = std::min(NoGroup - from, static_cast<size_t>(kBlock));
  const size_t w = from / kBlock;
  const int shift = static_cast<int>(from % kBlock);
  // Bits of groups from .. from + n - 1 of a set whose word v is at
  // bits[v * step].
  auto window = [&](const std::uint64_t* bits, size_t step) {
    std::uint64_t v = bits[w * step] >> shift;
    if (shift > 0 && w + 1 < NoSetWords) v |= bits[(w + 1) * step] << (kBlock - shift);
    return v;
  };
  std::uint64_t open = window(Present.data(), 1);
  if (!complete_too) open &= window(Incomplete.data(), 1);
  if (n < static_cast<size_t>(kBlock)) open &= (std::uint64_t{1} << n) - 1;
  // Groups with the other allele at a lead position of q clash with it.
  const bool same_query = Prepared && q.One0 == LastQuery.One0 && q.One1 == LastQuery.One1 &&
                          q.Two0 == LastQuery.Two0 && q.Two1 == LastQuery.Two1;
  if (!same_query) {
    QuerySets.clear();
    const std::uint64_t q_one[2] = {q.One0, q.One1};
    const std::uint64_t q_two[2] = {q.Two0, q.Two1};
    for (int p : Order) {
      const int h = p / kBlock;
      const int b = p % kBlock;
      if (((q_one[h] >> b) & 1u) != 0) QuerySets.push_back(2 * p + 1);
      if (((q_two[h] >> b) & 1u) != 0) QuerySets.push_back(2 * p);
    }
    LastQuery = q;
    Prepared = true;
  }
  auto few_left = [](std::uint64_t v) {
    for (int k = 0; k < kFewOpen && v != 0; ++k) v &= v - 1;
    return v == 0;
  };
  const std::uint64_t* sets = With.data();
  const size_t no_sets = QuerySets.size();
  for (size_t k = 0; k < no_sets && !few_left(open);) {
    // A few sets between the counts of what is left.
    const size_t end = std::min(no_sets, k + kSetsPerCount);
    for (; k < end; ++k) open &= ~window(sets + QuerySets[k], kSetStep);
  }
  // The groups left, on their words.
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
