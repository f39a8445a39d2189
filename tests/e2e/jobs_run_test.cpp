// Chromosome jobs seen from outside: the output files do not depend on njob,
// and a job that fails (killed by a signal, or stopped with an error) ends
// the run with the merge's message naming its chromosome (and the signal)
// while the other jobs finish. A job is killed by the fault shim at its
// first write into its result file, or stopped by a file size limit: the
// result file of the large chromosome outgrows it, every other file stays
// below it, and the job's write fails with the write error.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fault_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::ListDir;
using tolvane_test::PreloadFault;
using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::RunTolvaneUnder;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// SNPs per chromosome 1, 2, 3 and animals of the fixture. The result file of
// chromosome 1 holds two 56-byte records per SNP (about 340 kB), its work
// file about 12 kB; chromosomes 2 and 3 stay below 50 kB.
constexpr int kChrSNPs[] = {3000, 30, 300};
constexpr int kAnimals = 20;
constexpr rlim_t kFileLimit = 100000;

constexpr char kMarker[] = "finishnormal";

// A map on one chip and random calls 0, 1, 2 (a fixed linear congruential
// sequence), with a missing call now and then.
void WriteFixture(const TempDir& dir, int njob) {
  std::string map = "SNPID Chr Pos Chip1\n";
  int place = 0;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kChrSNPs[c]; ++k)
      map += "s" + std::to_string(c + 1) + "_" + std::to_string(k) + " " + std::to_string(c + 1) +
             " " + std::to_string(1000 * (k + 1)) + " " + std::to_string(++place) + "\n";
  std::string geno = "ID Chip Calls\n";
  unsigned state = 12345;
  for (int a = 0; a < kAnimals; ++a) {
    geno += "A" + std::to_string(a) + " 1 ";
    for (int k = 0; k < place; ++k) {
      state = state * 1103515245u + 12345u;
      const unsigned r = (state >> 16) % 41;
      geno += r == 40 ? '5' : static_cast<char>('0' + r % 3);
    }
    geno += "\n";
  }
  WriteFile(dir / "map.txt", map);
  WriteFile(dir / "geno.txt", geno);
  WriteFile(dir / "run.ctr",
            "snp_info_file = \"map.txt\";\ngenotype_file = \"geno.txt\";\nturnoff_fam;\n"
            "turnoff_pop;\nnjob = " +
                std::to_string(njob) + ";\noutput_folder = \"out\";\n");
}

RunResult RunIn(const TempDir& dir, const std::function<void()>& in_child = {}) {
  return RunProgram(TOLVANE_BIN, {"run.ctr", "-o"}, dir.path(), "", in_child);
}

bool EndsWithMarker(const std::string& bytes) {
  const std::string marker = kMarker;
  return bytes.size() >= marker.size() &&
         bytes.compare(bytes.size() - marker.size(), marker.size(), marker) == 0;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A line that ends with a step time "hh:mm:ss".
bool EndsWithClock(const std::string& line) {
  if (line.size() < 8) return false;
  const std::string t = line.substr(line.size() - 8);
  for (size_t k = 0; k < t.size(); ++k)
    if ((k == 2 || k == 5) ? t[k] != ':' : !isdigit(static_cast<unsigned char>(t[k]))) return false;
  return true;
}

// The report without what may differ between runs of the same data with
// different njob: the date line, step times, the job line, the progress
// lines (their order) and the line on child jobs.
std::string StableReport(const std::string& report) {
  std::string out;
  size_t at = report.find('\n');  // past the date line
  while (at != std::string::npos && ++at < report.size()) {
    size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(at, end - at);
    at = end;
    const bool varies = EndsWithClock(line) || Contains(line, "Imputing... (No. jobs") ||
                        Contains(line, " done.") || Contains(line, "All child jobs");
    if (!varies) out += line + "\n";
  }
  return out;
}

const char* const kOutputs[] = {"genotypes_imp.txt", "snp_info.txt", "stat_anim.txt",
                                "stat_anim_imp.txt", "stat_snp.txt", "stat_snp_imp.txt"};

TEST(JobsE2E, OutputFilesDoNotDependOnNjob) {
  std::vector<std::string> first(std::size(kOutputs));
  std::string first_report;
  for (int njob : {2, 1, 3, 8}) {
    TempDir dir;
    WriteFixture(dir, njob);
    const RunResult r = RunIn(dir);
    ASSERT_EQ(r.exit_code, 0) << "njob " << njob << "\n" << r.err;
    EXPECT_EQ(Contains(r.out, "All child jobs finished normally.\n"), njob > 1);
    EXPECT_TRUE(Contains(r.out, "(No. jobs = " + std::to_string(njob > 3 ? 3 : njob) + ")\n"));
    // Screen and report are flushed before every fork: no line twice.
    const std::string whole_report = ReadFile(dir / "out/report.txt");
    for (const std::string& text : {r.out, whole_report})
      for (const char* line : {"Imputing... (No. jobs", "Chromosome  1 done.\n",
                               "Chromosome  2 done.\n", "Chromosome  3 done.\n", "Parameters"})
        EXPECT_EQ(Count(text, line), 1) << line << " with njob " << njob << "\n" << text;
    const std::string report = StableReport(whole_report);
    for (size_t k = 0; k < std::size(kOutputs); ++k) {
      const std::string text = ReadFile(dir / (std::string("out/") + kOutputs[k]));
      ASSERT_FALSE(text.empty()) << kOutputs[k];
      if (first[k].empty()) first[k] = text;
      EXPECT_EQ(text, first[k]) << kOutputs[k] << " with njob " << njob;
    }
    if (first_report.empty()) first_report = report;
    EXPECT_EQ(report, first_report) << "njob " << njob;
    for (const std::string& name : ListDir(dir / "out"))
      EXPECT_EQ(name.find(".bin"), std::string::npos) << name;
  }
}

void LimitFileSize() {
  const rlimit fsize{kFileLimit, kFileLimit};
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_FSIZE, &fsize);
  setrlimit(RLIMIT_CORE, &no_core);
}

TEST(JobsE2E, FailedJobStopsTheRunAndTheOthersFinish) {
  struct Case {
    bool killed;              // by SIGKILL at its first write, else by a write error
    std::string job_message;  // the failed job's own message, if any
    std::string how;          // how the merge says the job ended, if it says
    std::string said;         // how the line at the job's end says it ended
  };
  const std::string killed = "killed by signal 9 (" + std::string(strsignal(SIGKILL)) + ")";
  const Case cases[] = {
      {true, "", ", " + killed, killed},
      {false, "Error - Could not write [out/tig01.bin]; File too large\nAborted.\n", "",
       "exit status 1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFixture(dir, 2);
    const RunResult r = c.killed ? RunTolvaneUnder(PreloadFault("TOLVANE_FAULT_KILL=out/tig01.bin"),
                                                   "run.ctr -o", dir.path())
                                 : RunIn(dir, LimitFileSize);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string merge = "Error - At least one child job finished abnormally. (Chromosome 1" +
                              c.how + ")\nAborted.\n";
    const std::string at_once = "The job of chromosome 1 finished abnormally (" + c.said +
                                "); the run stops once the other jobs have ended.\n";
    EXPECT_TRUE(Contains(r.err, c.job_message + at_once + merge)) << r.err;
    EXPECT_TRUE(Contains(r.out, "Chromosome  2 done.\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Chromosome  3 done.\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Chromosome  1 done.")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Completed.")) << r.out;
    const std::string report = ReadFile(dir / "out/report.txt");
    EXPECT_TRUE(Contains(report, c.job_message)) << report;
    EXPECT_TRUE(Contains(report, merge)) << report;
    // The job's result file is cut (at the limit, or before its first
    // write); nothing was merged.
    const std::string cut = ReadFile(dir / "out/tig01.bin");
    EXPECT_EQ(cut.size(), c.killed ? 0 : kFileLimit);
    EXPECT_FALSE(EndsWithMarker(cut));
    EXPECT_FALSE(FileExists(dir / "out/genotypes_imp.txt"));

    // A rerun with -o clears what the failed run left.
    const RunResult again = RunIn(dir);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    for (const std::string& name : ListDir(dir / "out"))
      EXPECT_EQ(name.find(".bin"), std::string::npos) << name;
  }
}

// A program started with SIGCHLD ignored (the disposition survives exec)
// still waits for its jobs and completes.
TEST(JobsE2E, StartedWithChildSignalIgnoredCompletes) {
  TempDir dir;
  WriteFixture(dir, 2);
  const RunResult r = RunIn(dir, [] { signal(SIGCHLD, SIG_IGN); });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "All child jobs finished normally.\n"));
  EXPECT_TRUE(Contains(r.out, "Completed.\n"));
}

}  // namespace
