// Fixed-size records that a chromosome step hands to the merge through its
// result file "%stig%02d.bin": call counts (SSNPStat), per-animal imputation
// records (SEHIStat), the Mendelian error totals (SMErrTotal) and the changes
// made to the calls as read (SGAltered). They are written and read as raw
// bytes (native little-endian, no padding), so their layout is pinned here.
//
// Layout of the result file, blocks in this order (N list animals, S SNPs of
// the chromosome, G genotyped animals; a tag is 20 bytes, text then NULs):
//   1 "ANIMSTAT"   N SSNPStat, genotype-list order, calls as read
//   2 "SNPSTAT"    S SSNPStat, SNP order, calls as read
//   3 "SNPERRSTAT" SMErrTotal (before half) + S int32 error counts
//   4 "SNPERRSTAT" SMErrTotal (after half) + S int32 error counts
//   5 "EHISTAT"    N SEHIStat, list order 1..N
//   6 "ANIMSTAT"   as 1, imputed calls
//   7 "SNPSTAT"    as 2, imputed calls
//   8 "format2" (7 bytes, no NUL), then per animal in genotype-list order:
//     int32 code, one 6_3 packed block of S codes
//   9 "GASTAT"     G SGAltered (only with imp_vs_org)
//  10 "finishnormal" (12 bytes, no NUL): the completion marker
#ifndef TOLVANE_IMPUTE_RESULT_STAT_H
#define TOLVANE_IMPUTE_RESULT_STAT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Call counts of one animal or one SNP. Classes: 0, 1, 2 = codes 0, 1, 2;
// codes 3 and 4 count as 1; codes 5..9 as 5. Places 3 and 4 stay 0.
struct SSNPStat {
  float CallCount[6];
  float Allele2Sum;   // allele-2 count over calls of classes 0..2
  float MissAllele;   // missing alleles (2 per class-5 call, 1 for a hemizygous male)
  double GPSum;       // confidences counted in NoGP, divided by 255
  std::int32_t NoGP;  // calls with confidence in [round(GPThresh), 255)
  std::int32_t NoMendelErr;
  std::int32_t NoAllele;  // alleles seen over calls of classes 0..2
  std::int32_t Unused;    // always 0
};
static_assert(sizeof(SSNPStat) == 56, "SSNPStat is 56 bytes in the result file");
static_assert(offsetof(SSNPStat, GPSum) == 32 && offsetof(SSNPStat, NoGP) == 40 &&
                  offsetof(SSNPStat, NoAllele) == 48,
              "SSNPStat layout");

// The imputation record of one animal on one chromosome (rates are shares of
// the chromosome's SNPs); run-wide sums in the merge.
struct SEHIStat {
  double MissOrg;         // missing rate of the calls as read
  double MissNoErr;       // after removal of Mendelian errors
  double MissFam;         // after family imputation
  double MissFinal;       // at the end
  double Partial;         // share of half-known calls (codes 6..9) at the end
  double UncertainPhase;  // share of heterozygous calls of uncertain phase
  double Hetero;          // share of heterozygous calls
  double HapAccuracy;     // approximate haplotyping accuracy
  std::int32_t NoMErrSire;
  std::int32_t NoMErrSireImp;
  std::int32_t NoMErrDam;
  std::int32_t NoMErrDamImp;
  std::int32_t NoMErrEither;
  std::int32_t NoMErrEitherImp;
  std::int32_t SwitchSire;  // -1: not counted
  std::int32_t SwitchDam;   // -1: not counted
};
static_assert(sizeof(SEHIStat) == 96, "SEHIStat is 96 bytes in the result file");
static_assert(offsetof(SEHIStat, NoMErrSire) == 64 && offsetof(SEHIStat, SwitchDam) == 92,
              "SEHIStat layout");

// Mendelian error totals; index 0 the check before imputation, 1 after.
struct SMErrTotal {
  std::int32_t NoSNPErr[2];      // SNPs with at least one error
  std::int64_t NoMErr[2];        // errors (sum of the per-SNP counts)
  std::int64_t NoSetMissing[2];  // calls set missing
};
static_assert(sizeof(SMErrTotal) == 40, "SMErrTotal is 40 bytes in the result file");
static_assert(offsetof(SMErrTotal, NoMErr) == 8 && offsetof(SMErrTotal, NoSetMissing) == 24,
              "SMErrTotal layout");

// How imputation changed the calls as read of one genotyped animal.
struct SGAltered {
  std::int32_t NoAltered;    // NoToMissing + NoToOther
  std::int32_t NoToMissing;  // calls that became missing
  std::int32_t NoToOther;    // calls that became another genotype
};
static_assert(sizeof(SGAltered) == 12, "SGAltered is 12 bytes in the result file");

// ---- tags and markers of the result file

constexpr int kTagSize = 20;
constexpr char kTagAnimStat[] = "ANIMSTAT";
constexpr char kTagSNPStat[] = "SNPSTAT";
constexpr char kTagSNPErrStat[] = "SNPERRSTAT";
constexpr char kTagEHIStat[] = "EHISTAT";
constexpr char kTagGAStat[] = "GASTAT";
constexpr char kImpGtypMagic[] = "format2";       // written without its NUL
constexpr char kFinishMarker[] = "finishnormal";  // written without its NUL
constexpr int kImpGtypMagicSize = 7;
constexpr int kFinishMarkerSize = 12;

// Writes the 20-byte tag (text, then NULs) into f, the file called name; a
// write error stops the run naming the file.
void WriteTag(const char* tag, FILE* f, const char* name);
// Reads 20 bytes and compares them as text up to the first NUL (or all 20
// bytes) with tag. False on a short read or another text.
bool ReadTag(const char* tag, FILE* f);
// True when the file ends with "finishnormal"; false for a file shorter than
// the marker or one that cannot be positioned or read.
bool EndsWithFinishMarker(FILE* f);

#endif  // TOLVANE_IMPUTE_RESULT_STAT_H
