// The K ancestral haplotypes from which founder haplotypes are copied. Their
// alleles come from local genealogies: along the chromosome, stretches of
// about 250 kb share one random coalescent tree over the K haplotypes, and
// each SNP is a mutation on one branch of its stretch's tree (chosen by
// branch length, among branches that leave both alleles at least twice).
// Neighbouring SNPs thus share allele patterns, as linkage disequilibrium
// between close SNPs requires, and the patterns fade between stretches.
#ifndef TOLVANE_TOOLS_SIM_ANCESTRAL_H
#define TOLVANE_TOOLS_SIM_ANCESTRAL_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/sim_haplotypes.h"
#include "tools/sim_random.h"

namespace sim {

constexpr double kGenealogiesPerMb = 4.0;
constexpr int kMaxAncestral = 64;  // one leaf mask per 64-bit word

struct GenealogyBranch {
  uint64_t leaves = 0;  // bit h set: ancestral haplotype h lies below the branch
  double length = 0;
};

inline int LeafCount(uint64_t leaves) {
  int n = 0;
  for (; leaves != 0; leaves &= leaves - 1) ++n;
  return n;
}

// Branches of a random coalescent tree over k leaves (4 <= k <= 64) that
// carry between 2 and k - 2 leaves, with their lengths; never empty, since
// the first pair to merge forms such a branch.
inline std::vector<GenealogyBranch> DrawGenealogy(int k, SimRng& rng) {
  std::vector<GenealogyBranch> lineages(static_cast<size_t>(k));
  for (int h = 0; h < k; ++h) lineages[static_cast<size_t>(h)].leaves = uint64_t{1} << h;
  std::vector<GenealogyBranch> branches;
  while (lineages.size() > 1) {
    const double n = static_cast<double>(lineages.size());
    const double wait = rng.Exponential(n * (n - 1) / 2);
    for (GenealogyBranch& b : lineages) b.length += wait;
    const size_t i = rng.Below(lineages.size());
    size_t j = rng.Below(lineages.size() - 1);
    if (j >= i) ++j;
    GenealogyBranch merged;
    merged.leaves = lineages[i].leaves | lineages[j].leaves;
    for (size_t gone : {std::max(i, j), std::min(i, j)}) {
      const int leaf_ct = LeafCount(lineages[gone].leaves);
      if (leaf_ct >= 2 && leaf_ct <= k - 2) branches.push_back(lineages[gone]);
      lineages.erase(lineages.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    lineages.push_back(merged);
  }
  return branches;
}

// K rows of WordCount(pos.size()) words: the ancestral haplotypes of one
// chromosome whose SNPs lie at `pos` (ascending). Every SNP has both alleles
// at least twice among the K rows; which allele is coded 1 is random.
inline std::vector<uint64_t> DrawAncestral(const std::vector<int64_t>& pos, int k, SimRng& rng) {
  const size_t snp_ct = pos.size();
  const size_t word_ct = WordCount(snp_ct);
  std::vector<uint64_t> rows(static_cast<size_t>(k) * word_ct, 0);
  size_t begin = 0;
  double stretch_end_bp = rng.Exponential(kGenealogiesPerMb) * 1.0e6;
  std::vector<double> cumulative;
  while (begin < snp_ct) {
    const size_t end = static_cast<size_t>(
        std::lower_bound(pos.begin(), pos.end(), static_cast<int64_t>(stretch_end_bp)) -
        pos.begin());
    stretch_end_bp += rng.Exponential(kGenealogiesPerMb) * 1.0e6;
    if (end <= begin) continue;
    const std::vector<GenealogyBranch> branches = DrawGenealogy(k, rng);
    cumulative.clear();
    double total = 0;
    for (const GenealogyBranch& b : branches) cumulative.push_back(total += b.length);
    for (size_t snp = begin; snp < end; ++snp) {
      const double u = rng.Uniform() * total;
      size_t pick = static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) -
                                        cumulative.begin());
      if (pick >= branches.size()) pick = branches.size() - 1;
      const uint64_t flip = rng.Chance(0.5) ? ~uint64_t{0} : 0;
      const uint64_t alleles = branches[pick].leaves ^ flip;
      for (int h = 0; h < k; ++h) {
        SetBit(rows.data() + static_cast<size_t>(h) * word_ct, snp,
               static_cast<int>((alleles >> h) & 1));
      }
    }
    begin = end;
  }
  return rows;
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_ANCESTRAL_H
