// The parentage test on the simulator's small preset (with a sex
// chromosome), run in-process with 1, 2 and 8 jobs: the same candidate
// lines, byte-identical identical-pair and sex sections, the same counts and
// the same pseudo pedigree; no job file stays behind. Also the planted wrong
// sires through the scorer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"
#include "support/func_stop_signal.h"
#include "tests/support/process_wait_support.h"
#include "tests/support/run_binary_support.h"
#include "tests/unit/geno_support.h"
#include "tools/score_parentage.h"

namespace {

using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::TempDir;

const std::string kSimTool = std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim";

// What a test run leaves: the result file cut into its parts, the counts and
// the pseudo pair of every record.
struct PTOutcome {
  std::vector<std::string> candidate_lines;  // sorted
  std::string rest;                          // from the identical-pair section on
  int no_match = 0;
  int no_identical = 0;
  int no_sex = 0;
  std::vector<std::pair<int, int>> pseudo;  // per record: pseudo sire and dam codes
  std::vector<std::string> files;           // left in the output folder
};

// The data steps of a run on the simulated data set sim (sex chromosome 30)
// up to the list of genotyped animals, and a parentage test object.
void PrepareRun(geno_test::GenoRun& run, const std::string& sim) {
  run.mo.SNPInfoFile = sim + "/snp_map.txt";
  run.mo.PedFiles = {sim + "/pedigree.txt"};
  run.mo.NoPedFile = 1;
  for (const char* g : {"/genotypes_chip1.txt", "/genotypes_chip2.txt"})
    run.mo.GenotypeFiles.push_back(sim + g);
  run.mo.NoGenotypeFile = 2;
  run.mo.Genotype->ChrX = 30;
  run.PreScanAndRead();
  run.mo.Ped->Get_LGI_rPed(run.G().GIList.Count, run.mo.RemoveParentChip);
}

PTOutcome RunTest(const std::string& sim, int njob,
                  std::function<void(const CParentTest&, int)> job_done = nullptr) {
  geno_test::GenoRun run;
  PrepareRun(run, sim);
  CParentTest& pt = *run.mo.ParentTest;
  pt.NJobParentage = njob;
  pt.FindMatchCnflt = true;
  pt.FindMatchMp = true;
  pt.FindIdentical = true;
  pt.ErtM = 0.05;  // grandparents and half-sibs pass as candidates: long lists
  pt.ErtI = 0.45;  // close relatives count as identical: a long section
  pt.ErtS = 1e-4;  // a single wrong call lists a male
  pt.PollMicros = 1000;
  if (job_done) pt.JobDone = [&pt, job_done](int job_no) { job_done(pt, job_no); };
  pt.ParentageTest(&run.mo);

  PTOutcome o;
  const std::string text = ReadFile(run.Path("parentage_test.txt"));
  const size_t head = text.find("Possible match");
  const size_t body = text.find('\n', head) + 1;
  const size_t rest = text.find("\n\n", body);
  std::istringstream lines(text.substr(body, rest - body));
  std::string line;
  while (std::getline(lines, line)) o.candidate_lines.push_back(line);
  std::sort(o.candidate_lines.begin(), o.candidate_lines.end());
  o.rest = text.substr(rest);
  o.no_match = pt.NoMatch;
  o.no_identical = pt.NoIdentical;
  o.no_sex = pt.NoSexConflict;
  for (int k = 1; k <= run.Ped().NoAnim; ++k) {
    const SRecord& r = run.Ped().Rec[k];
    o.pseudo.emplace_back(r.PseudoSire->Code, r.PseudoDam->Code);
  }
  o.files = ListDir(run.dir.path());
  return o;
}

// One simulated data set for the whole suite.
class ParentageJobs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim_ = new TempDir();
    ASSERT_EQ(RunProgram(kSimTool, {"--preset", "small", "--sex-chromosome", "--out", sim_->path()},
                         sim_->path())
                  .exit_code,
              0);
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  static TempDir* sim_;
};

TempDir* ParentageJobs::sim_ = nullptr;

TEST_F(ParentageJobs, OneTwoAndEightJobsAgree) {
  const TempDir& sim = *sim_;
  const PTOutcome one = RunTest(sim.path(), 1);
  ASSERT_GT(one.candidate_lines.size(), 50u);
  ASSERT_GT(one.no_identical, 10);
  ASSERT_GT(one.no_sex, 0);
  ASSERT_GT(std::count_if(one.pseudo.begin(), one.pseudo.end(),
                          [](const std::pair<int, int>& p) { return p.first > 0; }),
            0);
  for (const int njob : {2, 8}) {
    SCOPED_TRACE(njob);
    const PTOutcome many = RunTest(sim.path(), njob);
    EXPECT_EQ(many.candidate_lines, one.candidate_lines);
    EXPECT_EQ(many.rest, one.rest);
    EXPECT_EQ(many.no_match, one.no_match);
    EXPECT_EQ(many.no_identical, one.no_identical);
    EXPECT_EQ(many.no_sex, one.no_sex);
    EXPECT_EQ(many.pseudo, one.pseudo);
    for (const std::string& f : many.files) EXPECT_NE(f.substr(0, 3), "pt_") << f;
  }
}

// Every planted wrong sire that can be tested is found, its true sire is
// among the candidates, and no correct link is flagged.
TEST_F(ParentageJobs, PlantedWrongSiresAreFound) {
  const TempDir& sim = *sim_;
  tolvane_test::WriteFile(sim / "pt.ctr",
                          "ped_file = \"pedigree.txt\";\n"
                          "genotype_file = \"genotypes_chip1.txt\" \"genotypes_chip2.txt\";\n"
                          "snp_info_file = \"snp_map.txt\" /chrx = 30;\n"
                          "output_folder = \"out\";\n"
                          "parentage_test /find_match_cnflt /exit;\n");
  ASSERT_EQ(tolvane_test::RunTolvane({"pt.ctr", "-o"}, sim.path()).exit_code, 0);
  const score::ParentageScore s = score::ScoreParentage(sim / "out", sim.path());
  EXPECT_GT(s.planted, 0);
  EXPECT_EQ(s.detected, s.planted);
  EXPECT_EQ(s.true_sire_found, s.true_sire_typed);
  EXPECT_GT(s.correct_links, 100);
  EXPECT_EQ(s.false_mismatches, 0);
}

// The pseudo pedigree the test sets has no animal that is a pseudo parent
// of its own pseudo parent, and it sets some links on this data set.
TEST_F(ParentageJobs, PseudoPedigreeHasNoTwoCycles) {
  const std::string sim = sim_->path();
  geno_test::GenoRun run;
  PrepareRun(run, sim);
  run.mo.ParentTest->NJobParentage = 2;
  run.mo.ParentTest->ParentageTest(&run.mo);

  int links = 0;
  for (int k = 1; k <= run.Ped().NoAnim; ++k) {
    const SRecord& r = run.Ped().Rec[k];
    for (const SRecord* p : {r.PseudoSire, r.PseudoDam}) {
      if (p->Code == 0) continue;
      links += p != r.Sire && p != r.Dam;
      EXPECT_NE(p->PseudoSire, &r) << r.ID << " " << p->ID;
      EXPECT_NE(p->PseudoDam, &r) << r.ID << " " << p->ID;
    }
  }
  EXPECT_GT(links, 5);
}

// Cuts the last bytes of a file.
void CutFile(const std::string& path, long bytes) {
  FILE* f = fopen(path.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fclose(f);
  ASSERT_EQ(truncate(path.c_str(), size - bytes), 0);
}

// Keeps a file up to (not including) the line text.
void CutFileAt(const std::string& path, const std::string& text) {
  const std::string all = ReadFile(path);
  tolvane_test::WriteFile(path, all.substr(0, all.find(text)));
}

// A lost or damaged job stops the run, naming the job or its file; the run
// never goes on as if it were complete.
TEST_F(ParentageJobs, AFailedJobStopsTheRun) {
  const std::string sim = sim_->path();
  using Hook = std::function<void(const CParentTest&, int)>;
  struct Case {
    const char* name;
    Hook hook;
    const char* message;  // regular expression
  };
  const std::vector<Case> cases = {
      {"job 2 ends with an error status",
       [](const CParentTest&, int job) {
         if (job == 2) _exit(3);
       },
       "Child process 2 finished abnormally \\(\".*pt_02.txt\"\\)"},
      {"job 2 dies by a signal",
       [](const CParentTest&, int job) {
         if (job == 2) abort();
       },
       "Child process 2 finished abnormally \\(\".*pt_02.txt\", killed by signal 6 "
       "\\(Aborted\\)\\)"},
      {"job 2 file cut inside its last line",
       [](const CParentTest& pt, int job) {
         if (job == 2) CutFile(pt.JobFileName(2), 3);
       },
       "Format of parentage file \".*pt_02.txt\" is invalid. \\(106\\)"},
      {"job 2 file without its pseudo-parent section",
       [](const CParentTest& pt, int job) {
         if (job == 2) CutFileAt(pt.JobFileName(2), "SURROGATE\n");
       },
       "Format of parentage file \".*pt_02.txt\" is invalid. \\(103\\)"},
      {"job 2 file without its sex section",
       [](const CParentTest& pt, int job) {
         if (job == 2) CutFileAt(pt.JobFileName(2), "SEX\n");
       },
       "Format of parentage file \".*pt_02.txt\" is invalid. \\(101\\)"},
      {"job 1 file gone",
       [](const CParentTest& pt, int job) {
         if (job == 1) remove(pt.JobFileName(1).c_str());
       },
       "Failed to open .*pt_01.txt after 100 tries.\nChild process 1 finished abnormally."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(RunTest(sim, 2, c.hook), testing::ExitedWithCode(1), c.message);
  }
}

// A stop signal to the main process while it runs job 1 and job 2 still
// runs (it waits for a signal that only the stop sends): job 2 is stopped
// and waited for, both job files are removed, and the stop names the signal.
// Job 2 writes its process id, and job 1 its job files' names, where the
// test reads them; job 1 stops only once job 2 has written.
TEST_F(ParentageJobs, AStopSignalEndsTheJobsAndTheirFiles) {
  const std::string sim = sim_->path();
  const TempDir notes;
  auto run = [&] {
    alarm(120);  // a stop that never comes fails the test, not the suite
    CatchStopSignals();
    RunTest(sim, 2, [&](const CParentTest& pt, int job) {
      if (job == 2) {
        tolvane_test::WriteFile(notes / "job2.tmp", std::to_string(getpid()));
        rename((notes / "job2.tmp").c_str(), (notes / "job2").c_str());
        pause();
      }
      if (job == 1) {
        tolvane_test::WriteFile(notes / "files", pt.JobFileName(1) + "\n" + pt.JobFileName(2));
        tolvane_test::WaitFor([&] { return tolvane_test::FileExists(notes / "job2"); });
        raise(SIGTERM);
      }
    });
  };
  EXPECT_EXIT(
      run(), testing::ExitedWithCode(1),
      "Error - Stopped by signal 15 \\(" + std::string(strsignal(SIGTERM)) + "\\).\nAborted.\n$");
  const pid_t job2 = static_cast<pid_t>(std::stol(ReadFile(notes / "job2")));
  EXPECT_TRUE(tolvane_test::EndsInTime(job2));
  std::istringstream files(ReadFile(notes / "files"));
  int no_file = 0;
  std::string folder;
  for (std::string path; std::getline(files, path); ++no_file) {
    EXPECT_FALSE(tolvane_test::FileExists(path)) << path;
    folder = std::filesystem::path(path).parent_path();
  }
  EXPECT_EQ(no_file, 2);
  // The run's own folder, which the stopped process could not clean up.
  if (!folder.empty()) std::filesystem::remove_all(folder);
}

}  // namespace
