// The middle of the parentage test (PTest): parent check, the job plan, the
// jobs, the merge of the job files into parentage_test.txt with the
// candidate lists of the pseudo pedigree, the cut of conflicting parents and
// the count lines of the "Parentage" block.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/func_utilities.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest.h"

namespace {

constexpr std::uint64_t kMinPairsPerJob = 200;  // below: two jobs only
constexpr std::uint64_t kMinPairsTwoJobs = 40;  // below: no parallel jobs
constexpr int kOpenTries = 100;
constexpr int kMoreMatchesLine = 500;  // from this line of one progeny on: the remark
constexpr int kMinXSNPForSexCheck = 100;

// Format errors of a job file, each with its number.
enum EJobFileError {
  kNoIdentical = 100,
  kNoSex = 101,
  kNoSexEnd = 102,
  kNoSurrogate = 103,
  kBadLine = 106,  // a cut or malformed line, or a section without "FINISHED"
};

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
    const std::string& s = Line(kBadLine);
    if (s == "FINISHED") return false;
    out.clear();
    const char* p = s.c_str();
    while (*p != '\0') {
      char* end = nullptr;
      errno = 0;
      const long v = strtol(p, &end, 10);
      if (end == p || errno != 0 || v < -2 || v > INT32_MAX) Fail(kBadLine);
      out.push_back(v);
      p = end;
      while (*p == ' ') ++p;
    }
    if (out.empty() || (n >= 0 && static_cast<int>(out.size()) != n)) Fail(kBadLine);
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
  GetPairingOrder();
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

// Runs every job; each writes its own job file.
void CParentTest::RunJobs() {
  int g = 0;
  for (int i = 1; i <= NoLGI; ++i)
    if (LGI[i].Rec->Chip >= 1) ++g;
  int n = NJobParentage < 1 ? 1 : NJobParentage;
  const std::vector<SPTJob> jobs = PlanJobs(n, NoLGI, g, NoMismatchRec);
  NJobParentage = n;
  for (int j = 1; j <= n; ++j) {
    const SPTJob& job = jobs[static_cast<size_t>(j) - 1];
    Opt->JobNo = j;
    PTest_sub(job.FirstRow, job.LastRow, job.FirstRec, job.LastRec);
  }
  Opt->JobNo = 1;
}

namespace {

// The candidate part of a result line.
void PrintCandidate(FILE* out, const SRecord* rec, long cand, long opp, long cmp, bool more) {
  if (more) {
    fprintf(out, " There might be more matches for this individual!\n");
  } else if (cand >= 0) {
    fprintf(out, " %-20s %-7ld %-7ld\n", rec[cand].ID, opp, cmp);
  } else if (cand == -1) {
    fprintf(out, " No match\n");
  } else {
    fprintf(out, " Not tried\n");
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
    FILE* f = nullptr;
    for (int t = 0; t < kOpenTries && f == nullptr; ++t) {
      f = fopen(path.c_str(), "r");
      if (f == nullptr && t + 1 < kOpenTries) usleep(PollMicros);
    }
    if (f == nullptr)
      Abort("Failed to open %s after 100 tries.\nChild process %d finished abnormally.\n",
            path.c_str(), j);
    files.emplace_back(f, path);
  }

  const std::string out_path = Opt->OutputFolder + "parentage_test.txt";
  FILE* out = Myfopen(out_path.c_str(), "w");
  PrintLineText(70, '-', out, nullptr, "Parentage Test");
  fprintf(out, "Error rate threshold for mismatch   : %g\n", ErtMm);
  fprintf(out, "Error rate threshold for match      : %g\n", ErtM);
  fprintf(out,
          "A: individual call rate\nB: Sire call rate\nC: Dam call rate\n"
          "D: No. Mendelian inconsistencies\nE: No. loci compared\n");
  fprintf(out, "\n%-20s %-20s %-20s %-6s %-6s %-6s %-6s %-7s %-7s %-20s %-7s %-7s\n", "ID", "Sire",
          "Dam", "Check", "A", "B", "C", "D", "E", "Possible match", "D", "E");

  auto call_rate = [this](const SRecord* r) {
    if (r->Chip < 0) return 0.0;
    const size_t i = static_cast<size_t>(r->LGIIdx);
    return 1.0 - Divide(NoMissAuto[i] + NoMissX[i], NoPTSNP);
  };
  auto code_ok = [this](long code) { return code >= 1 && code <= Ped->NoAnim; };

  NoMatch = NoIdentical = NoSexConflict = 0;
  int no_line = 0;
  std::vector<long> v;
  for (CJobFile& jf : files) {
    if (jf.Line(kBadLine) != "Parentage test") jf.Fail(kBadLine);
    long last_p = -1;
    int run = 0;
    while (jf.Ints(7, v)) {
      if (!code_ok(v[0]) || (v[1] != 0 && v[1] != 1) || v[4] > Ped->NoAnim) jf.Fail(kBadLine);
      run = v[0] == last_p ? run + 1 : 1;
      last_p = v[0];
      const SRecord* p = &Rec[v[0]];
      fprintf(out, "%-20s %-20s %-20s %-6s %-6.3f %-6.3f %-6.3f ", p->ID, p->Sire->ID, p->Dam->ID,
              v[1] == 1 ? "Sire" : "Dam", call_rate(p), call_rate(p->Sire), call_rate(p->Dam));
      if (v[2] == -1) {
        fprintf(out, "%-7s %-7s", "-", "-");
      } else {
        fprintf(out, "%-7ld %-7ld", v[2], v[3]);
      }
      PrintCandidate(out, Rec, v[4], v[5], v[6], run >= kMoreMatchesLine);
      if (v[4] >= 0) ++NoMatch;
      ++no_line;
    }
  }
  if (no_line == 0) fprintf(out, "None\n");

  if (FindIdentical) {
    fprintf(out, "\n");
    PrintLineText(70, '-', out, nullptr, "Pairs of individuals with identical genotypes");
    fprintf(out, "Error rate threshold = %g\n", ErtI);
    fprintf(out, "\n%-20s %-20s %-20s %s\n", "ID1", "ID2", "No. non-matching SNP",
            "Total loci compared");
    for (CJobFile& jf : files) {
      if (jf.Line(kNoIdentical) != "IDENTICAL") jf.Fail(kNoIdentical);
      while (jf.Ints(4, v)) {
        if (!code_ok(v[0]) || !code_ok(v[1])) jf.Fail(kBadLine);
        const SRecord& a = Rec[v[0]];
        const SRecord& b = Rec[v[1]];
        fprintf(out, "%-20s %-20s %-20ld %-20ld", a.ID, b.ID, v[2], v[3]);
        if (a.Sire->Code != b.Sire->Code || a.Dam->Code != b.Dam->Code)
          fprintf(out, " Sires or dams are not the same");
        fprintf(out, "\n");
        ++NoIdentical;
      }
    }
    if (NoIdentical == 0) fprintf(out, "None\n");
  }
  fprintf(out, "\n");

  if (Opt->Genotype->ChrX > 0) {
    long no_x = 0;
    for (CJobFile& jf : files) {
      if (jf.Line(kNoSex) != "SEX") jf.Fail(kNoSex);
      if (!jf.Ints(1, v)) jf.Fail(kBadLine);
      no_x = v[0];
    }
    PrintLineText(70, '-', out, nullptr, "Sex conflits");
    fprintf(out, "Number of SNP on sex chromosome = %ld\n", no_x);
    fprintf(out, "Error rate threshold_sex = %g\n", ErtS);
    fprintf(out, "\n%-20s %-20s %s\n", "ID", "No. heterozygous loci", "Total loci compared");
    if (no_x < kMinXSNPForSexCheck) {
      for (CJobFile& jf : files)
        if (jf.Line(kNoSexEnd) != "FINISHED") jf.Fail(kNoSexEnd);
      fprintf(out, "Cannot proceed. The number of SNP on sex chromosome is too small.\n");
    } else {
      for (CJobFile& jf : files) {
        while (jf.Ints(3, v)) {
          if (!code_ok(v[0])) jf.Fail(kBadLine);
          fprintf(out, "%-20s %-20ld %ld\n", Rec[v[0]].ID, v[1], v[2]);
          ++NoSexConflict;
        }
      }
      if (NoSexConflict == 0) fprintf(out, "None\n");
    }
  }
  const bool written = fflush(out) == 0 && ferror(out) == 0;
  if (fclose(out) != 0 || !written) Abort("fwrite: Error writing to file.\n");

  if (Opt->PseudoPedOn) {
    std::vector<CLLGPrg>(static_cast<size_t>(NoLGI) + 1).swap(CandList);
    for (CJobFile& jf : files) {
      if (jf.Line(kNoSurrogate) != "SURROGATE") jf.Fail(kNoSurrogate);
      while (jf.Ints(-1, v)) {
        const size_t k = v.size();
        if (k < 2 || k % 2 != 0 || v[k - 1] != -1) jf.Fail(kBadLine);
        for (size_t i = 0; i + 1 < k; i += i == 0 ? 1 : 2)
          if (v[i] < 1 || v[i] > NoLGI) jf.Fail(kBadLine);
        CLLGPrg& list = CandList[static_cast<size_t>(v[0])];
        for (size_t i = 1; i + 1 < k; i += 2) {
          SPrgNode* node = list.AddAtEnd();
          node->Idx = static_cast<int>(v[i]);
          node->NoCompatible = static_cast<int>(v[i + 1]);
        }
      }
    }
  }
  for (CJobFile& jf : files) jf.Close(true);
}
