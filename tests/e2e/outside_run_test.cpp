// Runs of the program with run_beagle, run_impute2 and run_pedimpute and the
// stand-ins of tests/data/outside: on the one-chip options fixture no
// chromosome has a study animal, so each says the program is not run and is
// still done; on two chips the results reach the imputed genotypes. The
// copy of the program in the output folder is removed at the end. The
// program file is checked at the start, the program's end is judged, and
// what lands in the output folder is no more open than chmod allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/options_e2e_support.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/missing_warning_support.h"
#include "tests/support/outside_two_chip_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

struct Program {
  const char* file;
  const char* statements;
  const char* word;
  const char* name;
};

const Program kPrograms[] = {
    {"beagle.jar", "run_beagle; java_options = \"sh\"; beagle_options = \"niterations=1\";",
     "beagle", "Beagle"},
    {"impute2", "run_impute2; impute2_options = \"-phase\";", "impute2", "IMPUTE2"},
    {"pedimpute", "run_pedimpute; pedimpute_options = \"10 50 20 5 100 20 1\";", "pedimpute",
     "PedImpute"},
};

std::string StandIn(const std::string& file) {
  return std::string(TOLVANE_SOURCE_DIR) + "/tests/data/outside/" + file;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? buf : path;
}

// A program file that runs the stand-in of p, then the shell line `then`.
std::string StandInThen(const Program& p, const std::string& then) {
  return "#!/bin/sh\nsh '" + StandIn(p.file) + "' \"$@\"\n" + then + "\n";
}

// The one-chip options fixture with p's statements; the program file is
// left to the caller.
void WriteOneChipRun(const TempDir& dir, const Program& p) {
  options_e2e::CopyFixtureData(dir.path());
  WriteFile(dir / "run.ctr", std::string("genotype_file = \"genotypes.txt\";\n"
                                         "snp_info_file = \"snp_info.txt\";\n"
                                         "output_folder = \"out\";\n") +
                                 p.statements + "\n");
}

// Two chips: the dense chip's animals become the references, the animals of
// chip 2 the study animals, and the program file holds program_text.
void WriteTwoChipRun(const TempDir& dir, const Program& p, const std::string& program_text,
                     const std::string& more_statements = "") {
  WriteFile(dir / "snp.txt", tolvane_test::kTwoChipSnpInfo);
  WriteFile(dir / "g.txt", tolvane_test::kTwoChipGenotypes);
  WriteFile(dir / p.file, program_text);
  chmod((dir / p.file).c_str(), 0755);
  WriteFile(dir / "run.ctr", std::string("genotype_file = \"g.txt\" /phased;\n"
                                         "snp_info_file = \"snp.txt\";\n"
                                         "output_folder = \"out\";\n") +
                                 more_statements + p.statements + "\n");
}

// What each stand-in (in kPrograms' order) makes of the two-chip run, calls
// "S1 D1 H K1 K2".
const char* const kStandInCalls[] = {"03032 23353 22222 50535 50550",
                                     "01032 21154 22222 20235 20250",
                                     "01012 21151 22222 50515 50550"};

// genotypes_imp.txt of the two-chip run, calls "S1 D1 H K1 K2" (5 each).
std::string ImputedGenotypes(const char* calls) {
  std::string expected = "ID                             Chip Calls...\n";
  const char* ids[] = {"S1", "D1", "H", "K1", "K2"};
  for (int i = 0; i < 5; ++i) {
    char line[64];
    snprintf(line, sizeof line, "%-30s %4d %.5s\n", ids[i], i < 3 ? 1 : 2, calls + 6 * i);
    expected += line;
  }
  return expected;
}

TEST(OutsideProgramRun, ChromosomesWithoutStudyAnimalsSayTheProgramIsNotRun) {
  for (const Program& p : kPrograms) {
    TempDir dir;
    WriteOneChipRun(dir, p);
    WriteFile(dir / p.file, ReadFile(StandIn(p.file)));
    chmod((dir / p.file).c_str(), 0755);
    const auto r = RunTolvane({"run.ctr"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
    const std::string imputing = "Imputing (by " + std::string(p.word) + ")... (No. jobs = 1)\n";
    EXPECT_NE(r.out.find(imputing), std::string::npos) << p.word;
    for (int chr = 1; chr <= 2; ++chr) {
      const std::string lines = "Chromosome  " + std::to_string(chr) + ": no study individuals; " +
                                p.name + " is not run.\n" + "Chromosome  " + std::to_string(chr) +
                                " done. (" + p.word + ")\n";
      EXPECT_NE(r.out.find(lines), std::string::npos) << p.word << "\n" << r.out;
    }
    EXPECT_EQ(r.err, "") << p.word;
    EXPECT_FALSE(FileExists(dir / ("out/" + std::string(p.file)))) << p.word;
    EXPECT_TRUE(FileExists(dir / "out/genotypes_imp.txt")) << p.word;
  }
}

// Two chips: the dense chip's animals become the references, the animals of
// chip 2 the study animals, and each stand-in's results reach the imputed
// genotypes: Beagle phases every heterozygote it gets, IMPUTE2 changes the
// study animals only (and imputes them at a and c, off their chip), the
// PedImpute copy drops phase and the half-known call (the 6 of /phased
// input). Without a pedigree the sexes are unknown: with chromosome 2 named
// the sex chromosome nothing changes, its heterozygous calls reach the
// program and come back.
TEST(OutsideProgramRun, StandInResultsReachTheImputedGenotypes) {
  struct Case {
    const Program* program;
    const char* calls;  // S1 D1 H K1 K2
  };
  const Case cases[] = {
      {&kPrograms[0], kStandInCalls[0]},
      {&kPrograms[1], kStandInCalls[1]},
      {&kPrograms[2], kStandInCalls[2]},
  };
  for (const Case& c : cases) {
    for (const std::string chrx : {"", " /chrx = 2"}) {
      const Program& p = *c.program;
      SCOPED_TRACE(p.word + chrx);
      TempDir dir;
      WriteTwoChipRun(dir, p, ReadFile(StandIn(p.file)));
      std::string run = ReadFile(dir / "run.ctr");
      run.replace(run.find("\"snp.txt\";"), 10, "\"snp.txt\"" + chrx + ";");
      WriteFile(dir / "run.ctr", run);
      const auto r = RunTolvane({"run.ctr"}, dir.path());
      ASSERT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
      EXPECT_EQ(ReadFile(dir / "out/genotypes_imp.txt"), ImputedGenotypes(c.calls)) << p.word;
      EXPECT_FALSE(FileExists(dir / ("out/" + std::string(p.file)))) << p.word;
    }
  }
}

// skip_chip leaves animals out of population imputation's windows only: an
// outside program is handed chip 2's animals all the same, with the same
// results, and the "Parameters" block counts no skipped animals.
TEST(OutsideProgramRun, SkipChipPlaysNoPartAndNoAnimalIsCountedSkipped) {
  for (int i = 0; i < 3; ++i) {
    const Program& p = kPrograms[i];
    TempDir dir;
    WriteTwoChipRun(dir, p, ReadFile(StandIn(p.file)), "skip_chip = 2;\n");
    const auto r = RunTolvane({"run.ctr"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
    EXPECT_EQ(ReadFile(dir / "out/genotypes_imp.txt"), ImputedGenotypes(kStandInCalls[i]))
        << p.word;
    EXPECT_NE(r.out.find("  No. target individuals                      : 2 + ref\n"
                         "  Sliding windows\n"),
              std::string::npos)
        << p.word << "\n"
        << r.out;
  }
}

// A pedigree that imputation sets aside (run_beagle, run_impute2,
// random_fill) still gives the sexes: with chromosome 2 the sex chromosome,
// the males S1 and K1 lose their heterozygous calls there, the female D1
// keeps hers, and the report's sex-chromosome line carries no note.
TEST(OutsideProgramRun, APedigreeSetAsideStillGivesTheSexes) {
  struct Case {
    const Program* program;  // null: random_fill
    const char* word;
  };
  const Case cases[] = {
      {&kPrograms[0], "beagle"}, {&kPrograms[1], "impute2"}, {nullptr, "random_fill"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    const Program random_fill{"unused", "random_fill;", "random_fill", ""};
    const Program& p = c.program != nullptr ? *c.program : random_fill;
    WriteTwoChipRun(dir, p, c.program != nullptr ? ReadFile(StandIn(p.file)) : "",
                    "ped_file = \"ped.txt\";\n");
    WriteFile(dir / "ped.txt",
              "ID Sire Dam Sex\nS1 0 0 M\nD1 0 0 F\nH S1 D1 F\nK1 S1 D1 M\nK2 S1 D1 F\n");
    std::string run = ReadFile(dir / "run.ctr");
    run.replace(run.find("\"snp.txt\";"), 10, "\"snp.txt\" /chrx = 2;");
    WriteFile(dir / "run.ctr", run);
    const auto r = RunTolvane({"run.ctr"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\n2   (Sex) "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sexes unknown"), std::string::npos) << r.out;
    std::istringstream rows(ReadFile(dir / "out/genotypes_imp.txt"));
    std::string line;
    std::getline(rows, line);
    int checked = 0;
    while (std::getline(rows, line)) {
      const std::string id = line.substr(0, line.find(' '));
      const std::string x = line.substr(line.size() - 3);  // c, d, e
      const bool male = id == "S1" || id == "K1";
      if (male) {
        EXPECT_EQ(x.find_first_of("134"), std::string::npos) << line;
      } else if (id == "D1") {
        EXPECT_NE(x.find_first_of("134"), std::string::npos) << line;
      }
      checked += male || id == "D1";
    }
    EXPECT_EQ(checked, 3);
  }
}

// Sexes read from a pedigree set aside: a genotyped animal the pedigree does
// not list (K1) is of unknown sex, keeps its heterozygous sex-chromosome
// call and is counted in one warning.
TEST(OutsideProgramRun, AnAnimalTheSetAsidePedigreeLacksKeepsItsCalls) {
  TempDir dir;
  WriteFile(dir / "snp.txt", tolvane_test::kTwoChipSnpInfo);
  WriteFile(dir / "g.txt", tolvane_test::kTwoChipGenotypes);
  WriteFile(dir / "ped.txt", "ID Sire Dam Sex\nS1 0 0 M\nD1 0 0 F\nH S1 D1 F\nK2 S1 D1 F\n");
  WriteFile(dir / "run.ctr",
            "ped_file = \"ped.txt\";\ngenotype_file = \"g.txt\" /phased;\n"
            "snp_info_file = \"snp.txt\" /chrx = 2;\noutput_folder = \"out\";\nrandom_fill;\n");
  const auto r = RunTolvane({"run.ctr"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.rfind("Warning: 1 genotyped individuals are not in the pedigree file(s); their "
                        "sex is unknown and their sex-chromosome calls are kept as read.\n",
                        0),
            0u)
      << r.err;
  const std::string imputed = ReadFile(dir / "out/genotypes_imp.txt");
  const size_t k1 = imputed.find("\nK1 ");
  ASSERT_NE(k1, std::string::npos) << imputed;
  const std::string line = imputed.substr(k1 + 1, imputed.find('\n', k1 + 1) - k1 - 1);
  EXPECT_EQ(line.substr(line.size() - 2, 1), "1") << line;  // d, heterozygous as read
}

// The program file is an input of the run: a missing one, a folder in its
// place, or (but for Beagle's, which goes to the Java command) a file without
// execute permission stops the run before the output folder is touched, so
// -o does not empty it. Beagle's file needs no execute permission.
TEST(OutsideProgramRun, TheProgramFileIsCheckedBeforeTheFolderIsTouched) {
  enum Shape { kMissing, kFolder, kNotExecutable, kReadable };
  struct Case {
    const Program* program;
    Shape shape;
    const char* reason;  // null: the run goes on
  };
  const Case cases[] = {
      {&kPrograms[0], kMissing, "No such file or directory"},
      {&kPrograms[0], kFolder, "Is a directory"},
      {&kPrograms[0], kReadable, nullptr},
      {&kPrograms[1], kMissing, "No such file or directory"},
      {&kPrograms[1], kFolder, "Is a directory"},
      {&kPrograms[1], kNotExecutable, "Not executable"},
      {&kPrograms[2], kMissing, "No such file or directory"},
      {&kPrograms[2], kNotExecutable, "Not executable"},
  };
  for (const Case& c : cases) {
    const Program& p = *c.program;
    TempDir dir;
    WriteOneChipRun(dir, p);
    if (c.shape == kFolder) mkdir((dir / p.file).c_str(), 0700);
    if (c.shape == kNotExecutable || c.shape == kReadable) {
      WriteFile(dir / p.file, ReadFile(StandIn(p.file)));
      chmod((dir / p.file).c_str(), 0644);
    }
    mkdir((dir / "out").c_str(), 0700);
    WriteFile(dir / "out/earlier.txt", "kept\n");
    const auto r = RunTolvane({"run.ctr", "-o"}, dir.path());
    if (c.reason == nullptr) {
      EXPECT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
      EXPECT_FALSE(FileExists(dir / "out/earlier.txt")) << p.word;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << p.word << " " << c.reason;
    EXPECT_EQ(r.err,
              tolvane_test::AbortOutput(std::string("Cannot run ") + p.word + ": program file [" +
                                        p.file + "] in the working directory [" +
                                        RealPath(dir.path()) + "]; " + c.reason + "\n"))
        << p.word << " " << c.reason;
    EXPECT_EQ(ReadFile(dir / "out/earlier.txt"), "kept\n") << p.word << " " << c.reason;
    EXPECT_EQ(tolvane_test::ListDir(dir / "out"), std::vector<std::string>{"earlier.txt"})
        << p.word << " " << c.reason;
  }
}

// How the program ends, with a stand-in that does its work and then exits 3
// or is killed: an exit status is a warning per chromosome and the results
// still decide (here they are complete); a signal stops the run at the first
// chromosome.
TEST(OutsideProgramRun, TheProgramsExitStatusWarnsAndASignalStops) {
  for (int i = 0; i < 3; ++i) {
    const Program& p = kPrograms[i];
    {
      TempDir dir;
      WriteTwoChipRun(dir, p, StandInThen(p, "exit 3"));
      const auto r = RunTolvane({"run.ctr"}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
      const std::string report = ReadFile(dir / "out/report.txt");
      std::string warnings;
      for (int chr = 1; chr <= 2; ++chr) {
        const std::string warning = std::string("Warning: ") + p.name +
                                    " ended with exit status 3 on chromosome " +
                                    std::to_string(chr) + ".\n";
        EXPECT_NE(report.find(warning), std::string::npos) << p.word << " " << chr;
        warnings += warning;
      }
      EXPECT_EQ(r.err, warnings + tolvane_test::CallsLeftMissingWarningOf(dir / "out")) << p.word;
      EXPECT_EQ(ReadFile(dir / "out/genotypes_imp.txt"), ImputedGenotypes(kStandInCalls[i]))
          << p.word;
    }
    for (int sig : {SIGKILL, SIGTERM}) {
      TempDir dir;
      WriteTwoChipRun(dir, p, StandInThen(p, "kill -" + std::to_string(sig) + " $$"));
      const auto r = RunTolvane({"run.ctr"}, dir.path());
      EXPECT_EQ(r.exit_code, 1) << p.word << " " << sig;
      EXPECT_EQ(r.err, tolvane_test::AbortOutput(std::string(p.name) + " was killed by signal " +
                                                 std::to_string(sig) + " (" + strsignal(sig) +
                                                 ") on chromosome 1.\n"))
          << p.word << " " << sig;
      EXPECT_FALSE(FileExists(dir / "out/genotypes_imp.txt")) << p.word << " " << sig;
    }
  }
}

// Under a umask that hides nothing, the files in the output folder (the
// exchange files, the program's results and its screen output, also the
// unpacked Beagle results) get no more than the chmod permission, both while
// the program runs (listed by the stand-in) and after the run. The copy of
// the program keeps its own mode and is left out.
TEST(OutsideProgramRun, FilesInTheFolderGetNoMoreThanTheChmodPermission) {
  struct Case {
    const char* statement;
    int permission;
  };
  const Case cases[] = {{"", 0600}, {"chmod = 640;\n", 0640}};
  for (const Case& c : cases) {
    for (const Program& p : kPrograms) {
      TempDir dir;
      WriteTwoChipRun(dir, p, StandInThen(p, "stat -c '%a %n' * > modes.txt"), c.statement);
      const auto r =
          tolvane_test::RunProgram(TOLVANE_BIN, {"run.ctr"}, dir.path(), "", [] { umask(0); });
      ASSERT_EQ(r.exit_code, 0) << p.word << "\n" << r.err;
      std::istringstream listed(ReadFile(dir / "out/modes.txt"));
      int seen = 0;
      std::string mode;
      std::string name;
      while (listed >> mode >> name) {
        if (name == p.file) continue;
        ++seen;
        EXPECT_EQ(std::stoi(mode, nullptr, 8) & ~c.permission, 0)
            << p.word << " while running: " << mode << " " << name;
      }
      EXPECT_GT(seen, 5) << p.word;
      for (const std::string& f : tolvane_test::ListDir(dir / "out"))
        EXPECT_EQ(tolvane_test::FileMode(dir / ("out/" + f)) & ~c.permission, 0)
            << p.word << " after the run: " << f;
    }
  }
}

}  // namespace
