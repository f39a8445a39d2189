// Branch-free block screen of the library merge pass (see the header).
#include "impute/pop/library_screen.h"

#include <algorithm>

CMergeScreen::CMergeScreen(const std::vector<SLeadWords>& lead, const std::vector<char>& incomplete)
    : NoGroup(lead.size()),
      One0(NoGroup),
      One1(NoGroup),
      Two0(NoGroup),
      Two1(NoGroup),
      Present((NoGroup + kBlock - 1) / kBlock, 0),
      Incomplete(Present.size(), 0) {
  for (size_t g = 0; g < NoGroup; ++g) {
    One0[g] = lead[g].One0;
    One1[g] = lead[g].One1;
    Two0[g] = lead[g].Two0;
    Two1[g] = lead[g].Two1;
    const std::uint64_t bit = std::uint64_t{1} << (g % kBlock);
    Present[g / kBlock] |= bit;
    if (incomplete[g] != 0) Incomplete[g / kBlock] |= bit;
  }
}

std::uint64_t CMergeScreen::Block(size_t from, const SLeadWords& q, bool complete_too) const {
  if (from >= NoGroup) return 0;
  const size_t n = std::min(NoGroup - from, static_cast<size_t>(kBlock));
  // Present and incomplete bits of groups from .. from + n - 1.
  auto window = [&](const std::vector<std::uint64_t>& bits) {
    const size_t w = from / kBlock;
    const int shift = static_cast<int>(from % kBlock);
    std::uint64_t v = bits[w] >> shift;
    if (shift > 0 && w + 1 < bits.size()) v |= bits[w + 1] << (kBlock - shift);
    return v;
  };
  std::uint64_t open = window(Present);
  if (!complete_too) open &= window(Incomplete);
  if (n < static_cast<size_t>(kBlock)) open &= (std::uint64_t{1} << n) - 1;
  if (open == 0) return 0;
  const std::uint64_t* one0 = One0.data() + from;
  const std::uint64_t* one1 = One1.data() + from;
  const std::uint64_t* two0 = Two0.data() + from;
  const std::uint64_t* two1 = Two1.data() + from;
  auto no_clash = [&](size_t i) {
    return ((q.One0 & two0[i]) | (q.One1 & two1[i]) | (q.Two0 & one0[i]) | (q.Two1 & one1[i])) == 0;
  };
  std::uint64_t pass = 0;
  // Few groups left open: those alone; else the whole block, branch-free.
  if (__builtin_popcountll(open) <= kFewOpen) {
    for (std::uint64_t left = open; left != 0; left &= left - 1) {
      const int i = __builtin_ctzll(left);
      pass |= static_cast<std::uint64_t>(no_clash(static_cast<size_t>(i))) << i;
    }
    return pass;
  }
  for (size_t i = 0; i < n; ++i) pass |= static_cast<std::uint64_t>(no_clash(i)) << i;
  return pass & open;
}
