// The output files of the imputation: imputed genotypes in their three
// forms, added animals and their limits, the haplotype library, the SNP file
// in both layouts and the "Group" table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/impute_support.h"

namespace {

using impute_test::ImpRun;
using impute_test::ReportCapture;

constexpr const char* kFiveSNP = geno_test::kFiveSNPInOrder;

// Builds one row of genotypes_imp.txt in the default layout: the ID left-justified in 30 columns,
// a space, the chip right-justified in 4, a space, then the calls. For example, ("Z", 1, "45012")
// gives "Z", 29 spaces, "    1 45012" and a newline.
std::string GenoLine(const std::string& id, int chip, const std::string& calls) {
  char head[64];
  snprintf(head, sizeof head, "%-30s %4d ", id.c_str(), chip);
  return head + calls + "\n";
}

// One row of the "Group" table; "Overall" has its own spacing.
std::string GroupLine(const std::string& name, int count, double percent) {
  // Both branches place the count field at the same column: "Overall" plus four spaces is 11
  // characters, as is a name padded to 9 plus two spaces. The percent is printed with three
  // decimals, so 40.0 / 3 prints as "13.333%".
  char line[100];
  if (name == "Overall") {
    snprintf(line, sizeof line, "Overall    %10d    %6.3f%%\n", count, percent);
  } else {
    snprintf(line, sizeof line, "%-9s  %10d    %6.3f%%\n", name.c_str(), count, percent);
  }
  return line;
}

// Header of genotypes_imp.txt; the aipl layout writes none (see the last test).
const std::string kGenoHeader = "ID                             Chip Calls...\n";

// The output files and report lines are read only after both calls, so every test merges this way
// before inspecting run.Out.
void MergeAll(ImpRun& run) {
  run.RunChromosomes();
  run.Imp().ReadChrStat();
}

// A phased call 4 and a half-known 7 as each output form writes them; the
// animal of chip 2 is missing off its chip.
TEST(ImputeOutput, GenotypeFormsFollowTheSaveOptions) {
  struct Case {
    const char* name;
    bool partial;
    bool genotype;
    const char* z_calls;
  };
  const Case cases[] = {
      {"default", false, false, "45012"},
      {"save_partial", true, false, "47012"},
      {"save_genotype", false, true, "15012"},
      {"both", true, true, "15012"},
  };
  for (const Case& c : cases) {
    ImpRun run;
    run.SNPInfo(kFiveSNP);
    run.Genotypes("g.txt", "ID Chip Calls\nZ 1 47012\nB 2 936\n");
    run.mo.Phased = true;
    run.mo.SavePartial = c.partial;
    run.mo.SaveGenotype = c.genotype;
    run.mo.SaveSep = true;  // without added animals: no file of their own
    run.Prepare();
    MergeAll(run);
    // Expected output for Z's input "47012": by default the half-known 7 becomes 5, giving
    // "45012". SavePartial keeps the 7, giving "47012". SaveGenotype turns the phased 4 into 1 and
    // the 7 into 5, giving "15012", and it wins over SavePartial. B's three chip-2 calls "936" sit
    // on SNPs b, d and e and follow the same rules.
    const std::string b_calls = c.genotype ? "55515" : c.partial ? "59536" : "55535";
    EXPECT_EQ(run.Out("genotypes_imp.txt"),
              kGenoHeader + GenoLine("Z", 1, c.z_calls) + GenoLine("B", 2, b_calls))
        << c.name;
    EXPECT_FALSE(tolvane_test::FileExists(run.OutPath("genotypes_imp_chip0.txt")));
  }
}

// Every code in every form, over rows long enough to be converted eight
// codes at a time (the first 16 SNPs) and one by one (the last 4).
TEST(ImputeOutput, GenotypeFormsOfEveryCode) {
  std::string snp_info = "SNPID Chr Pos Chip1\n";
  for (int k = 0; k < 20; ++k)
    snp_info += "s" + std::to_string(k) + " 1 " + std::to_string(k + 1) + " " +
                std::to_string(k + 1) + "\n";
  // Codes 0 to 9 in both directions, so codes 4 to 9 occur only in the eight-at-a-time stretch and
  // codes 0 to 3 occur in both stretches.
  const std::string calls = "01234567899876543210";
  struct Case {
    bool partial, genotype;
    const char* expected;
  };
  // Code 5 and above is written as 5 unless SavePartial is set. SaveGenotype also writes phased
  // codes 3 and 4 as 1.
  const Case cases[] = {
      {false, false, "01234555555555543210"},
      {true, false, "01234567899876543210"},
      {false, true, "01211555555555511210"},
  };
  for (const Case& c : cases) {
    ImpRun run;
    run.SNPInfo(snp_info);
    // W keeps every SNP in the map: a SNP without any call would be dropped.
    const std::string zeros(20, '0');
    run.Genotypes("g.txt", "ID Chip Calls\nZ 1 " + calls + "\nW 1 " + zeros + "\n");
    run.mo.Phased = true;
    run.mo.SavePartial = c.partial;
    run.mo.SaveGenotype = c.genotype;
    run.Prepare();
    MergeAll(run);
    EXPECT_EQ(run.Out("genotypes_imp.txt"),
              kGenoHeader + GenoLine("Z", 1, c.expected) + GenoLine("W", 1, zeros));
  }
}

// G (genotyped) is the sire of S (not genotyped), the sire of P1..P3.
constexpr const char* kAddedPed =
    "ID Sire Dam Sex\nG 0 0 M\nS G 0 M\nP1 S 0 M\nP2 S 0 F\nP3 S 0 F\n";
// S has no genotype row of its own; its three progeny P1 to P3 are genotyped.
constexpr const char* kAddedGeno = "ID Chip Calls\nP3 1 00000\nG 1 11111\nP1 1 22222\nP2 1 01201\n";

TEST(ImputeOutput, AddedAnimalsPassTheProgenyAndCallRateLimits) {
  struct Case {
    const char* name;
    int output_min_fsize;
    double output_min_call_rate;
    bool save_sep;
    bool written;
  };
  // S has three progeny, so an OutputMinFsize of 4 drops it. S's row is all missing, so its call
  // rate of 0 fails the 0.9 limit.
  const Case cases[] = {
      {"too few progeny", 4, 0.0, false, false},
      {"call rate too low", 3, 0.9, false, false},
      {"written", 3, 0.0, false, true},
      {"written apart", 3, 0.0, true, true},
  };
  for (const Case& c : cases) {
    ImpRun run;
    run.SNPInfo(kFiveSNP);
    run.Pedigree(kAddedPed);
    run.Genotypes("g.txt", kAddedGeno);
    run.mo.FamImpOn = true;
    run.mo.AddUngen = true;
    run.mo.MinFsize = 3;
    run.mo.OutputMinFsize = c.output_min_fsize;
    run.mo.OutputMinCallRate = c.output_min_call_rate;
    run.mo.SaveSep = c.save_sep;
    run.Prepare();
    // S is the only added animal: it is ungenotyped with three genotyped progeny, which meets
    // MinFsize 3.
    ASSERT_EQ(run.G().GIList.NoAdded, 1);
    ReportCapture report;
    MergeAll(run);
    // G, a founder whose progeny S has a row, is anchored: its first
    // heterozygote on each chromosome (a, c) is phased 3.
    const std::string genotyped = GenoLine("P3", 1, "00000") + GenoLine("G", 1, "31311") +
                                  GenoLine("P1", 1, "22222") + GenoLine("P2", 1, "01201");
    // An added animal is written with chip 0, and its calls are all missing here.
    const std::string added = GenoLine("S", 0, "55555");
    const bool apart = c.save_sep;
    EXPECT_EQ(run.Out("genotypes_imp.txt"),
              kGenoHeader + genotyped + (c.written && !apart ? added : ""))
        << c.name;
    // With SaveSep set, the separate chip-0 file exists even when S fails the limits, and then
    // holds only the header.
    EXPECT_EQ(tolvane_test::FileExists(run.OutPath("genotypes_imp_chip0.txt")), apart) << c.name;
    if (apart) {
      EXPECT_EQ(run.Out("genotypes_imp_chip0.txt"), kGenoHeader + (c.written ? added : ""));
    }
    const std::string stat_imp = run.Out("stat_anim_imp.txt");
    // A line starting with "S" and two spaces marks S's own row. It appears in stat_anim_imp.txt
    // only when S passes the limits, and never in stat_anim.txt.
    EXPECT_EQ(stat_imp.find("\nS  ") != std::string::npos, c.written) << c.name;
    EXPECT_EQ(run.Out("stat_anim.txt").find("\nS  "), std::string::npos);
    const std::string text = report.Text();
    // The count includes the added animal whatever the output limits decide.
    EXPECT_NE(text.find("No. genotyped individuals           : 5 (4+1)\n"), std::string::npos);
    // The Overall percent is the count-weighted mean of the groups: (1 × 100 + 4 × 0) / 5 = 20.
    const std::string table = c.written
                                  ? GroupLine("Chip0", 1, 100.0) + GroupLine("Other", 4, 0.0) +
                                        GroupLine("Overall", 5, 20.0)
                                  : GroupLine("Other", 4, 0.0) + GroupLine("Overall", 4, 0.0);
    EXPECT_NE(text.find(table), std::string::npos) << c.name << "\n" << text;
  }
}

// Chromosome 2 is the sex chromosome; R1 is a male reference animal with
// phased calls, R2 a reference without any phased or homozygous call.
TEST(ImputeOutput, HaplotypeLibraryOfReferenceAnimals) {
  struct Case {
    bool diplotype;
    std::string lines;
  };
  // In haplotype form the reference's two haplotypes take one line each; in diplotype form they
  // take a single line.
  const Case cases[] = {
      {false, "12555\n21122\n"},
      {true, "34899\n"},
  };
  for (const Case& c : cases) {
    ImpRun run;
    run.SNPInfo(kFiveSNP);
    run.Pedigree("ID Sire Dam Sex\nR1 0 0 M\nR2 0 0 F\nT 0 0 F\n");
    run.Genotypes("g.txt", "ID Chip Calls\nR1 1 34022\nR2 1 11155\nT 1 00000\n");
    // Makes chromosome 2, the SNPs after the first chromosome in kFiveSNP, the sex chromosome.
    run.G().ChrX = 2;
    run.mo.Phased = true;
    run.mo.SaveHapLib = true;
    run.mo.SaveHapLibDiplotype = c.diplotype;
    run.Prepare();
    // PopRole 3 is counted as Reference and 2 as Target, as the Group table below shows: R1 and R2
    // versus T.
    for (int i = 1; i <= run.Imp().NoLGI; ++i) {
      const std::string id = run.Ped().LGI[i].Rec->ID;
      run.Ped().LGI[i].PopRole = id == "T" ? 2 : 3;
    }
    ReportCapture report;
    MergeAll(run);
    EXPECT_EQ(run.Out("hap_library.txt"), "a b c d e\n" + c.lines);
    const std::string text = report.Text();
    // The Overall percent is (2 × 20 + 1 × 0) / 3.
    const std::string table = GroupLine("Reference", 2, 20.0) + GroupLine("Target", 1, 0.0) +
                              GroupLine("Overall", 3, 40.0 / 3);
    EXPECT_NE(text.find(table), std::string::npos) << text;
  }
}

// Without pedigree roles no animal is a reference, so only the SNP name header is written.
TEST(ImputeOutput, HaplotypeLibraryWithoutReferenceHoldsTheNamesOnly) {
  ImpRun run;
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01210\n");
  run.mo.SaveHapLib = true;
  run.Prepare();
  MergeAll(run);
  EXPECT_EQ(run.Out("hap_library.txt"), "a b c d e\n");
}

// Each chip column gives the SNP's rank on that chip, with 0 where the chip lacks it, copied
// through from the input.
TEST(ImputeOutput, SNPFileGivesEachSNPItsRankOnEveryChip) {
  ImpRun run;
  run.SNPInfo(
      "SNPID Chr Pos Chip1 Chip2 Chip3\n"
      "a 1 100 1 0 1\n"
      "b 1 200 2 1 0\n"
      "c 2 100 0 2 2\n");
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01\nY 2 12\nX 3 20\n");
  run.Prepare();
  MergeAll(run);
  char line[200];
  std::string expected;
  // The Chr header is left-justified while its values below are right-justified in the same three
  // columns.
  snprintf(line, sizeof line, "%-50s %-3s %10s %7s %7s %7s\n", "SNPID", "Chr", "BPPos", "chip_1",
           "chip_2", "chip_3");
  expected += line;
  const struct {
    const char* name;
    int chr, pos, r1, r2, r3;
  } rows[] = {{"a", 1, 100, 1, 0, 1}, {"b", 1, 200, 2, 1, 0}, {"c", 2, 100, 0, 2, 2}};
  for (const auto& r : rows) {
    snprintf(line, sizeof line, "%-50s %3d %10d %7d %7d %7d\n", r.name, r.chr, r.pos, r.r1, r.r2,
             r.r3);
    expected += line;
  }
  EXPECT_EQ(run.Out("snp_info.txt"), expected);
}

// In the aipl layout the x, y and z map columns are skipped and Pos is the fifth column. Genotype
// input has no header and a third field before the calls.
TEST(ImputeOutput, AiplLayoutHasNoHeaderAndCountsSNPsPerLine) {
  ImpRun run;
  run.SNPInfo(
      "SNPID Chr x y Pos z Chip1 Chip2\n"
      "a 1 x y 100 z 1 0\n"
      "b 1 x y 200 z 2 1\n"
      "c 3 x y 100 z 3 0\n"
      "d 3 x y 200 z 4 2\n");
  run.mo.DataFormat = aipl_format;
  run.Genotypes("g.txt", "Z 1 f 0121\nB 2 f 12\n");
  run.Prepare();
  MergeAll(run);
  char line[200];
  // The third field is the number of SNPs in the map (4), not the number on the animal's chip. B's
  // chip-2 calls "12" sit at ranks 1 and 2, on SNPs b and d, giving "5152".
  snprintf(line, sizeof line, "%-30s %4d %7d %s\n", "Z", 1, 4, "0121");
  std::string geno = line;
  snprintf(line, sizeof line, "%-30s %4d %7d %s\n", "B", 2, 4, "5152");
  geno += line;
  EXPECT_EQ(run.Out("genotypes_imp.txt"), geno);
  std::string snp;
  snprintf(line, sizeof line, "%-50s %-3s %8s %8s %10s %6s %7s %7s\n", "Name", "Chr", "Within",
           "Overall", "Location", "n_chip", "chip_1", "chip_2");
  snp += line;
  const struct {
    const char* name;
    int chr, within, overall, pos, r1, r2;
  } rows[] = {{"a", 1, 1, 1, 100, 1, 0},
              {"b", 1, 2, 2, 200, 2, 1},
              {"c", 3, 1, 3, 100, 3, 0},
              {"d", 3, 2, 4, 200, 4, 2}};
  for (const auto& r : rows) {
    // Within is the SNP's rank on its chromosome, Overall its rank across the map, and n_chip the
    // number of chip columns (2).
    snprintf(line, sizeof line, "%-50s %3d %8d %8d %10d %6d %7d %7d\n", r.name, r.chr, r.within,
             r.overall, r.pos, 2, r.r1, r.r2);
    snp += line;
  }
  EXPECT_EQ(run.Out("chromosome.data"), snp);
  // This layout writes chromosome.data in place of snp_info.txt.
  EXPECT_FALSE(tolvane_test::FileExists(run.OutPath("snp_info.txt")));
}

}  // namespace
