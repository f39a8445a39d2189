// Statistics and report of the imputation: the per-animal and per-SNP
// statistics files, the "Parameters", "Genotyping errors" and "Report"
// blocks, the comparison with the calls as read and "org_vs_imp.txt", and the
// copy of an outside program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/impute_support.h"

namespace {

using impute_test::ImpRun;
using impute_test::ReportCapture;
using tolvane_test::FileExists;
using tolvane_test::ReadFile;

// Runs in another working directory while alive.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) saved_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~CurrentDir() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0)
      ADD_FAILURE() << "cannot go back to " << saved_;
  }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::string saved_;
};

constexpr const char* kFiveSNP = geno_test::kFiveSNPInOrder;

std::string AnimLine(const char* id, int chip, double c0, double c1, double c2, double c5,
                     double homo, double miss) {
  char line[200];
  snprintf(line, sizeof line, "%-30s %6d  %8.6f %8.6f %8.6f %8.6f %8.6f %14.6f\n", id, chip, c0, c1,
           c2, c5, homo, miss);
  return line;
}

std::string SNPLine(const char* name, int chr, int pos, double c0, double c1, double c2, double c5,
                    double maf, double miss, int errors = 0) {
  char line[200];
  snprintf(line, sizeof line, "%-50s %-3d %-10d %8.6f %8.6f %8.6f %8.6f %8.6f %8.6f %d\n", name,
           chr, pos, c0, c1, c2, c5, maf, miss, errors);
  return line;
}

// Chromosome 2 (c, d, e) is the sex chromosome; Z is a male, Y a female.
// Z's heterozygous call at e is an error the first check removes: the files
// of the calls as read count it, the imputed ones show it missing.
TEST(ImputeStat, AnimalAndSNPStatisticsWithASexChromosome) {
  ImpRun run;
  run.SNPInfo(kFiveSNP);
  run.Pedigree("ID Sire Dam Sex\nZ 0 0 M\nY 0 0 F\n");
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01251\nY 1 22100\n");
  run.G().ChrX = 2;
  run.Prepare();
  run.RunChromosomes();
  run.Imp().ReadChrStat();
  const std::string anim_head =
      "* missing loci ignored.\n"
      "ID                               Chip  Call0*   Call1*   Call2*   Call5    Homo*    "
      "Missing_allele\n";
  const std::string y_line = AnimLine("Y", 1, 0.4, 0.2, 0.4, 0, 0.8, 0);
  EXPECT_EQ(run.Out("stat_anim.txt"),
            anim_head + AnimLine("Z", 1, 0.25, 0.5, 0.25, 0.2, 0.5, 1.0 / 7) + y_line);
  EXPECT_EQ(
      run.Out("stat_anim_imp.txt"),
      anim_head + AnimLine("Z", 1, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0.4, 2.0 / 3, 2.0 / 7) + y_line);
  char head[300];
  snprintf(head, sizeof head, "%-50s %-3s %-10s %-8s %-8s %-8s %-8s %-8s %-8s %s\n", "SNPID", "Chr",
           "Pos", "Call0*", "Call1*", "Call2*", "Call5", "MAF*", "MissAlle", "MendelianErr");
  const std::string first =
      std::string("Stats are calculated on 2 individuals. * missing loci ignored.\n") + head +
      SNPLine("a", 1, 100, 0.5, 0, 0.5, 0, 0.5, 0) + SNPLine("b", 1, 200, 0, 0.5, 0.5, 0, 0.25, 0) +
      SNPLine("c", 2, 100, 0, 0.5, 0.5, 0, 1.0 / 3, 0) +
      SNPLine("d", 2, 200, 1, 0, 0, 0.5, 0, 1.0 / 3);
  EXPECT_EQ(run.Out("stat_snp.txt"), first + SNPLine("e", 2, 300, 0.5, 0.5, 0, 0, 0.5 / 3, 0, 1));
  EXPECT_EQ(run.Out("stat_snp_imp.txt"), first + SNPLine("e", 2, 300, 1, 0, 0, 0.5, 0, 1.0 / 3));
}

// The "Parameters" block over the Method rows, the family lines, and the
// reference and target counts with and without sexes.
TEST(ImputeStat, ParametersBlock) {
  const std::string rule =
      "----------------------------------------------------------------------\n";
  const std::string title =
      "----------------------------- Parameters -----------------------------\n";
  const std::string family =
      "Family\n"
      "  Min no. progeny for phasing                 : 2\n"
      "  Pedigree depth                              : 10\n"
      "  Phasing iterations                          : 7\n\n";
  const std::string family_add =
      "Family\n"
      "  Min no. progeny to impute ungenotyped       : 4\n"
      "  Min no. progeny for phasing                 : 2\n"
      "  Pedigree depth                              : 10\n"
      "  Phasing iterations                          : 7\n\n";
  const std::string windows =
      "  Sliding windows\n"
      "    Shrink factor                             : 0.500 0.250\n"
      "    Overlap                                   : 0.100 0.200\n";
  struct Case {
    const char* name;
    bool fam, pop, random_fill, add_ungen, ped, haplib;
    int roles[4];  // PopRole of M1, F1, M2, F2 (by identifier)
    std::string body;
  };
  const Case cases[] = {
      {"family",
       true,
       false,
       false,
       false,
       true,
       false,
       {0, 0, 0, 0},
       "Method : Family\n\n" + family},
      {"family add_ungen",
       true,
       false,
       false,
       true,
       true,
       false,
       {0, 0, 0, 0},
       "Method : Family\n\n" + family_add},
      {"both",
       true,
       true,
       false,
       false,
       true,
       true,
       {3, 3, 2, 0},
       "Method : Family + Population\n\n" + family +
           "Population\n"
           "  No. reference individuals                   : 2 (1 M, 1 F) + Haplotype library\n"
           "  No. target individuals                      : 1 (1 M, 0 F) + ref\n" +
           windows},
      {"population without pedigree",
       false,
       true,
       false,
       false,
       false,
       false,
       {3, 2, 2, 2},
       "Method : Population\n\n"
       "Population\n"
       "  No. reference individuals                   : 1\n"
       "  No. target individuals                      : 3 + ref\n" +
           windows},
      {"no reference",
       false,
       true,
       false,
       false,
       true,
       false,
       {2, 2, 0, 2},
       "Method : Population\n\n"
       "Population\n"
       "  No. reference individuals                   : 0\n"
       "  No. target individuals                      : 3 (1 M, 2 F) + ref\n" +
           windows},
      {"random fill",
       false,
       true,
       true,
       false,
       false,
       false,
       {3, 2, 2, 2},
       "Method : Random fill (based on allele freq)\n\n"},
      {"nothing", false, false, false, false, false, false, {0, 0, 0, 0}, "Method : \n\n"},
  };
  ImpRun run;
  run.SNPInfo(kFiveSNP);
  run.Pedigree("ID Sire Dam Sex\nM1 0 0 M\nF1 0 0 F\nM2 0 0 M\nF2 0 0 F\n");
  run.Genotypes("g.txt", "ID Chip Calls\nM1 1 01210\nF1 1 01210\nM2 2 012\nF2 2 012\n");
  run.Prepare();
  run.mo.SwShrinkFactor[1] = 0.5;
  run.mo.SwShrinkFactor[2] = 0.25;
  run.mo.SwOverlap[1] = 0.1;
  run.mo.SwOverlap[2] = 0.2;
  for (const Case& c : cases) {
    run.mo.FamImpOn = c.fam;
    run.mo.PopImpOn = c.pop;
    run.mo.RandomFill = c.random_fill;
    run.mo.AddUngen = c.add_ungen;
    run.mo.NoPedFile = c.ped ? 1 : 0;
    run.mo.NoHapLibFile = c.haplib ? 1 : 0;
    const std::string ids[4] = {"M1", "F1", "M2", "F2"};
    for (int i = 1; i <= 4; ++i) {
      for (int k = 0; k < 4; ++k)
        if (ids[k] == run.Ped().LGI[i].Rec->ID)
          run.Ped().LGI[i].PopRole = static_cast<unsigned char>(c.roles[k]);
    }
    ReportCapture report;
    run.Imp().PrintParam();
    EXPECT_EQ(report.Text(), title + c.body + rule + "\n") << c.name;
  }
}

// The as-read calls of Z (chip 1, twelve SNPs) and of B (chip 2, three of
// them) against imputed rows set by the test, with phased input.
TEST(ImputeStat, ComparisonWithTheCallsAsRead) {
  std::string snp_info = "SNPID Chr Pos Chip1 Chip2\n";
  for (int k = 0; k < 12; ++k) {
    const int chip2 = k == 2 ? 1 : k == 5 ? 2 : k == 8 ? 3 : 0;
    snp_info += "s" + std::to_string(k) + " 1 " + std::to_string(100 * (k + 1)) + " " +
                std::to_string(k + 1) + " " + std::to_string(chip2) + "\n";
  }
  // (as read, imputed): unchanged phase, 0 -> 5 missing, 2 -> 0 other, a
  // half-known call completed (6 -> 0, 6 -> 3, 8 -> 4, 9 -> 2) or
  // contradicted (6 -> 2, 9 -> 0), 7 -> 5 missing, a missing call filled.
  const std::string z_read = "330266689975";
  const unsigned char z_imp[12] = {1, 4, 5, 0, 0, 3, 2, 4, 2, 0, 5, 0};
  ImpRun run;
  run.SNPInfo(snp_info);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 " + z_read + "\nB 2 012\n");
  run.mo.Phased = true;
  run.mo.ImpVsOrg = true;
  run.Prepare();
  CImpute& imp = run.Imp();
  imp.CurChr = 1;
  imp.NoSNPChr = 12;
  imp.GtypMat.Allocate(3, 12, 3);
  imp.Gtyp = imp.GtypMat.Row;
  const int z = run.Ped().Rec[1].LGIIdx;
  const int b = run.Ped().Rec[2].LGIIdx;
  for (int k = 0; k < 12; ++k) {
    imp.Gtyp[z][k] = z_imp[k];
    imp.Gtyp[b][k] = 2;  // off chip 2 nothing is compared
  }
  imp.Gtyp[b][2] = 0;  // as read 0: unchanged
  imp.Gtyp[b][5] = 5;  // as read 1: now missing
  imp.Gtyp[b][8] = 2;  // as read 2: unchanged
  imp.SaveImpGtypChr();
  imp.GtypMat.Free();
  const std::string bytes = run.Out("tig01.bin");
  ASSERT_GE(bytes.size(), 12u + 24 + 20);
  const std::string tail = bytes.substr(bytes.size() - 12 - 24);
  std::int32_t got[6];
  memcpy(got, tail.data(), 24);
  EXPECT_EQ(std::vector<std::int32_t>(got, got + 6), (std::vector<std::int32_t>{5, 2, 3, 1, 1, 0}));
  EXPECT_FALSE(FileExists(run.OutPath("tg01.bin")));
}

TEST(ImputeStat, OrgVsImpIsSortedByShareAndWarnsAboveHalfAPercent) {
  std::string snp_info = "SNPID Chr Pos Chip1\n";
  std::string calls;
  for (int k = 0; k < 1000; ++k) {
    snp_info += "s" + std::to_string(k) + " 1 " + std::to_string(k + 1) + " " +
                std::to_string(k + 1) + "\n";
    calls += '0';
  }
  struct Case {
    int first_altered;
    bool warns;
  };
  for (const Case& c : {Case{6, true}, Case{5, false}}) {
    ImpRun run;
    run.SNPInfo(snp_info);
    run.Genotypes("g.txt", "ID Chip Calls\nP 1 " + calls + "\nQ 1 " + calls + "\n");
    run.Prepare();
    const SGAltered totals[2] = {{c.first_altered, c.first_altered - 1, 1}, {2, 0, 2}};
    ReportCapture report;
    run.Imp().SaveGA(totals);
    char p_line[200], q_line[200];
    snprintf(p_line, sizeof p_line, "%-30s %4d %7d %7.4f  %7d %7.4f  %7d %7.4f\n", "P", 1,
             c.first_altered, c.first_altered / 10.0, c.first_altered - 1,
             (c.first_altered - 1) / 10.0, 1, 0.1);
    snprintf(q_line, sizeof q_line, "%-30s %4d %7d %7.4f  %7d %7.4f  %7d %7.4f\n", "Q", 1, 2, 0.2,
             0, 0.0, 2, 0.2);
    EXPECT_EQ(run.Out("org_vs_imp.txt"),
              std::string("A: Total no. of original genotypes altered\n"
                          "B: No. original genotypes updated to missing\n"
                          "C: No. original genotypes updated to another genotype\n"
                          "ID                             Chip       A       %        B       %    "
                          "    C       %\n") +
                  q_line + p_line);
    EXPECT_EQ(report.Text(),
              c.warns ? "Warning: Maximum change in original genotypes : 0.6%\n\n" : "");
  }
}

// Error counts beyond 32 bits are printed whole; shares in floating point.
TEST(ImputeStat, GenotypingErrorsAndReportBlocks) {
  ImpRun run;
  run.SNPInfo(kFiveSNP);
  run.Pedigree("ID Sire Dam Sex\nZ 0 0 M\nY 0 0 F\n");
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01201\nY 2 112\n");
  run.Prepare();
  run.RunChromosomes();
  // SNPERRSTAT of the calls as read in chromosome 1: 2 SNPs x 2 animals.
  std::string bytes = run.Out("tig01.bin");
  const size_t totals_at = static_cast<size_t>(kTagSize + 56 * 2 + kTagSize + 56 * 2 + kTagSize);
  SMErrTotal t = {};
  t.NoSNPErr[0] = 1;
  t.NoMErr[0] = 5000000000LL;
  t.NoSetMissing[0] = 6000000000LL;
  bytes.replace(totals_at, sizeof t, reinterpret_cast<const char*>(&t), sizeof t);
  tolvane_test::WriteFile(run.OutPath("tig01.bin"), bytes);
  ReportCapture report;
  run.Imp().ReadChrStat();
  const std::string text = report.Text();
  const std::string errors =
      "------------------------- Genotyping errors --------------------------\n"
      "No. SNP with error                  :       1 out of 5\n"
      "Mendelian errors                    : 50000000000.0000% (5000000000)\n"
      "Genotypes updated to missing        : 60000000000.0000% (6000000000)\n"
      "----------------------------------------------------------------------\n\n";
  EXPECT_EQ(text.substr(0, errors.size()), errors);
  // Missing as read: Z none, Y 2 of 5 (chip 2 lacks a and c).
  const std::string report_block =
      "\n------------------------------- Report -------------------------------\n"
      "No. genotyped individuals           : 2\n"
      "No. SNP                             : 5\n"
      "No. chromosomes                     : 2\n"
      "Missing                             : 20.0000%\n"
      "Infered                             :  0.0000%\n"
      "Missing remaining                   : 20.0000%\n"
      "----------------------------------------------------------------------\n\n";
  EXPECT_EQ(text.substr(errors.size(), report_block.size()), report_block);
  for (int chr : {1, 2})
    EXPECT_FALSE(FileExists(run.OutPath("tig0" + std::to_string(chr) + ".bin")));
}

// The "Report" block from the imputation records of the result files: each
// chromosome's rates weigh by its SNP count, the family lines come with
// family imputation, and what remains is MissFinal with population
// imputation, MissFam without. No pedigree: no "Genotyping errors" block.
TEST(ImputeStat, ReportBlockWeighsTheImputationRecords) {
  ImpRun run;
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01201\nY 2 112\n");
  run.Prepare();
  run.RunChromosomes();
  // Records of list animals 1 and 2 on chromosome 1 (2 SNPs) and 2 (3 SNPs).
  // Over the map: animal 1 has MissNoErr 0.2, MissFam 0, MissFinal 0,
  // Hetero 0.4, UncertainPhase 0.2; animal 2 MissNoErr 0.2, MissFam 0.2,
  // MissFinal 0, Hetero 0.4, UncertainPhase 0.2.
  struct Rates {
    double miss_no_err, miss_fam, miss_final, uncertain, hetero;
  };
  const Rates rates[2][2] = {
      {{0.5, 0.0, 0.0, 0.5, 0.5}, {0.0, 0.0, 0.0, 0.0, 0.0}},                      // chromosome 1
      {{0.0, 0.0, 0.0, 0.0, 1.0 / 3}, {1.0 / 3, 1.0 / 3, 0.0, 1.0 / 3, 2.0 / 3}},  // chromosome 2
  };
  std::string files[2];
  for (int chr = 0; chr < 2; ++chr) {
    const std::string name = run.OutPath("tig0" + std::to_string(chr + 1) + ".bin");
    files[chr] = ReadFile(name);
    const size_t s = chr == 0 ? 2 : 3;
    const size_t ehi_at = 20 + 56 * 2 + 20 + 56 * s + 2 * (20 + 40 + 4 * s) + 20;
    for (int a = 0; a < 2; ++a) {
      const Rates& r = rates[chr][a];
      SEHIStat e = {};
      e.MissNoErr = r.miss_no_err;
      e.MissFam = r.miss_fam;
      e.MissFinal = r.miss_final;
      e.UncertainPhase = r.uncertain;
      e.Hetero = r.hetero;
      files[chr].replace(ehi_at + 96 * static_cast<size_t>(a), sizeof e,
                         reinterpret_cast<const char*>(&e), sizeof e);
    }
  }
  const std::string head =
      "\n------------------------------- Report -------------------------------\n"
      "No. genotyped individuals           : 2\n"
      "No. SNP                             : 5\n"
      "No. chromosomes                     : 2\n";
  const std::string family =
      "Heterozygous loci                   : 40.0000%\n"
      "       uncertain phase              : 20.0000%\n";
  const std::string missing = "Missing                             : 20.0000%\n";
  const std::string by_family =
      "Infered                             : 10.0000%\n"
      "Missing remaining                   : 10.0000%\n";
  const std::string by_population =
      "Infered                             : 20.0000%\n"
      "Missing remaining                   :  0.0000%\n";
  const std::string tail =
      "----------------------------------------------------------------------\n\n";
  struct Case {
    bool fam, pop;
    std::string block;
  };
  const Case cases[] = {
      {false, false, head + missing + by_family + tail},
      {true, false, head + family + missing + by_family + tail},
      {false, true, head + missing + by_population + tail},
      {true, true, head + family + missing + by_population + tail},
  };
  for (const Case& c : cases) {
    for (int chr = 0; chr < 2; ++chr)
      tolvane_test::WriteFile(run.OutPath("tig0" + std::to_string(chr + 1) + ".bin"), files[chr]);
    run.mo.FamImpOn = c.fam;
    run.mo.PopImpOn = c.pop;
    ReportCapture report;
    run.Imp().ReadChrStat();
    EXPECT_EQ(report.Text().substr(0, c.block.size()), c.block) << c.fam << c.pop;
  }
}

// The job line shows njob capped at the number of chromosomes, the progress
// lines name the outside program, and several jobs report their end.
TEST(ImputeStat, DriverLinesForJobsAndOutsideProgram) {
  struct Case {
    int njob;
    bool beagle;
    std::string imputing;
    std::string done;
    bool all_jobs_line;
  };
  const Case cases[] = {
      {1, false, "Imputing... (No. jobs = 1)\n", "Chromosome  1 done.\nChromosome  2 done.\n",
       false},
      {4, true, "Imputing (by beagle)... (No. jobs = 2)\n",
       "Chromosome  1: no study individuals; Beagle is not run.\nChromosome  1 done. (beagle)\n"
       "Chromosome  2: no study individuals; Beagle is not run.\nChromosome  2 done. (beagle)\n",
       true},
  };
  for (const Case& c : cases) {
    ImpRun run;
    run.SNPInfo(kFiveSNP);
    run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01201\nY 2 112\n");
    run.mo.NJob = c.njob;
    run.mo.RunBeagleOn = c.beagle;
    run.mo.PopImpOn = c.beagle;
    // A target statement that lists nobody: no study individuals for Beagle.
    run.Imp().TargetOn = true;
    run.PreScanAndRead();
    run.Ped().Get_LGI_rPed(2, run.mo.RemoveParentChip);
    run.G().GetNoPrg();
    // The program file lies in the working directory of the run.
    tolvane_test::TempDir cwd;
    tolvane_test::WriteFile(cwd / "beagle.jar", "program bytes\n");
    const CurrentDir in_cwd(cwd.path());
    ReportCapture report;
    run.Imp().Impute(&run.mo);
    const std::string text = report.Text();
    EXPECT_NE(text.find(c.imputing), std::string::npos) << text;
    // Jobs report in the order they end; with one job at a time in index order.
    if (c.njob == 1) {
      EXPECT_NE(text.find(c.done), std::string::npos) << text;
    } else {
      for (const std::string& line :
           {c.done.substr(0, c.done.size() / 2), c.done.substr(c.done.size() / 2)})
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("All child jobs finished normally.\n") != std::string::npos,
              c.all_jobs_line);
    EXPECT_EQ(run.mo.NJob, std::min(c.njob, 2));
    EXPECT_EQ(run.Imp().NJob, c.njob);
    // The copy is gone after the merge; the program itself stays.
    EXPECT_FALSE(FileExists(run.OutPath("beagle.jar")));
    EXPECT_EQ(ReadFile(cwd / "beagle.jar"), "program bytes\n");
  }
}

// The copy of the outside program is in the output folder, with its mode,
// before the first chromosome step: a step that stops leaves it there.
TEST(ImputeStatDeathTest, OutsideProgramIsCopiedBeforeTheChromosomes) {
  ImpRun run;
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 01201\nY 2 112\n");
  run.mo.RunBeagleOn = true;
  run.mo.PopImpOn = true;
  run.PreScanAndRead();
  run.Ped().Get_LGI_rPed(2, run.mo.RemoveParentChip);
  run.G().GetNoPrg();
  tolvane_test::TempDir cwd;
  tolvane_test::WriteFile(cwd / "beagle.jar", "program bytes\n");
  chmod((cwd / "beagle.jar").c_str(), 0750);
  const CurrentDir in_cwd(cwd.path());
  remove(run.OutPath("tg01.bin").c_str());
  EXPECT_EXIT(run.Imp().Impute(&run.mo), testing::ExitedWithCode(1), "Could not open");
  EXPECT_EQ(ReadFile(run.OutPath("beagle.jar")), "program bytes\n");
  EXPECT_EQ(tolvane_test::FileMode(run.OutPath("beagle.jar")), 0750);
}

TEST(ImputeStat, OutsideProgramCopyKeepsModeAndRunsNoShell) {
  tolvane_test::TempDir dir;
  const std::string src = dir / "beagle.jar";
  tolvane_test::WriteFile(src, "program bytes\n");
  chmod(src.c_str(), 06751);
  const std::string odd = dir / "out $(touch pwned) `touch pwned2`; x";
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  CopyFileKeepMode(src, odd + "/beagle.jar");
  EXPECT_EQ(ReadFile(odd + "/beagle.jar"), "program bytes\n");
  EXPECT_EQ(tolvane_test::FileMode(odd + "/beagle.jar"), 0751);  // no set-ID bits
  EXPECT_FALSE(FileExists("pwned"));
  EXPECT_FALSE(FileExists(dir / "pwned"));
  EXPECT_FALSE(FileExists("pwned2"));
  CopyFileKeepMode(dir / "missing", odd + "/impute2");  // nothing to copy: nothing made
  EXPECT_FALSE(FileExists(odd + "/impute2"));
}

}  // namespace
