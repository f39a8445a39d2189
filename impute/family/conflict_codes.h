// Mendelian conflict codes of a call against the parents' calls, shared by
// the family checks and the population fill: the table by candidate, sire
// and dam code, the male rule on the sex chromosome, and the parents' rows
// of one animal taken once so that a loop over SNPs checks each call
// without looking the animal up again.
#ifndef TOLVANE_IMPUTE_FAMILY_CONFLICT_CODES_H
#define TOLVANE_IMPUTE_FAMILY_CONFLICT_CODES_H

#include <array>
#include <cstddef>

#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"

namespace family {

// Conflict code of candidate c against sire s and dam d (codes 0..9; 3 and 4
// read as 1, 5 and above as unknown).
constexpr int ConflictOf(int c, int s, int d) {
  auto plain = [](int x) { return geno::DropPhase(static_cast<unsigned char>(x)); };
  c = plain(c);
  s = plain(s);
  d = plain(d);
  if (c >= geno::kMissing) return 0;
  if (c == 1) return s < geno::kMissing && s == d && s != 1 ? 5 : 0;
  const int other = 2 - c;  // the homozygote that conflicts with c
  return (s == other ? 1 : 0) + (d == other ? 2 : 0);
}

// Conflict codes by candidate, sire and dam code.
struct SConflictTable {
  std::array<unsigned char, 1000> Code{};
  constexpr SConflictTable() {
    for (int c = 0; c < 10; ++c)
      for (int s = 0; s < 10; ++s)
        for (int d = 0; d < 10; ++d)
          Code[static_cast<size_t>(c * 100 + s * 10 + d)] =
              static_cast<unsigned char>(ConflictOf(c, s, d));
  }
  int operator()(int c, int s, int d) const {
    return Code[static_cast<size_t>(c * 100 + s * 10 + d)];
  }
};
inline constexpr SConflictTable kConflict;

// The male rule on the sex chromosome: c against the dam's code d.
inline int ConflictX(int c, int d, bool use_dam) {
  if (c >= geno::kMissing) return 0;
  if (IsHet(c)) return 4;
  if (!use_dam || d >= geno::kMissing) return 0;
  return (c == 0 && d == 2) || (c == 2 && d == 0) ? 2 : 0;
}

// The parents' current rows of one animal (row 0, all unknown, for a parent
// without one) and whether the male rule holds for it.
struct SParentRows {
  const unsigned char* Sire = nullptr;
  const unsigned char* Dam = nullptr;
  bool MaleX = false;

  SParentRows(const CImpute& imp, int animal) {
    const SLGI& e = imp.LGI[animal];
    Sire = imp.Gtyp[e.SireLGI];
    Dam = imp.Gtyp[e.DamLGI];
    MaleX = imp.IsXMale(e.Rec->Sex);
  }

  // Conflict code (0-5) of code as the animal's call at snp; check 0 both
  // parents, 1 dam only, 2 sire only, 3 neither.
  int Conflict(int code, int snp, int check) const {
    if (code >= geno::kMissing) return 0;
    if (MaleX) {
      if (check == 3) return IsHet(code) ? 4 : 0;
      return ConflictX(code, Dam[snp], check != 2);
    }
    if (check == 3) return 0;
    const int s = check == 1 ? geno::kMissing : Sire[snp];
    const int d = check == 2 ? geno::kMissing : Dam[snp];
    return kConflict(code, s, d);
  }
};

}  // namespace family

#endif  // TOLVANE_IMPUTE_FAMILY_CONFLICT_CODES_H
