// Test support of the imputation pipeline: a run of the data steps on small
// text files followed by the imputation set-up, the chromosome steps and the
// merge; helpers to capture the report and to edit result files in place.
#ifndef TOLVANE_TESTS_UNIT_IMPUTE_SUPPORT_H
#define TOLVANE_TESTS_UNIT_IMPUTE_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"
#include "tests/unit/geno_support.h"

namespace impute_test {

// Matches exactly what Abort(message) leaves on standard error.
inline std::string AbortText(const std::string& message) {
  return tolvane_test::AbortRegex(message);
}

// Data steps, genotyped-animal list and progeny records, then the
// imputation engine wired to them. Family and population imputation are off
// unless the test turns them on.
class ImpRun : public geno_test::GenoRun {
 public:
  ImpRun() {
    mo.FamImpOn = false;
    mo.PopImpOn = false;
  }

  CImpute& Imp() { return *mo.Imp; }

  // Everything up to CImpute::Initialize.
  void Prepare() {
    PreScanAndRead();
    int rows = 0;
    for (int k = 1; k <= Ped().NoAnim; ++k) rows += Ped().Rec[k].Chip != -1;
    Ped().Get_LGI_rPed(rows, mo.RemoveParentChip);
    G().GetNoPrg();
    Imp().Initialize(&mo);
  }
  // Every chromosome step, in index order, in this process.
  void RunChromosomes() {
    for (int chr = 1; chr <= G().NoChr; ++chr) Imp().DoChr(chr);
  }
  std::string Out(const std::string& name) const {
    return tolvane_test::ReadFile(mo.OutputFolder + name);
  }
  std::string OutPath(const std::string& name) const { return mo.OutputFolder + name; }
};

// Collects what Info and Warn write to the report while alive.
class ReportCapture {
 public:
  ReportCapture() : saved_(rptfp) {
    file_ = tmpfile();
    rptfp = file_;
  }
  ~ReportCapture() {
    rptfp = saved_;
    if (file_ != nullptr) fclose(file_);
  }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  std::string Text() {
    fflush(file_);
    std::string text;
    rewind(file_);
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, got);
    return text;
  }

 private:
  FILE* saved_;
  FILE* file_ = nullptr;
};

// Where each block of a result file starts, found by walking its layout.
struct ResultLayout {
  std::vector<long> TagAt;  // the eight tagged blocks of a run with imp_vs_org, in order
  long Format2At = 0;
  long GAStatAt = -1;
};

inline void PutTag(std::string& bytes, long at, const char* text) {
  char tag[kTagSize] = {};
  memcpy(tag, text, strnlen(text, kTagSize));
  bytes.replace(static_cast<size_t>(at), kTagSize, tag, kTagSize);
}

}  // namespace impute_test

#endif  // TOLVANE_TESTS_UNIT_IMPUTE_SUPPORT_H
