// Genotype statistics: the ANIMSTAT and SNPSTAT blocks of a chromosome
// (WriteChrStat1) and the files made from the merged records:
// "stat_anim.txt", "stat_snp.txt" (calls as read) and their "_imp" twins.
#include <cstdint>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/result/call_count.h"
#include "support/func_outfile.h"
#include "support/func_utilities.h"

namespace {

// Call class of each counted slot: 0, 1, 2, then 5 for missing and
// half-known calls (and any byte above 9).
constexpr int kClassOfSlot[4] = {0, 1, 2, 5};

// Slot[0] counts two alleles per call and Slot[1], the row CountRow selects for X males, one
// allele per call. Hence a class-1 call adds 1 or 0.5 to Allele2Sum and a class-2 call 2 or 1;
// e.g. three class-2 calls in Slot[0] and one class-1 call in Slot[1] give Allele2Sum 6.5 and
// NoAllele 7.
void FillSNPRecord(const SSNPCallCount& c, bool has_gp, SSNPStat& s) {
  s = SSNPStat{};
  for (int slot = 0; slot < 4; ++slot)
    s.CallCount[kClassOfSlot[slot]] = static_cast<float>(c.Slot[0][slot] + c.Slot[1][slot]);
  const std::int64_t called2 = std::int64_t{c.Slot[0][0]} + c.Slot[0][1] + c.Slot[0][2];
  const std::int64_t called1 = std::int64_t{c.Slot[1][0]} + c.Slot[1][1] + c.Slot[1][2];
  s.Allele2Sum =
      static_cast<float>(c.Slot[0][1] + 2.0 * c.Slot[0][2] + 0.5 * c.Slot[1][1] + c.Slot[1][2]);
  s.MissAllele = static_cast<float>(2.0 * c.Slot[0][3] + c.Slot[1][3]);
  s.NoAllele = static_cast<std::int32_t>(2 * called2 + called1);
  if (has_gp) {
    s.NoGP = c.NoGP;
    s.GPSum = static_cast<double>(c.GPSum) / 255.0;
  }
}

// Shares printed for one merged record (single precision, as the files show).
struct SCallShares {
  int N = 0;  // calls of classes 0..2
  float Call[3] = {};
};

// N is the number of calls of classes 0..2 and the shares are fractions of it; e.g. counts 10, 30,
// 60 give N 100 and shares 0.1, 0.3, 0.6.
SCallShares CallShares(const SSNPStat& s) {
  SCallShares r;
  const float n = s.CallCount[0] + s.CallCount[1] + s.CallCount[2];
  r.N = static_cast<int>(n);
  for (int b = 0; b < 3; ++b) r.Call[b] = static_cast<float>(Divide(s.CallCount[b], r.N));
  return r;
}

int ProgenyCount(const SRecord& rec) {
  return rec.PrgInfo != nullptr ? rec.PrgInfo->PrgList.Count : 0;
}

}  // namespace

// GPThresh is rounded to the integer confidence threshold the counter works with.
CCallCounter CImpute::ChrCallCounter() const { return CCallCounter(NoSNPChr, MyRound(GPThresh)); }

// The SNP counts take genotyped animals only; males on the sex chromosome
// apart.
void CImpute::CountRow(const SRecord& rec, CCallCounter& counter, SChrCallCount& counts) const {
  // Every list animal adds a row, in list order, which is the order of the ANIMSTAT block;
  // confidences are passed only when GP exists.
  const bool genotyped = rec.Chip >= 1;
  counts.Rows.push_back(counter.AddRow(Gtyp[rec.LGIIdx], GP != nullptr ? GP[rec.LGIIdx] : nullptr,
                                       genotyped, IsXMale(rec.Sex) ? 1 : 0));
}

SChrCallCount CImpute::CountChrCalls() const {
  SChrCallCount counts;
  counts.Rows.reserve(static_cast<size_t>(NoLGI));
  CCallCounter counter = ChrCallCounter();
  for (const SGINode* node = Opt->Genotype->GIList.Head; node != nullptr; node = node->Next)
    CountRow(*node->Rec, counter, counts);
  counts.SNPs = counter.SNPCounts();
  return counts;
}

void CImpute::WriteChrStat1(const SChrCallCount& counts) {
  const std::string name = ResultFileName(CurChr);
  const char* fname = name.c_str();
  FILE* f = Myfopen(fname, "ab+");
  // The per-animal block comes first; each row's four slots fill classes 0, 1, 2 and 5, and the
  // other fields stay zero apart from the GP sums.
  WriteTag(kTagAnimStat, f, fname);

  for (const SRowCallCount& r : counts.Rows) {
    SSNPStat anim = {};
    for (int slot = 0; slot < 4; ++slot)
      anim.CallCount[kClassOfSlot[slot]] = static_cast<float>(r.Slot[slot]);
    if (GP != nullptr) {
      anim.NoGP = r.NoGP;
      anim.GPSum = static_cast<double>(r.GPSum) / 255.0;
    }
    Myfwrite(&anim, sizeof anim, 1, f, fname);
  }

  // The SNP records are also kept in SNPStats after the file is closed; FillSNPRecord resets each
  // one, so NoMendelErr is written as 0 here.
  SNPStats.assign(static_cast<size_t>(NoSNPChr), SSNPStat{});
  for (int k = 0; k < NoSNPChr; ++k)
    FillSNPRecord(counts.SNPs[static_cast<size_t>(k)], GP != nullptr,
                  SNPStats[static_cast<size_t>(k)]);
  WriteTag(kTagSNPStat, f, fname);
  Myfwrite(SNPStats.data(), sizeof(SSNPStat), SNPStats.size(), f, fname);
  MyfcloseWritten(f, fname);
}

void CImpute::SaveAnimStat(const SSNPStat* stat, bool as_read) {
  const CMO& opt = *Opt;
  COutFile out(opt.OutputFolder + (as_read ? "stat_anim.txt" : "stat_anim_imp.txt"));
  FILE* f = out.Stream();
  fprintf(f, "* missing loci ignored.\n");
  fprintf(f, "%-30s %6s  %-8s %-8s %-8s %-8s %-8s %-14s", "ID", "Chip", "Call0*", "Call1*",
          "Call2*", "Call5", "Homo*", "Missing_allele");
  fprintf(f, "\n");

  const int x_snps = ChrX > 0 ? Chr[ChrX].NoSNP : 0;
  int p = 0;
  for (const SGINode* node = opt.Genotype->GIList.Head; node != nullptr; node = node->Next, ++p) {
    const SRecord& rec = *node->Rec;
    // Animals of chip 0 are skipped for the calls as read; in the imputed file they pass the same
    // progeny and call-rate filter as in genotypes_imp.txt.
    if (rec.Chip < 1) {
      if (as_read) continue;
      const SEHIStat& e = Merge.EHISum[static_cast<size_t>(rec.LGIIdx)];
      const double miss = opt.PopImpOn ? e.MissFinal : e.MissFam;
      if (ProgenyCount(rec) < opt.OutputMinFsize || opt.OutputMinCallRate > 1.0 - miss) continue;
    }
    // stat is indexed by list position p, the order of the ANIMSTAT records.
    const SSNPStat& s = stat[p];
    const SCallShares c = CallShares(s);
    // Call5 is the share of the map not called 0..2, so missing and half-known calls both count.
    const float call5 = static_cast<float>(Divide(NoSNP - c.N, NoSNP));
    const float homo = c.Call[0] + c.Call[2];
    // A hemizygous male carries one allele on each X SNP; e.g. 1000 SNPs with 50 on X give 1950
    // alleles instead of 2000.
    const double alleles = IsHemizygous(ChrX, rec.Sex) ? 2.0 * NoSNP - x_snps : 2.0 * NoSNP;
    const float miss_allele = static_cast<float>(Divide(s.MissAllele, alleles));
    fprintf(f, "%-30s %6d  %8.6f %8.6f %8.6f %8.6f %8.6f %14.6f", rec.ID, rec.Chip, c.Call[0],
            c.Call[1], c.Call[2], call5, homo, miss_allele);
    fprintf(f, "\n");
  }
  out.Commit();
}

void CImpute::SaveSNPStat(const SSNPStat* stat, bool as_read) {
  const CMO& opt = *Opt;
  const CGenotype& g = *opt.Genotype;
  COutFile out(opt.OutputFolder + (as_read ? "stat_snp.txt" : "stat_snp_imp.txt"));
  FILE* f = out.Stream();

  const int no_genotyped = g.GIList.Count - g.GIList.NoAdded;
  int males = 0;
  int p = 0;
  // Only the first no_genotyped animals are counted, the same individuals the header line names.
  for (const SGINode* node = g.GIList.Head; node != nullptr && p < no_genotyped;
       node = node->Next, ++p)
    males += IsHemizygous(ChrX, node->Rec->Sex);

  fprintf(f, "Stats are calculated on %d individuals. * missing loci ignored.\n", no_genotyped);
  fprintf(f, "%-50s %-3s %-10s %-8s %-8s %-8s %-8s %-8s %-8s %s\n", "SNPID", "Chr", "Pos", "Call0*",
          "Call1*", "Call2*", "Call5", "MAF*", "MissAlle", "MendelianErr");
  for (int j = 0; j < NoSNP; ++j) {
    const SSNPInfo& snp = *SNPMap[j];
    const SSNPStat& s = stat[j];
    const SCallShares c = CallShares(s);
    const float call5 = static_cast<float>(Divide(no_genotyped - c.N, no_genotyped));
    float maf = static_cast<float>(Divide(s.Allele2Sum, s.NoAllele));
    // The allele-2 frequency is folded so that the minor allele is reported: 0.7 becomes 0.3.
    if (maf > 0.5f) maf = 1.0f - maf;
    // On the X chromosome each counted male adds one allele instead of two; e.g. 100 animals with
    // 40 males give 160.
    const double alleles = snp.Chr == ChrX ? 2.0 * no_genotyped - males : 2.0 * no_genotyped;
    const float miss_allele = static_cast<float>(Divide(s.MissAllele, alleles));
    fprintf(f, "%-50s %-3d %-10d %8.6f %8.6f %8.6f %8.6f %8.6f %8.6f %d\n", snp.Name,
            g.ChrNo[snp.Chr], snp.Pos, c.Call[0], c.Call[1], c.Call[2], call5, maf, miss_allele,
            s.NoMendelErr);
  }
  out.Commit();
}
