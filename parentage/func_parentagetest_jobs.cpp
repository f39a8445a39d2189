// The middle of the parentage test (PTest): parent check, the job plan, the
// jobs, the merge of the job files into parentage_test.txt with the
// candidate lists of the pseudo pedigree, the cut of conflicting parents and
// the count lines of the "Parentage" block.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"
#include "parentage/func_parentagetest_rows.h"
#include "support/func_format_errors.h"
#include "support/func_jobs.h"
#include "support/func_outfile.h"
#include "support/func_program_end.h"
#include "support/func_stop_files.h"
#include "support/func_utilities.h"

namespace {

constexpr std::uint64_t kMinPairsPerJob = 200;  // below: two jobs only
constexpr std::uint64_t kMinPairsTwoJobs = 40;  // below: no parallel jobs
constexpr int kOpenTries = 100;
constexpr int kMoreMatchesLine = 500;  // from this line of one progeny on: the remark

// One job file read line by line; every line must be complete.
class CJobFile {
 public:
  CJobFile(FILE* f, std::string path) : f_(f), path_(std::move(path)) {}
  CJobFile(const CJobFile&) = delete;
  CJobFile& operator=(const CJobFile&) = delete;
  CJobFile(CJobFile&& o) noexcept : f_(o.f_), path_(std::move(o.path_)) { o.f_ = nullptr; }
  ~CJobFile() {
    if (f_ != nullptr) fclose(f_);
  }

  [[noreturn]] void Fail(int number) const {
    Abort("Format of parentage file \"%s\" is invalid. (%d)\n", path_.c_str(), number);
  }

  // The next line without its line feed; a file ending inside a line or
  // before the line is there fails with number.
  const std::string& Line(int number) {
    line_.clear();
    int c;
    while ((c = fgetc(f_)) != EOF && c != '\n') line_.push_back(static_cast<char>(c));
    if (c == EOF) Fail(number);
    return line_;
  }

  // The next line as exactly n integers (n = -1: any number), or false for
  // the line "FINISHED".
  bool Ints(int n, std::vector<long>& out) {
    const std::string& s = Line(kFmtJobBadLine);
    if (s == "FINISHED") return false;
    out.clear();
    const char* p = s.c_str();
    while (*p != '\0') {
      char* end = nullptr;
      errno = 0;
      const long v = strtol(p, &end, 10);
      if (end == p || errno != 0 || v < -2 || v > INT32_MAX) Fail(kFmtJobBadLine);
      out.push_back(v);
      p = end;
      while (*p == ' ') ++p;
    }
    if (out.empty() || (n >= 0 && static_cast<int>(out.size()) != n)) Fail(kFmtJobBadLine);
    return true;
  }

  void Close(bool remove_file) {
    fclose(f_);
    f_ = nullptr;
    if (remove_file) remove(path_.c_str());
  }

 private:
  FILE* f_;
  std::string path_;
  std::string line_;
};

}  // namespace

// Row starts from the budget of pairs per job; every start is clamped to
// the list, so surplus jobs get empty ranges. 64-bit throughout.
std::vector<SPTJob> CParentTest::PlanJobs(int& n, int no_lgi, int g, int no_rec) {
  std::vector<SPTJob> jobs;
  if (n <= 1) {
    n = 1;
    jobs.push_back({no_lgi - g + 1, no_lgi, 0, no_rec - 1});
    return jobs;
  }
  const std::uint64_t gg = static_cast<std::uint64_t>(g > 0 ? g : 0);
  const std::uint64_t pairs = gg * (gg > 0 ? gg - 1 : 0) / 2;
  std::uint64_t budget = pairs / static_cast<std::uint64_t>(n);
  if (budget < kMinPairsPerJob) {
    n = 2;
    budget = pairs / 2;
  }
  if (budget < kMinPairsTwoJobs)
    Abort("Number of individuals is too small. Cannot run parallel jobs.\n");

  std::vector<std::int64_t> b(static_cast<size_t>(n), 0);
  for (int k = 0; k + 1 < n; ++k) {
    const std::int64_t s = b[static_cast<size_t>(k)];
    std::uint64_t total = 0;
    std::int64_t added = 0;
    for (std::int64_t t = 0; s + t < g; ++t) {
      const std::uint64_t row = static_cast<std::uint64_t>(g - s - 1 - t);
      if (total + row > budget) break;
      total += row;
      ++added;
    }
    b[static_cast<size_t>(k) + 1] = std::min<std::int64_t>(s + added + 1, g);
  }
  std::vector<int> start(static_cast<size_t>(n) + 2);
  start[1] = no_lgi - g + 1;
  for (int j = 2; j <= n; ++j)
    start[static_cast<size_t>(j)] = static_cast<int>(b[static_cast<size_t>(j) - 1]) + no_lgi - g;
  start[static_cast<size_t>(n) + 1] = no_lgi + 1;

  const int per_job = no_rec / n;
  for (int j = 1; j <= n; ++j) {
    SPTJob job;
    job.FirstRow = start[static_cast<size_t>(j)];
    job.LastRow = start[static_cast<size_t>(j) + 1] - 1;
    if (j == 1) {
      job.FirstRec = (n - 1) * per_job;
      job.LastRec = no_rec - 1;
    } else {
      job.FirstRec = (j - 2) * per_job;
      job.LastRec = (j - 1) * per_job - 1;
    }
    jobs.push_back(job);
  }
  return jobs;
}

void CParentTest::PTest() {
  Opt->JobNo = 1;
  NoRemoved = 0;
  MyFlush();
  CountMissing();
  CheckParents();
  if (RemoveConflict && Opt->PseudoPedOn) {
    for (const SPTMismatch& m : MismatchRec) {
      if (m.NoOppHom <= 0) continue;
      if (m.IsSire) {
        m.Rec->PseudoSire = &Rec[0];
      } else {
        m.Rec->PseudoDam = &Rec[0];
      }
    }
  }
  RunJobs();
  MergeJobFiles();
  if (RemoveConflict) CutConflicts();

  if (NoMatch > 0) Info("%-46s: %d\n", "No. progeny-parent matches", NoMatch);
  if (FindIdentical) Info("%-46s: %d\n", "No. pairs of identical genotypes", NoIdentical);
  if (Opt->Genotype->ChrX > 0) Info("%-46s: %d\n", "No. sex conflicts", NoSexConflict);
  if (NoRemoved > 0)
    Info("%-46s: \"%s\"\n", "Updated pedigree", (Opt->OutputFolder + "pedigree.txt").c_str());
  if (ExitAfterTest) RemoveWorkFiles();
}

// Runs every job; each writes its own job file. Jobs 2..n run in forked
// processes while the main process runs job 1; a job whose process cannot be
// made runs in the main process after the others have ended. A job that
// ended with an error status or a signal stops the run.
void CParentTest::RunJobs() {
  int g = 0;
  for (int i = 1; i <= NoLGI; ++i)
    if (LGI[i].Rec->Chip >= 1) ++g;
  int n = NJobParentage < 1 ? 1 : NJobParentage;
  const std::vector<SPTJob> jobs = PlanJobs(n, NoLGI, g, NoMismatchRec);
  NJobParentage = n;
  std::vector<std::string> job_files;
  for (int j = 1; j <= n; ++j) job_files.push_back(JobFileName(j));
  RemoveAtSignalStop(job_files);
  // Job ids of the scheduler are job numbers less one.
  auto run_job = [this, &jobs](int job_no) {
    const SPTJob& job = jobs[static_cast<size_t>(job_no) - 1];
    Opt->JobNo = job_no;
    PTest_sub(job.FirstRow, job.LastRow, job.FirstRec, job.LastRec);
    if (JobDone) JobDone(job_no);
  };
  if (n == 1) {
    run_job(1);
    return;
  }
  const SJobOps ops = ForkJobOps(
      [this, &run_job](int job, int) {
        Opt->IsMainJob = false;
        run_job(job + 1);
      },
      [](int) {
        puts("Waiting for child jobs to finish...");
        MyFlush();
      });
  CJobSet set(n, ops);
  std::vector<int> not_started;
  for (int j = 2; j <= n; ++j)
    if (!set.Start(j - 1)) not_started.push_back(j);
  run_job(1);
  set.WaitAll();
  for (const int j : not_started) {
    set.MarkRanHere(j - 1);
    run_job(j);
  }
  Opt->JobNo = 1;
  for (int j = 2; j <= n; ++j) {
    const SJobEnd& end = set.End(j - 1);
    if (end.Normal()) continue;
    if (end.Signal != 0)
      Abort("Child process %d finished abnormally (\"%s\", %s).\n", j, JobFileName(j).c_str(),
            KilledBySignal(end.Signal).c_str());
    Abort("Child process %d finished abnormally (\"%s\").\n", j, JobFileName(j).c_str());
  }
}

namespace {

// The merge of the job files into parentage_test.txt: one method per
// section, each reading that section of every job file in job order.
class CMerge {
 public:
  CMerge(CParentTest& pt, std::vector<CJobFile>& files, FILE* out)
      : pt_(pt), files_(files), out_(out) {}

  void Head() const;
  void Candidates();
  void Identical();
  void Sex();
  void Surrogate();

 private:
  bool CodeOk(long code) const { return code >= 1 && code <= pt_.Ped->NoAnim; }
  double CallRate(const SRecord* r) const {
    if (r->Chip < 0) return 0.0;
    const size_t i = static_cast<size_t>(r->LGIIdx);
    return 1.0 - Divide(pt_.NoMissAuto[i] + pt_.NoMissX[i], pt_.NoPTSNP);
  }
  void CandidateLine(bool more);

  CParentTest& pt_;
  std::vector<CJobFile>& files_;
  FILE* out_;
  std::vector<long> v_;  // the fields of the line in hand
};

void CMerge::Head() const {
  PrintLineText(kReportWidth, '-', out_, nullptr, "Parentage Test");
  fprintf(out_, "Error rate threshold for mismatch   : %g\n", pt_.ErtMm);
  fprintf(out_, "Error rate threshold for match      : %g\n", pt_.ErtM);
  fprintf(out_,
          "A: individual call rate\nB: Sire call rate\nC: Dam call rate\n"
          "D: No. Mendelian inconsistencies\nE: No. loci compared\n");
  fprintf(out_, "\n%-20s %-20s %-20s %-6s %-6s %-6s %-6s %-7s %-7s %-20s %-7s %-7s\n", "ID", "Sire",
          "Dam", "Check", "A", "B", "C", "D", "E", "Possible match", "D", "E");
}

// One result line from the job line "P role D E cand opp cmp" in v_; more:
// the remark replaces the candidate part.
void CMerge::CandidateLine(bool more) {
  const SRecord* p = &pt_.Rec[v_[0]];
  fprintf(out_, "%-20s %-20s %-20s %-6s %-6.3f %-6.3f %-6.3f ", p->ID, p->Sire->ID, p->Dam->ID,
          v_[1] == 1 ? "Sire" : "Dam", CallRate(p), CallRate(p->Sire), CallRate(p->Dam));
  if (v_[2] == -1) {
    fprintf(out_, "%-7s %-7s", "-", "-");
  } else {
    fprintf(out_, "%-7ld %-7ld", v_[2], v_[3]);
  }
  const long cand = v_[4];
  if (more) {
    fprintf(out_, " There might be more matches for this individual!\n");
  } else if (cand >= 0) {
    fprintf(out_, " %-20s %-7ld %-7ld\n", pt_.Rec[cand].ID, v_[5], v_[6]);
  } else if (cand == -1) {
    fprintf(out_, " No match\n");
  } else {
    fprintf(out_, " Not tried\n");
  }
}

// The remark stands from the 500th line of one progeny on (a run of lines
// with the same progeny in one file).
void CMerge::Candidates() {
  int no_line = 0;
  for (CJobFile& jf : files_) {
    if (jf.Line(kFmtJobBadLine) != "Parentage test") jf.Fail(kFmtJobBadLine);
    long last_p = -1;
    int run = 0;
    while (jf.Ints(7, v_)) {
      if (!CodeOk(v_[0]) || (v_[1] != 0 && v_[1] != 1) || v_[4] == 0 || v_[4] > pt_.Ped->NoAnim)
        jf.Fail(kFmtJobBadLine);
      run = v_[0] == last_p ? run + 1 : 1;
      last_p = v_[0];
      CandidateLine(run >= kMoreMatchesLine);
      if (v_[4] >= 0) ++pt_.NoMatch;
      ++no_line;
    }
  }
  if (no_line == 0) fprintf(out_, "None\n");
}

void CMerge::Identical() {
  fprintf(out_, "\n");
  PrintLineText(kReportWidth, '-', out_, nullptr, "Pairs of individuals with identical genotypes");
  fprintf(out_, "Error rate threshold = %g\n", pt_.ErtI);
  fprintf(out_, "\n%-20s %-20s %-20s %s\n", "ID1", "ID2", "No. non-matching SNP",
          "Total loci compared");
  for (CJobFile& jf : files_) {
    if (jf.Line(kFmtJobNoIdentical) != "IDENTICAL") jf.Fail(kFmtJobNoIdentical);
    while (jf.Ints(4, v_)) {
      if (!CodeOk(v_[0]) || !CodeOk(v_[1])) jf.Fail(kFmtJobBadLine);
      const SRecord& a = pt_.Rec[v_[0]];
      const SRecord& b = pt_.Rec[v_[1]];
      fprintf(out_, "%-20s %-20s %-20ld %-20ld", a.ID, b.ID, v_[2], v_[3]);
      if (a.Sire->Code != b.Sire->Code || a.Dam->Code != b.Dam->Code)
        fprintf(out_, " Sires or dams are not the same");
      fprintf(out_, "\n");
      ++pt_.NoIdentical;
    }
  }
  if (pt_.NoIdentical == 0) fprintf(out_, "None\n");
}

// Every file's count line comes first: the head shows the count (the last
// file's) before the lines.
void CMerge::Sex() {
  long no_x = 0;
  for (CJobFile& jf : files_) {
    if (jf.Line(kFmtJobNoSex) != "SEX") jf.Fail(kFmtJobNoSex);
    if (!jf.Ints(1, v_)) jf.Fail(kFmtJobBadLine);
    no_x = v_[0];
  }
  PrintLineText(kReportWidth, '-', out_, nullptr, "Sex conflits");
  fprintf(out_, "Number of SNP on sex chromosome = %ld\n", no_x);
  fprintf(out_, "Error rate threshold_sex = %g\n", pt_.ErtS);
  fprintf(out_, "\n%-20s %-20s %s\n", "ID", "No. heterozygous loci", "Total loci compared");
  if (no_x < parentage::kMinXSNPForSexCheck) {
    for (CJobFile& jf : files_)
      if (jf.Line(kFmtJobNoSexEnd) != "FINISHED") jf.Fail(kFmtJobNoSexEnd);
    fprintf(out_, "Cannot proceed. The number of SNP on sex chromosome is too small.\n");
    return;
  }
  for (CJobFile& jf : files_) {
    while (jf.Ints(3, v_)) {
      if (!CodeOk(v_[0])) jf.Fail(kFmtJobBadLine);
      fprintf(out_, "%-20s %-20ld %ld\n", pt_.Rec[v_[0]].ID, v_[1], v_[2]);
      ++pt_.NoSexConflict;
    }
  }
  if (pt_.NoSexConflict == 0) fprintf(out_, "None\n");
}

// Lines "z (partner compat)* -1": the nodes are appended to z's list in
// file order.
void CMerge::Surrogate() {
  std::vector<CLLGPrg>(static_cast<size_t>(pt_.NoLGI) + 1).swap(pt_.CandList);
  for (CJobFile& jf : files_) {
    if (jf.Line(kFmtJobNoSurrogate) != "SURROGATE") jf.Fail(kFmtJobNoSurrogate);
    while (jf.Ints(-1, v_)) {
      const size_t k = v_.size();
      if (k < 2 || k % 2 != 0 || v_[k - 1] != -1) jf.Fail(kFmtJobBadLine);
      for (size_t i = 0; i + 1 < k; i += i == 0 ? 1 : 2)
        if (v_[i] < 1 || v_[i] > pt_.NoLGI) jf.Fail(kFmtJobBadLine);
      CLLGPrg& list = pt_.CandList[static_cast<size_t>(v_[0])];
      for (size_t i = 1; i + 1 < k; i += 2) {
        SPrgNode* node = list.AddAtEnd();
        node->Idx = static_cast<int>(v_[i]);
        node->NoCompatible = static_cast<int>(v_[i + 1]);
      }
    }
  }
}

}  // namespace

// Merges the job files section by section, in job order, into
// parentage_test.txt, and rebuilds the candidate lists; removes the job
// files. A missing file, a missing section or a cut line stops the run.
void CParentTest::MergeJobFiles() {
  const int n = NJobParentage;
  std::vector<CJobFile> files;
  files.reserve(static_cast<size_t>(n));
  for (int j = 1; j <= n; ++j) {
    const std::string path = JobFileName(j);
    FILE* f = OpenWithRetry(path, "r", kOpenTries, PollMicros);
    if (f == nullptr)
      Abort("Failed to open %s after 100 tries.\nChild process %d finished abnormally.\n",
            path.c_str(), j);
    files.emplace_back(f, path);
  }

  NoMatch = NoIdentical = NoSexConflict = 0;
  const std::string out_path = Opt->OutputFolder + "parentage_test.txt";
  COutFile out(out_path);
  CMerge merge(*this, files, out.Stream());
  merge.Head();
  merge.Candidates();
  if (FindIdentical) merge.Identical();
  fprintf(out.Stream(), "\n");
  if (Opt->Genotype->ChrX > 0) merge.Sex();
  out.Commit();
  if (Opt->PseudoPedOn) merge.Surrogate();
  for (CJobFile& jf : files) jf.Close(true);
}
