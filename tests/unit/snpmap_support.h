// Shared set-up of the SNP map tests: a temporary output folder, a run options
// object filled by hand, a genotype store wired to it, and the report stream
// captured in a temporary file.
#ifndef TOLVANE_TESTS_UNIT_SNPMAP_SUPPORT_H
#define TOLVANE_TESTS_UNIT_SNPMAP_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace snpmap_test {

class SnpMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mo_.OutputFolder = dir_.path() + "/";
    mo_.SNPInfoFile = dir_ / "snp_info.txt";
    geno_ = std::make_unique<CGenotype>();
    rptfp = tmpfile();
    ASSERT_NE(rptfp, nullptr);
  }
  void TearDown() override {
    if (rptfp != nullptr) fclose(rptfp);
    rptfp = nullptr;
  }

  // Writes the SNP info file and reads it into the store.
  void ReadMap(const std::string& text) {
    tolvane_test::WriteFile(mo_.SNPInfoFile, text);
    geno_->Initialize(&mo_);
    geno_->ReadSNPInfo();
  }

  // Marks chips 1..n as holding genotyped animals (what the pre-scan finds).
  void SetChipGtyp(std::initializer_list<int> chips) {
    for (int c : chips) geno_->SNPList.ChipGtyp[c] = 1;
  }

  // Everything written to the report since the last call.
  std::string TakeReport() {
    fflush(rptfp);
    const long end = ftell(rptfp);
    std::string text(static_cast<size_t>(end - consumed_), '\0');
    fseek(rptfp, consumed_, SEEK_SET);
    const size_t got = fread(&text[0], 1, text.size(), rptfp);
    text.resize(got);
    fseek(rptfp, 0, SEEK_END);
    consumed_ = end;
    return text;
  }

  std::string ListPath() const { return mo_.OutputFolder + "excluded_snp_list.txt"; }

  // Names of the SNPs in use, in map order, joined by blanks.
  std::string MapNames() const {
    std::string names;
    for (int i = 0; i < geno_->NoSNP; ++i) {
      if (i > 0) names += " ";
      names += geno_->SNPMap[static_cast<size_t>(i)]->Name;
    }
    return names;
  }

  tolvane_test::TempDir dir_;
  CMO mo_;
  std::unique_ptr<CGenotype> geno_;
  long consumed_ = 0;
};

using tolvane_test::AbortOutput;

}  // namespace snpmap_test

#endif  // TOLVANE_TESTS_UNIT_SNPMAP_SUPPORT_H
