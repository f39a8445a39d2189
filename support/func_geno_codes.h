// Genotype codes and call confidences: the one definition of the bytes that
// every genotype row and confidence row holds, from the genotype readers
// through the work files, the imputation steps and the parentage test to the
// result files. A row byte is a code 0..9; a confidence byte is 0..255.
#ifndef TOLVANE_SUPPORT_FUNC_GENO_CODES_H
#define TOLVANE_SUPPORT_FUNC_GENO_CODES_H

namespace geno {

// Full calls (codes below kMissing).
constexpr unsigned char kHom1 = 0;      // homozygous for allele 1
constexpr unsigned char kHet = 1;       // heterozygous, phase unknown
constexpr unsigned char kHom2 = 2;      // homozygous for allele 2
constexpr unsigned char kPhased12 = 3;  // heterozygous, paternal 1, maternal 2
constexpr unsigned char kPhased21 = 4;  // heterozygous, paternal 2, maternal 1
// No full call: missing, or one parent's allele known (phased input only).
constexpr unsigned char kMissing = 5;
constexpr unsigned char kPat1 = 6;  // paternal allele 1, maternal unknown
constexpr unsigned char kPat2 = 7;  // paternal allele 2, maternal unknown
constexpr unsigned char kMat1 = 8;  // maternal allele 1, paternal unknown
constexpr unsigned char kMat2 = 9;  // maternal allele 2, paternal unknown
constexpr int kCodeCt = 10;         // codes are 0..kCodeCt-1

constexpr bool IsCall(int code) { return code < kMissing; }

// The genotype of a code with its phase dropped: a phased heterozygote is
// the heterozygote; every other code stays.
constexpr unsigned char DropPhase(unsigned char code) {
  return code == kPhased12 || code == kPhased21 ? kHet : code;
}

}  // namespace geno

// Confidences of the calls (the GP rows): how sure a call is, 255 for a call
// as read. Population imputation's fills lie in 1..kFamilyFilled and only
// replace a call of lower confidence.
namespace conf {

constexpr unsigned char kObserved = 255;      // a call as read
constexpr unsigned char kFamilyFilled = 254;  // a call the family steps filled
constexpr unsigned char kNone = 0;            // no call, or one drawn at random

}  // namespace conf

#endif  // TOLVANE_SUPPORT_FUNC_GENO_CODES_H
