// The parentage test's loading of the chromosome work files: a file whose
// header is not the work-file header stops the run with (104), a record that
// cannot be a genotyped animal's with (105), both naming the file; the same
// records intact load and the test runs to its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/func_genotype_workfile.h"
#include "parentage/func_parentagetest.h"
#include "tests/unit/geno_support.h"

namespace {

using geno_test::GenoRun;

// Z (chip 1, all five SNPs) and B, A (chip 2: b, d, e); Z's sire P has no
// genotypes. Chromosome 2 holds c, d and e: three codes for Z, two for B, A.
constexpr const char* kPedigree = "ID Sire Dam Sex\nZ P 0 F\nB 0 0 F\nA 0 0 M\nP 0 0 M\n";
constexpr const char* kGenotypes = "ID Chip Calls\nZ 1 01210\nB 2 512\nA 2 012\n";

// One record of a work file the test writes: an animal's code and, when it
// is positive, its codes.
struct WorkRec {
  std::int32_t Code;
  std::vector<unsigned char> Codes;
};

// Writes header and records with the program's own record writers, then
// drops the last `cut` bytes.
void WriteWork(const std::string& path, const std::string& header, const std::vector<WorkRec>& recs,
               size_t cut) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(header.data(), 1, header.size(), f);
  for (const WorkRec& r : recs) {
    if (r.Code > 0) {
      WriteWorkRecord(f, path.c_str(), r.Code, r.Codes.data(), static_cast<int>(r.Codes.size()),
                      false);
    } else {
      WriteWorkAddedRecord(f, path.c_str(), r.Code);
    }
  }
  fclose(f);
  const std::string bytes = tolvane_test::ReadFile(path);
  tolvane_test::WriteFile(path, bytes.substr(0, bytes.size() - cut));
}

TEST(ParentageLoadDeathTest, DamagedWorkFilesStopWithTheirNumber) {
  GenoRun run;
  run.SNPInfo(geno_test::kFiveSNPInOrder);
  run.Pedigree(kPedigree);
  run.Genotypes("g.txt", kGenotypes);
  run.PreScanAndRead();
  run.Ped().Get_LGI_rPed(run.G().GIList.Count, run.mo.RemoveParentChip);
  CParentTest& pt = *run.mo.ParentTest;
  pt.NJobParentage = 1;

  const auto code = [&](const char* id) { return run.Ped().BinarySearchID(id); };
  const int z = code("Z"), b = code("B"), a = code("A");
  const WorkRec rec_z = {z, {2, 1, 0}}, rec_b = {b, {1, 2}}, rec_a = {a, {1, 2}};
  const std::vector<WorkRec> good = {rec_z, rec_b, rec_a};
  const std::string work = WorkFileName(run.mo.OutputFolder, 2);
  struct Case {
    const char* name;
    std::string header;
    std::vector<WorkRec> recs;
    size_t cut;
    const char* number;
  };
  const Case cases[] = {
      {"another version", "format2", good, 0, "104"},
      {"header cut short", "form", {}, 0, "104"},
      {"empty", "", {}, 0, "104"},
      {"a record missing", "format1", {rec_z, rec_b}, 0, "105"},
      {"a block cut short", "format1", good, 1, "105"},
      {"a code beyond the pedigree",
       "format1",
       {rec_z, rec_b, {run.Ped().NoAnim + 1, {1, 2}}},
       0,
       "105"},
      {"an animal without genotypes", "format1", {rec_z, rec_b, {code("P"), {1, 2}}}, 0, "105"},
      {"fewer codes than the chip has", "format1", {{z, {2, 1}}, rec_b, rec_a}, 0, "105"},
      {"more codes than the chromosome has",
       "format1",
       {{z, {2, 1, 0, 0}}, rec_b, rec_a},
       0,
       "105"},
  };
  for (const Case& c : cases) {
    WriteWork(work, c.header, c.recs, c.cut);
    EXPECT_EXIT(
        pt.ParentageTest(&run.mo), testing::ExitedWithCode(1),
        tolvane_test::AbortRegex("Format of \"" + work + "\" is invalid. (" + c.number + ")\n"))
        << c.name;
  }

  // The same records intact load.
  WriteWork(work, "format1", good, 0);
  testing::internal::CaptureStdout();
  pt.ParentageTest(&run.mo);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("No. SNP"), std::string::npos);
  EXPECT_TRUE(tolvane_test::FileExists(run.Path("parentage_test.txt")));
}

}  // namespace
