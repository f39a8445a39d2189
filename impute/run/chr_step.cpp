// The chromosome step: one chromosome from its work file "%stg%02d.bin"
// through the Mendelian check, the family steps and the second stage to its
// result file "%stig%02d.bin". It talks to the rest of the run only through
// the result file, the screen and the report, so it can run in a forked job.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
#include "support/func_cores.h"
#include "support/func_format_errors.h"
#include "support/func_gcompress.h"
#include "support/func_geno_codes.h"
#include "support/func_threads.h"
#include "support/func_utilities.h"

namespace {

using geno::kMissing;

// The first ancestor pass, run before the added animals are imputed, trims
// its segments by a fixed rule of its own instead of trim_segm_fam.
constexpr SSegmTrim kFirstAncPassTrim = {0.1, 8};

// Stages of a chromosome step on the progress board, in the order a step
// passes them; the names are what the progress line shows.
enum EChrStage {
  kStageWaiting,
  kStageReading,
  kStageFamily,
  kStagePopulation,
  kStageRandomFill,
  kStageBeagle,
  kStageImpute2,
  kStagePedImpute,
  kStageWriting,
  kStageDone,
};
const char* const kChrStageNames[] = {
    "waiting",     "reading", "family imputation", "population imputation",
    "random fill", "beagle",  "impute2",           "pedimpute",
    "writing",     "done",
};
static_assert(sizeof kChrStageNames / sizeof kChrStageNames[0] == kStageDone + 1,
              "one name per stage");

// Confidence of the calls as they stand: 255 for a call (0..4), else 0.
// Returns the number of codes 5 or more (those given 0).
int SetObservedConfidence(const unsigned char* row, int n, unsigned char* gp) {
  int missing = 0;
  bytes16::V16 lanes = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        bytes16::PrefetchAhead(row + at);
        const bytes16::V16 absent = bytes16::AtLeast(bytes16::Load(row + at), kMissing);
        bytes16::Store(~absent, gp + at);
        lanes -= absent;
      },
      [&] {
        missing += bytes16::SumLanes(lanes);
        lanes = bytes16::V16{};
      });
  for (; k < n; ++k) {
    gp[k] = row[k] < kMissing ? conf::kObserved : conf::kNone;
    missing += row[k] >= kMissing;
  }
  return missing;
}

// Phased heterozygotes (3, 4) become unphased (1).
void DropPhase(unsigned char* row, int n) {
  for (int k = 0; k < n; ++k) row[k] = geno::DropPhase(row[k]);
}

// Gives m rows 0..nrow-1 of ncol cells. The storage of the previous
// chromosome is kept when its shape fits: fresh storage would cost the
// kernel a page fault and a cleared page for every 4 KB. Kept cells hold the
// previous chromosome's values; the chromosome step writes every row it reads.
void ShapeRows(SMatrix_uchar& m, int nrow, int ncol) {
  if (m.NoRow == nrow && m.NoCol == ncol && m.Row != nullptr) return;
  m.Allocate(nrow, ncol, SlabRows(ncol));
}

// Whether a second stage follows the family steps.
bool SecondStageRuns(const CMO& opt) {
  return opt.RunBeagleOn || opt.RunImpute2On || opt.RunPedImputeOn || opt.PopImpOn;
}

// A length in Mb of the map in the unit of MapPos: times map_scale when given.
double ToMapUnits(double mb, double map_scale) { return map_scale > 0.0 ? mb * map_scale : mb; }

}  // namespace

// Length of the chromosome and minimum segment length per chip, in the unit
// of MapPos, so that map_scale and a map of scaled positions give the same:
// from the chip's SNP density over the scaled length, or the values of
// min_segm_len_fam times map_scale.
void CImpute::SetMinSegmLenChr() {
  const CMO& opt = *Opt;
  const SChrInfo& chr = Chr[CurChr];
  const double scale = opt.Genotype->MapScale;
  const double length = ToMapUnits(chr.LengthMb, scale);
  ChrLengthMap = length;
  for (int c = 0; c < kNoChipEntry; ++c) MinSegmLenChr[c] = 0.0;
  if (opt.NoMinSegmLenFam == 0) {
    for (int c = 1; c <= kMaxChip; ++c) {
      if (!SNPList->ChipGtyp[c]) continue;
      const int n = chr.NoSNPChip[c];
      double len = length - 0.01 * length;
      // A chip without SNPs here, or a chromosome of length 0, has no
      // density: it takes the fallback above (0 for a chromosome of length 0).
      if (n > 0 && length > 0.0) {
        const double d = n / length;
        const double l = std::pow(8.0, 1.0 / std::pow(d, 0.3)) + 1.0 / d;
        if (l <= length) len = l;
      }
      MinSegmLenChr[c] = len;
    }
  } else {
    for (int c = 0; c < kNoChipEntry; ++c)
      MinSegmLenChr[c] = ToMapUnits(opt.MinSegmLenFam[c], scale);
  }
}

// Chip rows, map positions, records and the genotype matrix of the
// chromosome; row 0 of the genotype matrix is the unknown parent (all 5).
void CImpute::AllocChrWork() {
  const SChrInfo& chr = Chr[CurChr];
  const int no_chip = SNPList->NoChip;
  ChipSNP.assign(static_cast<size_t>(no_chip) + 1,
                 std::vector<unsigned char>(static_cast<size_t>(NoSNPChr), 0));
  std::fill(ChipSNP[0].begin(), ChipSNP[0].end(), 1);
  for (int c = 1; c <= no_chip; ++c)
    for (int k : chr.ChipSNPIdx[c]) ChipSNP[static_cast<size_t>(c)][static_cast<size_t>(k)] = 1;

  const double scale = Opt->Genotype->MapScale;
  MapPos.resize(static_cast<size_t>(NoSNPChr));
  for (int k = 0; k < NoSNPChr; ++k)
    MapPos[static_cast<size_t>(k)] = ToMapUnits(SNPMap[chr.FirstSNP + k]->Pos / 1000000.0, scale);

  EHI.assign(static_cast<size_t>(NoLGI) + 1, SEHIStat{});
  SNPStats.assign(static_cast<size_t>(NoSNPChr), SSNPStat{});
  ShapeRows(GtypMat, NoLGI + 1, NoSNPChr);
  Gtyp = GtypMat.Row;
  memset(Gtyp[0], kMissing, static_cast<size_t>(NoSNPChr));
}

void CImpute::ReleaseChrMatrices() {
  GPMat.Free();
  GtypMat.Free();
}

// The genotype and confidence matrices stay for the next chromosome
// (ReleaseChrMatrices frees them after the last one).
void CImpute::FreeChrWork() {
  GP = nullptr;
  Gtyp = nullptr;
  if (Opt->NoHapLibFile > 0) {
    LibMat.Free();
    LibGtyp = nullptr;
  }
  std::vector<double>().swap(MapPos);
  std::vector<SEHIStat>().swap(EHI);
  std::vector<SSNPStat>().swap(SNPStats);
  std::vector<std::vector<unsigned char>>().swap(ChipSNP);
  FreeFamilyWork();
}

// Reads the N records of the work file into the genotype rows. Records come
// in genotype-list order; each must be the animal expected at its place.
// The calls as read are counted, and each animal's imputation record starts
// with their missing rate, while the row is at hand.
SChrCallCount CImpute::ReadWorkFile() {
  const std::string name = WorkFileName(CurChr);
  const char* fname = name.c_str();
  FILE* f = OpenWorkFile(name, kFmtChrWorkHeader);

  std::vector<unsigned char> scratch(static_cast<size_t>(NoSNPChr));
  SChrCallCount counts;
  counts.Rows.reserve(static_cast<size_t>(NoLGI));
  CCallCounter counter = ChrCallCounter();
  const SGINode* node = Opt->Genotype->GIList.Head;
  for (int i = 0; i < NoLGI; ++i, node = node->Next) {
    std::int32_t code = 0;
    if (node == nullptr || !ReadWorkCode(f, code)) AbortBadFormat(fname, kFmtChrWorkAnimCode);
    const SRecord& rec = *node->Rec;
    const bool added = rec.Chip == 0;
    if ((added && code != -rec.Code) || (!added && code != rec.Code) || rec.LGIIdx < 1 ||
        rec.LGIIdx > NoLGI)
      AbortBadFormat(fname, kFmtChrWorkAnimOrder);
    unsigned char* row = Gtyp[rec.LGIIdx];
    ReadRow(f, fname, rec, row, scratch.data());
    CountRow(rec, counter, counts);
    SEHIStat& e = EHI[static_cast<size_t>(rec.LGIIdx)];
    e = SEHIStat{};
    e.SwitchSire = -1;
    e.SwitchDam = -1;
    e.MissOrg = Divide(counts.Rows.back().Slot[3], NoSNPChr);  // codes 5 or more
  }
  fclose(f);
  counts.SNPs = counter.SNPCounts();
  return counts;
}

// The row of one record: all missing for an added animal, else its block,
// whole or spread over the chip's places (scratch holds NoSNPChr codes).
void CImpute::ReadRow(FILE* f, const char* fname, const SRecord& rec, unsigned char* row,
                      unsigned char* scratch) const {
  if (rec.Chip == 0) {
    memset(row, kMissing, static_cast<size_t>(NoSNPChr));
    return;
  }
  const SGBlockRead got = ReadWorkBlock(f, Opt->Phased, scratch, NoSNPChr);
  if (!got.IsRow()) AbortBadFormat(fname, kFmtChrWorkRow);
  if (got.NoCode == NoSNPChr) {
    memcpy(row, scratch, static_cast<size_t>(NoSNPChr));
    return;
  }
  const SChrInfo& chr = Chr[CurChr];
  const int c = rec.Chip;
  if (c > SNPList->NoChip || got.NoCode != chr.NoSNPChip[c])
    AbortBadFormat(fname, kFmtChrWorkRowLength);
  memset(row, kMissing, static_cast<size_t>(NoSNPChr));
  const std::vector<int>& place = chr.ChipSNPIdx[c];
  for (int k = 0; k < got.NoCode; ++k) row[place[static_cast<size_t>(k)]] = scratch[k];
}

// The missing rates at the end of the step, from the call counts of the
// rows: codes 5 or more (none of classes 0..2), and the half-known codes
// 6..9 among them.
void CImpute::SetFinalMissRates(const SChrCallCount& counts) {
  size_t p = 0;
  for (const SGINode* node = Opt->Genotype->GIList.Head; node != nullptr; node = node->Next, ++p) {
    const SRowCallCount& r = counts.Rows[p];
    SEHIStat& e = EHI[static_cast<size_t>(node->Rec->LGIIdx)];
    e.MissFinal = Divide(r.Slot[3], NoSNPChr);
    e.Partial = Divide(r.HalfKnown, NoSNPChr);
    if (!Opt->PopImpOn) e.MissFam = e.MissFinal;
  }
}

void CImpute::OpenChrProgress() {
  const int no_chr = Opt->Genotype->NoChr;
  std::vector<std::string> names;
  for (int c = 1; c <= no_chr; ++c) names.push_back(std::to_string(Opt->Genotype->ChrNo[c]));
  ChrProgress.Open("chromosomes", names,
                   std::vector<std::string>(std::begin(kChrStageNames), std::end(kChrStageNames)),
                   ProgressIntervalS, ProgressClock);
}

int CImpute::LibThreads() const {
  if (NJob <= 1 || !ChrProgress.IsOpen()) return 1;
  const int cores = std::min(NJob, UsableCores());
  // A job that ended abnormally never shows done: its share stays unused.
  int open = 0;
  for (int c : ChrLaunchOrder()) open += ChrProgress.Stage(c - 1) < kStageDone ? 1 : 0;
  return std::clamp(cores / std::max(1, open), 1, kMaxLibThreads);
}

void CImpute::ChrStage(int stage) {
  ChrProgress.SetStage(CurChr - 1, stage);
  ChrProgress.Tick();
}

// Each family step may run long on a large herd: a due progress line is
// printed between them.
void CImpute::RunFamilySteps() {
  ImputeFromParent();
  InitCHaplo(MinNprgImp);
  ImputeFromPrg(kEveryParentPass, MinNprgImp);
  ChrProgress.Tick();
  RemoveMErr0k();
  for (int a = 1; a <= NoLGI; ++a) DropPhase(Gtyp[a], NoSNPChr);
  InitHaplo_Ped();
  ReconstructHaplo_Ped();
  AssignHap();
  ChrProgress.Tick();

  ImputeFromAnc(kFirstAncPass, kFirstAncPassTrim);
  ChrProgress.Tick();
  if (Opt->Genotype->GIList.NoAdded > 0) {
    ImputeFromPrg(kAddedAnimalsPass, MinNprgImp);
    RemoveMErr0k();
    for (int a = 1; a <= NoLGI; ++a) {
      EHI[static_cast<size_t>(a)].SwitchSire = -1;
      EHI[static_cast<size_t>(a)].SwitchDam = -1;
      DropPhase(Gtyp[a], NoSNPChr);
    }
    InitHaplo_Ped();
    ReconstructHaplo_Ped();
    AssignHap();
  }
  ImputeFromAnc(kFinalAncPass);
  RemoveMErr(kRemoveErrors, kAfterImputation, kKeepSNPErr);
}

// Exactly one second stage: an outside program, nothing, the random fill or
// population imputation.
void CImpute::RunSecondStage() {
  const CMO& opt = *Opt;
  if (opt.RunBeagleOn) {
    ChrStage(kStageBeagle);
    RunBeagle();
  } else if (opt.RunImpute2On) {
    ChrStage(kStageImpute2);
    RunImpute2();
  } else if (opt.RunPedImputeOn) {
    ChrStage(kStagePedImpute);
    RunPedImpute();
  } else if (!opt.PopImpOn) {
    // family imputation only
  } else if (opt.RandomFill) {
    ChrStage(kStageRandomFill);
    FillInAlleleFrq(0.5);
  } else {
    ChrStage(kStagePopulation);
    ImputePopChr();
  }
}

void CImpute::DoChr(int chr) {
  const CMO& opt = *Opt;
  CurChr = chr;
  NoSNPChr = Chr[chr].NoSNP;
  IsChrX = chr == ChrX;
  ChrStage(kStageReading);
  SetMinSegmLenChr();
  if (opt.PopImpOn) SplitChr2Segm();
  AllocChrWork();
  WriteChrStat1(ReadWorkFile());
  RemoveMErr(kRemoveErrors, kBeforeImputation, kSaveSNPErr);

  ShapeRows(GPMat, NoLGI + 1, NoSNPChr);
  GP = GPMat.Row;
  memset(GP[0], 0, static_cast<size_t>(NoSNPChr));  // row 0 has no animal
  // The missing rates after error removal come with the confidences, from
  // the same pass over the rows.
  for (int a = 1; a <= NoLGI; ++a) {
    SEHIStat& e = EHI[static_cast<size_t>(a)];
    e.MissNoErr = Divide(SetObservedConfidence(Gtyp[a], NoSNPChr, GP[a]), NoSNPChr);
    e.MissFam = e.MissNoErr;
  }

  if (opt.FamImpOn) {
    ChrStage(kStageFamily);
    RunFamilySteps();
  }
  // The family work (a conflict byte per animal and SNP among it) is not
  // read again before the checks after the second stage, which fill every
  // row they read: its memory goes to the second stage.
  if (SecondStageRuns(opt)) FreeFamilyWork();
  RunSecondStage();
  ChrStage(kStageWriting);
  RemoveMErr0k();
  RemoveMErr(opt.RemoveMErrOn, kAfterImputation, kSaveSNPErr);
  // One count of the final rows gives both the missing rates (in the
  // EHISTAT block) and the ANIMSTAT and SNPSTAT blocks that follow it.
  const SChrCallCount final_counts = CountChrCalls();
  SetFinalMissRates(final_counts);

  WriteChrStat2();
  WriteChrStat1(final_counts);
  SaveImpGtypChr();
  FreeChrWork();

  Info("Chromosome %2d done.", opt.Genotype->ChrNo[chr]);
  if (opt.RunBeagleOn) Info(" (beagle)");
  if (opt.RunImpute2On) Info(" (impute2)");
  if (opt.RunPedImputeOn) Info(" (pedimpute)");
  Info("\n");
  MyFlush();
  ChrStage(kStageDone);
}
