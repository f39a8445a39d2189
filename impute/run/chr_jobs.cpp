// Chromosome jobs: with njob above 1 every chromosome step runs in a forked
// process of its own, largest chromosome first, at most njob at once. A job
// hands its results back only through its result file; the parent keeps how
// each job ended for the merge.
#include <cstdio>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "support/func_jobs.h"
#include "support/func_program_end.h"
#include "support/func_utilities.h"

namespace {

void PrintWaitingLine(int not_ended) {
  printf("Waiting for child jobs to finish ... (No. chromosomes remaining = %d)\n", not_ended);
  MyFlush();
}

}  // namespace

// The body of a chromosome job; the scheduler runs the teardown and ends the
// process after it. Every job starts from the parent's state after the
// set-up of the imputation and discards one random draw, so all jobs draw
// the same sequence.
void CImpute::RunChrJob(int chr, int launch_no) {
  Opt->IsMainJob = false;
  Opt->JobNo = launch_no;
  Rnd.URnd();
  DoChr(chr);
  std::vector<int>().swap(RefList);
}

// A chromosome whose job could not be started runs here once every job has
// ended, from the random state a job would have had; the generator is put
// back afterwards for the next such chromosome.
void CImpute::RunChrHere(int chr) {
  Warn("Warning: No job could be started for chromosome %d; it runs in the main process.\n",
       Opt->Genotype->ChrNo[chr]);
  const CMyRnd saved = Rnd;
  Rnd.URnd();
  DoChr(chr);
  Rnd = saved;
}

std::vector<int> CImpute::ChrLaunchOrder() const {
  const int no_chr = Opt->Genotype->NoChr;
  std::vector<int> key(static_cast<size_t>(no_chr) + 1, 0);
  std::vector<int> idx(static_cast<size_t>(no_chr) + 1, 0);
  for (int c = 1; c <= no_chr; ++c) {
    key[static_cast<size_t>(c)] = Chr[c].NoSNP;
    idx[static_cast<size_t>(c)] = c;
  }
  QSort_Idx_d(1, no_chr, key.data(), idx.data());
  std::vector<int> order;
  for (int k = 1; k <= no_chr; ++k) {
    const int c = idx[static_cast<size_t>(k)];
    if (Chr[c].NoSNP > 0) order.push_back(c);
  }
  return order;
}

void CImpute::DoParallel(const std::function<void()>& job_teardown) {
  SJobOps ops = ForkJobOps([this](int job, int launch_no) { RunChrJob(job + 1, launch_no); },
                           PrintWaitingLine, job_teardown);
  // While it waits, the parent shows the jobs' stages now and then.
  ops.Pause = [pause = ops.Pause, this] {
    pause();
    ChrProgress.Tick();
  };
  RunChrJobs(ops);
}

void CImpute::RunChrJobs(const SJobOps& ops) {
  // Job ids are chromosome indices less one.
  std::vector<int> jobs = ChrLaunchOrder();
  for (int& job : jobs) --job;
  ChrJobEnd = RunJobs(
      jobs, Opt->Genotype->NoChr, NJob, ops, [this](int job) { RunChrHere(job + 1); },
      [this](int job, const SJobEnd& end) { SayChrJobFailed(job + 1, end); });
}

// The other jobs run on and the merge stops the run later: the screen hears
// at once which job failed and how, and the progress line no longer lists
// it as running.
void CImpute::SayChrJobFailed(int chr, const SJobEnd& end) {
  ChrProgress.MarkEnded(chr - 1);
  const std::string how =
      end.Signal != 0 ? KilledBySignal(end.Signal) : Format("exit status %d", end.ExitCode);
  fprintf(stderr,
          "The job of chromosome %d finished abnormally (%s); the run stops once the other "
          "jobs have ended.\n",
          Opt->Genotype->ChrNo[chr], how.c_str());
}

bool CImpute::ChrJobFailed(int chr) const {
  const size_t j = static_cast<size_t>(chr - 1);
  return j < ChrJobEnd.size() && !ChrJobEnd[j].Normal();
}
