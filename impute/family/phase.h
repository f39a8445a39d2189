// The phase score of pedigree phasing and its tables, shared by the set-up,
// the refinement and the final assignment (func_impute_phase_*.cpp).
//
// Byte layout while phasing runs (from InitHaplo_Ped to the end of
// AssignHap, and nowhere else): bits 0-2 the genotype code (0..5), bits 3-7
// a score 0..30, score / 30 being the probability that the paternal
// haplotype carries allele 1. 1/1 is code 0 with score 30, 2/2 code 2 with
// score 0, a missing call code 5 with score 15. The largest byte is 247.
#ifndef TOLVANE_IMPUTE_FAMILY_PHASE_H
#define TOLVANE_IMPUTE_FAMILY_PHASE_H

#include <cmath>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "support/func_geno_codes.h"

namespace phase {

constexpr int kScoreShift = 3;
constexpr unsigned char kCodeMask = 7;
constexpr int kScoreMax = 30;
constexpr int kScoreUndecided = 15;
constexpr int kByteCt = (kScoreMax << kScoreShift) + kCodeMask + 1;  // 248
constexpr unsigned char kCertainBelow = 8;                           // score 0
constexpr unsigned char kCertainAbove = 232;                         // score 29 or 30
constexpr int kDecidedLow = 6;                                       // decided: score <= 6 or >= 23
constexpr int kDecidedHigh = 23;
constexpr int kRecTableCt = 1000;  // rec(d) by table for d below 10.0
constexpr double kRecTableLimit = 10.0;
constexpr double kHaldaneRate = 0.02;  // per map unit, read as centimorgans
// Largest exponent of the flank weight's form: beyond it the weight is 0 or
// 1 to double precision, and exp never overflows.
constexpr double kWeightExpLimit = 700.0;

using geno::kHet;
using geno::kHom1;
using geno::kHom2;
using geno::kMissing;
using geno::kPhased12;
using geno::kPhased21;

// Entries of an animal's progeny list (genotyped-list progeny, added ones
// included).
inline int PrgListCount(const SRecord& rec) {
  return rec.PrgInfo == nullptr ? 0 : rec.PrgInfo->PrgList.Count;
}

inline int Code(unsigned char b) { return b & kCodeMask; }
inline int Score(unsigned char b) { return b >> kScoreShift; }
inline unsigned char Pack(int code, int score) {
  return static_cast<unsigned char>((score << kScoreShift) | code);
}
// Homozygous, or heterozygous with score 0, 29 or 30.
inline bool IsCertain(unsigned char b) { return b < kCertainBelow || b > kCertainAbove; }
inline bool IsDecided(int score) { return score <= kDecidedLow || score >= kDecidedHigh; }
inline bool IsDecidedHet(unsigned char b) { return Code(b) == kHet && IsDecided(Score(b)); }

// The tables of one refinement: byte -> probability, and the recombination
// fraction by map distance with its log-odds (for the flank weight).
struct SPhaseTables {
  double Prob[kByteCt];
  double Rec[kRecTableCt];
  double RecLogOdds[kRecTableCt];  // ln(r / (1 - r)) of Rec

  SPhaseTables() {
    for (int b = 0; b < kByteCt; ++b) Prob[b] = (b >> kScoreShift) / static_cast<double>(kScoreMax);
    for (int i = 1; i < kRecTableCt; ++i) Rec[i] = (1.0 - std::exp(-0.0002 * i)) / 2.0;
    Rec[0] = Rec[1];
    for (int i = 0; i < kRecTableCt; ++i) RecLogOdds[i] = std::log(Rec[i] / (1.0 - Rec[i]));
  }

  // Haldane's function by the exponential; d >= 0.
  static double RecExp(double d) { return (1.0 - std::exp(-kHaldaneRate * d)) / 2.0; }
  // Table place of a distance below kRecTableLimit; d >= 0.
  static int RecIdx(double d) { return static_cast<int>(std::floor(100.0 * d)); }
  // rec(d): the table below 10.0 map units, the exponential from there on.
  double RecOf(double d) const { return d < kRecTableLimit ? Rec[RecIdx(d)] : RecExp(d); }
  double LogOddsOf(double d) const {
    if (d < kRecTableLimit) return RecLogOdds[RecIdx(d)];
    const double r = RecExp(d);
    return std::log(r / (1.0 - r));
  }
};

// The weight (1-r)^a / ((1-r)^a + r^a) of a flank with evidence sum a, given
// ln(r / (1-r)), in a form that stays finite: 1 / (1 + exp(a ln(r/(1-r)))),
// the exponent clamped. Gives 0 or 1 where the powers would both underflow
// or overflow (a sire with thousands of progeny).
inline double FlankWeight(double a, double log_odds) {
  double x = a * log_odds;
  if (x > kWeightExpLimit) x = kWeightExpLimit;
  if (x < -kWeightExpLimit) x = -kWeightExpLimit;
  return 1.0 / (1.0 + std::exp(x));
}

// What ScoreRow saw of a row: its heterozygotes, those its parents scored,
// and the first heterozygote (-1 when none).
struct SScoreCounts {
  int Het = 0;
  int Scored = 0;
  int FirstHet = -1;
};

// The starting bytes of a row of n plain codes (0..5): homozygotes certain,
// missing calls undecided, heterozygotes scored from the parents' codes (a
// homozygous sire first, then the dam; undecided when neither tells; a
// null parent tells nothing).
SScoreCounts ScoreRow(unsigned char* row, const unsigned char* sire, const unsigned char* dam,
                      int n);

// The final assignment's first step on a row of n scored bytes:
// heterozygotes with a score up to 12 become code 4, from 19 on code 3;
// scores stay.
void PhaseByScore(unsigned char* row, int n);

// Switches of origin along an animal's row against a parent's phased row
// (both n bytes, codes in the low bits): at each SNP where the parent is
// phased (3, 4) and the animal's allele on side (0 paternal, 1 maternal) is
// known, the origin is the parent's haplotype carrying that allele; pairs
// counts consecutive such SNPs, switches those of different origins.
void CountSwitches(const unsigned char* par, const unsigned char* row, int n, int side,
                   int& switches, int& pairs);

// Probability that a progeny byte b received its parent's allele 1: the
// paternal allele for a sire (dam false), the maternal one for a dam.
double TransmittedProb(const SPhaseTables& t, unsigned char b, bool dam);

// The linkage terms of pass one for one parent sex: each byte's class (its
// transmitted probability; kNoClass for a missing code) and, by the classes
// x and y of a progeny at a SNP and at a flank, 2 (x + y - 2xy) - 1; 0 when
// either is missing.
struct SLinkTable {
  static constexpr int kNoClass = 62;  // at most 62 distinct probabilities
  unsigned char Class[256];
  double Term[kNoClass + 1][kNoClass + 1];
  SLinkTable(const SPhaseTables& t, bool dam);
};

// Pass one of the refinement over one parent's row: every uncertain
// heterozygote (byte 8..232) with flanks takes the score of its strongest
// flank. prg: the prg_ct rows of the progeny that give evidence; link: the
// terms of the parent's sex. Writes only row.
void RefineFromProgeny(const SPhaseTables& t, const SLinkTable& link, const double* map, int n,
                       const unsigned char* const* prg, int prg_ct, unsigned char* row);

// Pass two of the refinement over one animal's row with its parents' rows
// (null for a parent not in the list): each uncertain heterozygote (byte
// 8..232) takes the estimate, from the parent's phase around informative
// anchors, that lies farther from 0.5 (the dam's on a tie). Rows hold scored
// bytes; map holds n positions in increasing order. Writes only row.
void RefineFromParents(const SPhaseTables& t, const double* map, int n, const unsigned char* sire,
                       const unsigned char* dam, unsigned char* row);

}  // namespace phase

#endif  // TOLVANE_IMPUTE_FAMILY_PHASE_H
