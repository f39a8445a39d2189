// The merge of the chromosome result files: completion check, the
// "Genotyping errors" and "Report" blocks, the statistics files, the output
// files and "org_vs_imp.txt". Every result file is read once, front to back,
// over three passes, the genotype writer and the GASTAT pass.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_format_errors.h"
#include "support/func_outfile.h"
#include "support/func_program_end.h"
#include "support/func_utilities.h"

namespace {

// The open result files of a merge, indexed by chromosome 1..NoChr, with the
// checked readers of their blocks. A wrong tag or a block cut short stops the
// run with the block's number.
class CResultFiles {
 public:
  explicit CResultFiles(int no_chr)
      : Names(static_cast<size_t>(no_chr) + 1), Files(static_cast<size_t>(no_chr) + 1, nullptr) {}

  void Open(int chr, const std::string& name) {
    FILE* f = Myfopen(name.c_str(), "rb");
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
    Names[static_cast<size_t>(chr)] = name;
    Files[static_cast<size_t>(chr)] = f;
  }
  FILE* At(int chr) const { return Files[static_cast<size_t>(chr)]; }
  FILE** Streams() { return Files.data(); }

  [[noreturn]] void Fail(int chr, EFormatError err) const {
    AbortBadFormat(Names[static_cast<size_t>(chr)].c_str(), err);
  }
  void Tag(int chr, const char* tag, EFormatError err) const {
    if (!ReadTag(tag, At(chr))) Fail(chr, err);
  }
  template <typename T>
  void Records(int chr, T* dst, size_t n, EFormatError err) const {
    if (n > 0 && Myfread(dst, sizeof(T), n, At(chr)) != n) Fail(chr, err);
  }
  void CloseAll() {
    for (FILE*& f : Files) {
      if (f != nullptr) fclose(f);
      f = nullptr;
    }
  }

 private:
  std::vector<std::string> Names;
  std::vector<FILE*> Files;
};

// Adds the class counts of one animal's record of a chromosome; a male's
// missing calls on the sex chromosome miss one allele, elsewhere two.
void AddAnimRecord(const SSNPStat& r, bool hemizygous, bool with_gp, SSNPStat& sum) {
  for (int b : {0, 1, 2, 5}) sum.CallCount[b] += r.CallCount[b];
  sum.MissAllele += hemizygous ? r.CallCount[5] : 2.0f * r.CallCount[5];
  if (with_gp) {
    sum.GPSum += r.GPSum;
    sum.NoGP += r.NoGP;
  }
}

// The seven per-SNP rates of an imputation record, summed and scaled alike.
constexpr double SEHIStat::*kEHIRates[] = {
    &SEHIStat::MissOrg, &SEHIStat::MissNoErr,      &SEHIStat::MissFam, &SEHIStat::MissFinal,
    &SEHIStat::Partial, &SEHIStat::UncertainPhase, &SEHIStat::Hetero};

void AddEHIRecord(const SEHIStat& r, double w, SEHIStat& sum) {
  for (double SEHIStat::*rate : kEHIRates) sum.*rate += r.*rate * w;
  sum.HapAccuracy += r.HapAccuracy * r.Hetero * w;
  sum.NoMErrSire += r.NoMErrSire;
  sum.NoMErrSireImp += r.NoMErrSireImp;
  sum.NoMErrDam += r.NoMErrDam;
  sum.NoMErrDamImp += r.NoMErrDamImp;
  sum.NoMErrEither += r.NoMErrEither;
  sum.NoMErrEitherImp += r.NoMErrEitherImp;
}

// The animal's run-wide shares; then adds its rates to the run totals.
void FinishEHISum(int no_snp, SEHIStat& e, SEHIStat& total) {
  e.HapAccuracy = Divide(e.HapAccuracy, e.Hetero);
  for (double SEHIStat::*rate : kEHIRates) {
    e.*rate /= no_snp;
    total.*rate += e.*rate;
  }
  total.HapAccuracy += e.HapAccuracy;
}

}  // namespace

void CImpute::CheckChrResult(int chr, int tries, unsigned wait_us) const {
  // A job that failed is reported even when its file looks complete; its
  // end is known, so there is nothing to wait for either.
  if (ChrJobFailed(chr)) AbortChildJob(chr);
  const std::string name = ResultFileName(chr);
  FILE* f = OpenWithRetry(name, "rb", tries, wait_us);
  if (f == nullptr)
    Abort(
        "Failed to open \"%s\" after 100 tries.\nAt least one child process finished abnormally.\n",
        name.c_str());
  const bool complete = EndsWithFinishMarker(f);
  fclose(f);
  if (!complete) AbortChildJob(chr);
}

void CImpute::AbortChildJob(int chr) const {
  const size_t j = static_cast<size_t>(chr - 1);
  const int sig = j < ChrJobEnd.size() ? ChrJobEnd[j].Signal : 0;
  if (sig != 0)
    Abort("At least one child job finished abnormally. (Chromosome %d, %s)\n",
          Opt->Genotype->ChrNo[chr], KilledBySignal(sig).c_str());
  Abort("At least one child job finished abnormally. (Chromosome %d)\n", Opt->Genotype->ChrNo[chr]);
}

namespace {

// One merge: the open result files, the run-wide records and the passes over
// the blocks, in file order.
class CMerge {
 public:
  explicit CMerge(CImpute& imp)
      : Imp(imp),
        G(*imp.Opt->Genotype),
        Files(G.NoChr),
        Anim(static_cast<size_t>(imp.NoLGI)),
        SNP(static_cast<size_t>(imp.NoSNP)),
        SNPErr(static_cast<size_t>(imp.NoSNP)),
        AnimChr(static_cast<size_t>(imp.NoLGI)) {
    for (int chr = 1; chr <= G.NoChr; ++chr) Files.Open(chr, imp.ResultFileName(chr));
  }

  // Blocks 1 to 3: call statistics and Mendelian errors of the calls as read.
  void AsReadPass() {
    SMErrTotal total = {};
    for (int chr = 1; chr <= G.NoChr; ++chr) {
      CallStats(chr, kFmtAnimStatAsRead, kFmtSNPStatAsRead, kNoConfidences);
      const SMErrTotal t = Errors(chr, kFmtSNPErrBefore);
      total.NoSNPErr[0] += t.NoSNPErr[0];
      total.NoMErr[0] += t.NoMErr[0];
      total.NoSetMissing[0] += t.NoSetMissing[0];
    }
    Imp.MErrTotal = total;
  }
  // Blocks 4 and 5: errors after imputation and the imputation records.
  void EHIPass() {
    std::fill(SNPErr.begin(), SNPErr.end(), 0);
    Imp.Merge.EHISum.assign(static_cast<size_t>(Imp.NoLGI) + 1, SEHIStat{});
    Imp.Merge.EHITotal = SEHIStat{};
    std::vector<SEHIStat> ehi_chr(static_cast<size_t>(Imp.NoLGI));
    for (int chr = 1; chr <= G.NoChr; ++chr) {
      (void)Errors(chr, kFmtSNPErrAfter);
      Files.Tag(chr, kTagEHIStat, kFmtEHIStat);
      Files.Records(chr, ehi_chr.data(), ehi_chr.size(), kFmtEHIStat);
      const double w = Imp.Chr[chr].NoSNP;
      for (int a = 1; a <= Imp.NoLGI; ++a)
        AddEHIRecord(ehi_chr[static_cast<size_t>(a - 1)], w,
                     Imp.Merge.EHISum[static_cast<size_t>(a)]);
    }
    for (int a = 1; a <= Imp.NoLGI; ++a)
      FinishEHISum(Imp.NoSNP, Imp.Merge.EHISum[static_cast<size_t>(a)], Imp.Merge.EHITotal);
  }
  // Blocks 6 and 7: call statistics of the imputed calls.
  void ImputedPass() {
    std::fill(Anim.begin(), Anim.end(), SSNPStat{});
    std::fill(SNP.begin(), SNP.end(), SSNPStat{});
    for (int chr = 1; chr <= G.NoChr; ++chr)
      CallStats(chr, kFmtAnimStatImp, kFmtSNPStatImp, kWithConfidences);
  }
  // Block 9: changes to the calls as read, summed per genotyped animal.
  std::vector<SGAltered> GAPass() {
    const int no_genotyped = G.GIList.Count - G.GIList.NoAdded;
    std::vector<SGAltered> totals(static_cast<size_t>(no_genotyped > 0 ? no_genotyped : 0),
                                  SGAltered{0, 0, 0});
    std::vector<SGAltered> chr_rec(totals.size());
    for (int chr = 1; chr <= G.NoChr; ++chr) {
      Files.Tag(chr, kTagGAStat, kFmtGAStat);
      Files.Records(chr, chr_rec.data(), chr_rec.size(), kFmtGAStat);
      for (size_t k = 0; k < totals.size(); ++k) {
        totals[k].NoAltered += chr_rec[k].NoAltered;
        totals[k].NoToMissing += chr_rec[k].NoToMissing;
        totals[k].NoToOther += chr_rec[k].NoToOther;
      }
    }
    return totals;
  }
  // The statistics files of the records read so far (the calls as read, or
  // the imputed ones).
  static constexpr bool kAsRead = true, kImputed = false;
  void SaveStats(bool as_read) {
    for (size_t j = 0; j < SNP.size(); ++j) SNP[j].NoMendelErr = SNPErr[j];
    Imp.SaveAnimStat(Anim.data(), as_read);
    Imp.SaveSNPStat(SNP.data(), as_read);
  }
  FILE** Streams() { return Files.Streams(); }
  void CloseAll() { Files.CloseAll(); }

 private:
  // with_gp: the blocks hold the confidence sums too.
  static constexpr bool kWithConfidences = true, kNoConfidences = false;
  void CallStats(int chr, EFormatError anim_err, EFormatError snp_err, bool with_gp) {
    Files.Tag(chr, kTagAnimStat, anim_err);
    Files.Records(chr, AnimChr.data(), AnimChr.size(), anim_err);
    size_t p = 0;
    for (const SGINode* node = G.GIList.Head; node != nullptr && p < Anim.size();
         node = node->Next, ++p) {
      const bool hemizygous = Imp.IsHemizygous(chr, node->Rec->Sex);
      AddAnimRecord(AnimChr[p], hemizygous, with_gp, Anim[p]);
    }
    const SChrInfo& c = Imp.Chr[chr];
    Files.Tag(chr, kTagSNPStat, snp_err);
    Files.Records(chr, SNP.data() + c.FirstSNP, static_cast<size_t>(c.NoSNP), snp_err);
  }
  SMErrTotal Errors(int chr, EFormatError err) {
    const SChrInfo& c = Imp.Chr[chr];
    SMErrTotal t = {};
    Files.Tag(chr, kTagSNPErrStat, err);
    Files.Records(chr, &t, 1, err);
    Files.Records(chr, SNPErr.data() + c.FirstSNP, static_cast<size_t>(c.NoSNP), err);
    return t;
  }

  CImpute& Imp;
  const CGenotype& G;
  CResultFiles Files;
  std::vector<SSNPStat> Anim;        // genotype-list order
  std::vector<SSNPStat> SNP;         // map order
  std::vector<std::int32_t> SNPErr;  // Mendelian errors per SNP of the map
  std::vector<SSNPStat> AnimChr;     // one chromosome's ANIMSTAT records
};

// A run that completes with calls left missing in a genotype file says so
// beside its end, with their share of the file's calls.
void WarnCallsLeftMissing(const char* file_name, const SCallsWritten& written) {
  if (written.missing_ct == 0) return;
  Warn(
      "Warning: %.4f%% of the calls in \"%s\" are left missing (%lld of %lld).\n\n",
      100.0 * Divide(static_cast<double>(written.missing_ct), static_cast<double>(written.call_ct)),
      file_name, static_cast<long long>(written.missing_ct),
      static_cast<long long>(written.call_ct));
}

}  // namespace

void CImpute::ReadChrStat() {
  const CMO& opt = *Opt;
  const int no_chr = opt.Genotype->NoChr;
  for (int chr = 1; chr <= no_chr; ++chr) CheckChrResult(chr, 100, 500000);
  if (NJob > 1) Info("All child jobs finished normally.\n");

  CMerge merge(*this);
  merge.AsReadPass();
  if (opt.NoPedFile > 0) PrintErrorBlock(MErrTotal);
  merge.SaveStats(CMerge::kAsRead);
  merge.EHIPass();
  PrintReportBlock();
  merge.ImputedPass();
  merge.SaveStats(CMerge::kImputed);
  const SWrittenCalls written = SaveHaploGeno(merge.Streams());
  if (opt.ImpVsOrg) SaveGA(merge.GAPass().data());
  merge.CloseAll();
  WarnCallsLeftMissing("genotypes_imp.txt", written.Imp);
  WarnCallsLeftMissing("genotypes_imp_chip0.txt", written.Chip0);

  for (int chr = 1; chr <= no_chr; ++chr) remove(ResultFileName(chr).c_str());
  if (opt.PopImpOn) std::vector<int>().swap(RefList);
}

void CImpute::PrintErrorBlock(const SMErrTotal& t) const {
  const double cells = static_cast<double>(NoSNP) * NoLGI;
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Genotyping errors");
  Info("No. SNP with error                  : %7d out of %d\n", t.NoSNPErr[0], NoSNP);
  Info("Mendelian errors                    : %7.4f%% (%" PRId64 ")\n",
       100.0 * Divide(static_cast<double>(t.NoMErr[0]), cells), t.NoMErr[0]);
  Info("Genotypes updated to missing        : %7.4f%% (%" PRId64 ")\n",
       100.0 * Divide(static_cast<double>(t.NoSetMissing[0]), cells), t.NoSetMissing[0]);
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}

void CImpute::PrintReportBlock() const {
  const CMO& opt = *Opt;
  const CGenotype& g = *opt.Genotype;
  const int n = NoLGI;
  Info("\n");
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Report");
  Info("No. genotyped individuals           : %d", n);
  if (opt.AddUngen) Info(" (%d+%d)", g.GIList.Count - g.GIList.NoAdded, g.GIList.NoAdded);
  Info("\n");
  Info("No. SNP                             : %d\n", NoSNP);
  Info("No. chromosomes                     : %d\n", g.NoChr);
  if (opt.FamImpOn) {
    Info("Heterozygous loci                   : %7.4f%%\n",
         100.0 * Divide(Merge.EHITotal.Hetero, n));
    Info("       uncertain phase              : %7.4f%%\n",
         100.0 * Divide(Merge.EHITotal.UncertainPhase, n));
  }
  const double remaining = opt.PopImpOn ? Merge.EHITotal.MissFinal : Merge.EHITotal.MissFam;
  Info("Missing                             : %7.4f%%\n",
       100.0 * Divide(Merge.EHITotal.MissNoErr, n));
  Info("Infered                             : %7.4f%%\n",
       100.0 * Divide(Merge.EHITotal.MissNoErr - remaining, n));
  Info("Missing remaining                   : %7.4f%%\n", 100.0 * Divide(remaining, n));
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}

void CImpute::SaveGA(const SGAltered* totals) {
  const CMO& opt = *Opt;
  const CGenotype& g = *opt.Genotype;
  const int no_genotyped = g.GIList.Count - g.GIList.NoAdded;
  std::vector<const SRecord*> recs;
  std::vector<double> rate(static_cast<size_t>(no_genotyped > 0 ? no_genotyped : 0));
  std::vector<int> order(rate.size());
  double max_rate = 0.0;
  int p = 0;
  for (const SGINode* node = g.GIList.Head; node != nullptr && p < no_genotyped;
       node = node->Next, ++p) {
    const SRecord* rec = node->Rec;
    recs.push_back(rec);
    const int chip_snps = rec->Chip >= 1 ? SNPList->NoSNPChip[rec->Chip] : 0;
    rate[static_cast<size_t>(p)] = Divide(totals[p].NoAltered, chip_snps);
    order[static_cast<size_t>(p)] = p;
    if (rate[static_cast<size_t>(p)] > max_rate) max_rate = rate[static_cast<size_t>(p)];
  }
  if (p > 0) QSort_Idx(0, p - 1, rate.data(), order.data());

  const std::string name = opt.OutputFolder + "org_vs_imp.txt";
  COutFile out(name);
  FILE* f = out.Stream();
  fprintf(f, "A: Total no. of original genotypes altered\n");
  fprintf(f, "B: No. original genotypes updated to missing\n");
  fprintf(f, "C: No. original genotypes updated to another genotype\n");
  fprintf(f, "%-30s %4s %7s %7s  %7s %7s  %7s %7s\n", "ID", "Chip", "A", "%", "B", "%", "C", "%");
  for (int i = 0; i < p; ++i) {
    const int k = order[static_cast<size_t>(i)];
    const SRecord& rec = *recs[static_cast<size_t>(k)];
    const SGAltered& t = totals[k];
    const double chip_snps = rec.Chip >= 1 ? SNPList->NoSNPChip[rec.Chip] : 0;
    fprintf(f, "%-30s %4d %7d %7.4f  %7d %7.4f  %7d %7.4f\n", rec.ID, rec.Chip, t.NoAltered,
            100.0 * Divide(t.NoAltered, chip_snps), t.NoToMissing,
            100.0 * Divide(t.NoToMissing, chip_snps), t.NoToOther,
            100.0 * Divide(t.NoToOther, chip_snps));
  }
  out.Commit();
  if (max_rate > 0.005)
    Warn("Warning: Maximum change in original genotypes : %g%%\n\n", 100.0 * max_rate);
}
