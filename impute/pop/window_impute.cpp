// Window imputation (PopImpute): one window of one chip on the chromosome.
// Every segment gets its haplotype libraries; every target animal of the
// chip has its haplotypes phased from the library where needed, searched in
// it, and filled from the two matches; an animal whose second haplotype
// finds no match over the segment may be filled piece by piece from the
// sub-segments. On request a summary of the window's segments is written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_haplib_section.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/pop/code_split.h"
#include "impute/pop/lib_rows.h"
#include "impute/pop/search_screen.h"
#include "support/func_geno_codes.h"
#include "support/func_threads.h"
#include "support/func_utilities.h"

namespace {

constexpr double kKnown = 0.99;
constexpr double kUnphasedRatio = 0.03;
constexpr int kMinChipSNPToPhase = 10;
constexpr int kMinSpanMode1 = 10;
constexpr int kMinChipSNPOwnLib = 12;
constexpr int kFewChipSNP = 10;
constexpr double kTrimShare = 0.05;
// Lines of a turn's codes and confidences asked for during the turn before.
constexpr int kTurnLines = 16;

// Asks for the first lines of the n bytes at p (n >= 0).
[[gnu::always_inline]] inline void PrefetchLines(const unsigned char* p, int n) {
  constexpr int kLine = 64;
  for (int k = 0; k < n && k < kTurnLines * kLine; k += kLine) __builtin_prefetch(p + k);
}

// A target animal's record, codes and confidences, gathered once a window
// in target order: the turns read them one after the other, and the
// scattered tables by animal would cost a miss each.
struct STurnRows {
  const SRecord* Rec = nullptr;
  const unsigned char* Codes = nullptr;
  const unsigned char* GP = nullptr;
};

// Asks for what a turn over n positions from first first reads of its
// animal: the record (its chip and sex, then its parents'), codes and
// confidences. Inlined always: a call of a function that only prefetches
// may be dropped as one without effect.
[[gnu::always_inline]] inline void PrefetchTurn(const STurnRows& t, int first, int n) {
  __builtin_prefetch(t.Rec);
  __builtin_prefetch(&t.Rec->Sex);
  PrefetchLines(t.Codes + first, n);
  PrefetchLines(t.GP + first, n);
}

// Alleles of one code into the two haplotypes, with the heterozygote counts.
void ReadCode(unsigned char c, char& first, char& second, int& phased, int& unphased) {
  const bool known = c < geno::kCodeCt;
  first = known ? kFirstAllele[c] : 0;
  second = known ? kSecondAllele[c] : 0;
  if (c == geno::kPhased12 || c == geno::kPhased21) ++phased;
  if (c == geno::kHet) ++unphased;
}

// Confidence below which an animal's calls read as missing in a segment of
// quality g.
int TrustThreshold(double g) { return static_cast<int>(conf::kFamilyFilled * g * g); }

// Opposite allele (1 <-> 2) of a known allele.
char Opposite(char a) { return static_cast<char>(3 - a); }

// Summary file of a window's segments.
FILE* OpenSummary(const std::string& name, bool first_window, const SSegmInfo& run) {
  FILE* f = Myfopen(name.c_str(), first_window ? "w" : "a");
  fprintf(f, "No. SNP in segment : %d\n", run.NoSNP);
  fprintf(f, "Overlap            : %g (No. SNP: %d)\n", run.Overlap,
          static_cast<int>(run.NoSNP * run.Overlap));
  fprintf(f, "Similarity thresh  : %g (No. SNP: %d)\n", run.Similarity,
          static_cast<int>(run.NoSNP * run.Similarity));
  fprintf(f, "No. segment        : %d\n", run.NoSegm);
  fprintf(f,
          "Length (first line), no. SNP (second line) and no. haplotypes (third line) for each "
          "segment:\n");
  for (const SSegmData& s : run.SegmData) fprintf(f, "  %6.2f", s.Length);
  fprintf(f, "\n");
  for (const SSegmData& s : run.SegmData) fprintf(f, "  %6d", s.NoSNPAll);
  fprintf(f, "\n");
  fflush(f);
  return f;
}

}  // namespace

SCodeSplit CImpute::Get2Hap(int n, const int* chip_idx, const unsigned char* codes, char* first,
                            char* second, int size) {
  if (n <= 0) return SplitCodeRow(codes, size, first, second);
  SCodeSplit r;
  memset(first, 0, static_cast<size_t>(size));
  memset(second, 0, static_cast<size_t>(size));
  // The chip positions are distinct, and every other allele is 0: the known
  // ones are counted where they are read.
  for (int k = 0; k < n; ++k) {
    const int p = chip_idx[k];
    ReadCode(codes[p], first[p], second[p], r.Phased, r.Unphased);
    r.KnownFirst += first[p] != 0;
    r.KnownSecond += second[p] != 0;
  }
  return r;
}

SCodeSplit CImpute::Get2Hap_HD_LD(HapSide full, const unsigned char* on_chip,
                                  const unsigned char* codes, char* first, char* second, int size) {
  return SplitCodeRowOnChip(codes, on_chip, full, size, first, second);
}

void CImpute::PrepareLibSearch(SHapData& lib, const SSegmData& segm) {
  lib.MaskCols.clear();
  const bool second_word = segm.NoChipSNP > kHapMaskBits;
  // Searches of mode 2 read no masks.
  if (PopMode >= 2 || lib.NoHap < 1 || lib.Mask1.size() < static_cast<size_t>(lib.NoHap) ||
      (second_word && lib.Mask2.size() < static_cast<size_t>(lib.NoHap)))
    return;
  lib.MaskCols =
      ScreenColumns(lib.Mask1.data(), second_word ? lib.Mask2.data() : nullptr, lib.NoHap);
}

void CImpute::DropSettled() {
  Pop.Settled.Clear();
  Pop.SettledChip = -1;
}

void CImpute::ReleaseLibSearch(SHapData& lib) { std::vector<std::uint64_t>().swap(lib.MaskCols); }

void CImpute::EnsurePopWork() {
  const size_t n = static_cast<size_t>(NoSNPChr) + 1;
  for (auto* v : {&Pop.WorkCodes, &Pop.FillBuf, &Pop.SaveCodes, &Pop.SaveGP})
    if (v->size() < n) v->resize(n);
  for (auto* v : {&Pop.HapFirst, &Pop.HapSecond, &Pop.Scratch, &Pop.QueryAllele, &Pop.QueryChip,
                  &Pop.LibRowA, &Pop.LibRowB, &Pop.LibRowC})
    if (v->size() < n) v->resize(n);
  if (Pop.QueryPos.size() < n) Pop.QueryPos.resize(n);
}

void CImpute::MakeSubLevels(SSegmData& s, const SSegmInfo& run, int mode, double cut_all,
                            double cut_chip, SSubLevels& levels) {
  levels.NoLevel = 0;
  const int n = s.NoChipSNP;
  const double ov = std::min(0.65, n / 120.0 * 0.6 + 0.4);
  const double base = std::max(0.3, 0.7 - 0.4 * n / 200.0);
  const double step = std::max(0.05, 0.2 - 0.1 * n / 200.0);
  int r = n;
  for (int a = 0; a < kMaxSubLevel; ++a) {
    const int y = MyRound(n * (base - a * step));
    if (r - y > 2 && y > 3) {
      SSegmInfo& l = levels.Level[levels.NoLevel];
      l = SSegmInfo();
      l.StartSNP = s.StartSNP;
      l.EndSNP = s.EndSNP;
      l.NoChipSNP = s.NoChipSNP;
      l.NoSNP = y;
      l.SegmChip = run.SegmChip;
      l.Overlap = ov - levels.NoLevel * 0.1 * ov;
      l.Similarity = run.Similarity;
      ++levels.NoLevel;
    } else {
      r = y;
    }
    if (r > 200) break;
  }
  for (int i = 0; i < levels.NoLevel; ++i) {
    GetSegmData(&levels.Level[i]);
    levels.Quality[i].clear();
    for (const SSegmData& sub : levels.Level[i].SegmData)
      levels.Quality[i].push_back(SegmQuality(sub));
    levels.Built[i].assign(levels.Level[i].SegmData.size(), 0);
  }
  levels.Segm = &s;
  levels.Mode = mode;
  levels.CutAll = cut_all;
  levels.CutChip = cut_chip;
  levels.Chip = run.SegmChip;
}

bool CImpute::ClaimSubLib(SSubLevels& levels, int l, size_t u, HapLibKind kind) const {
  const bool chip_lib = kind == HapLibKind::kChip;
  unsigned char& built = levels.Built[l][u];
  const unsigned char bit = chip_lib ? kSubChipBuilt : kSubSpanBuilt;
  if ((built & bit) != 0) return false;
  built |= bit;
  // The kinds the segment itself has a library of.
  return chip_lib ? levels.Mode > 0 && levels.Chip != HDChip : levels.Mode < 2;
}

void CImpute::BuildSubLib(SSubLevels& levels, SSegmData& sub, HapLibKind kind, SLibRoom& room) {
  const bool chip_lib = kind == HapLibKind::kChip;
  // The segment's library is read only while its animals are run, so a
  // sub-library built now is the one built before the first of them.
  GetSubHapLib(*levels.Segm, sub, kind, chip_lib ? levels.CutChip : levels.CutAll, room);
  PrepareLibSearch(chip_lib ? sub.HapLibChip : sub.HapLib, sub);
}

const SSegmData& CImpute::EnsureSubLib(SSubLevels& levels, int l, size_t u, HapLibKind kind) {
  SSegmData& sub = levels.Level[l].SegmData[u];
  if (!ClaimSubLib(levels, l, u, kind)) return sub;
  BuildSubLib(levels, sub, kind, Pop.LibRooms.front());
  ++Pop.NoSubLibBuilt;
  return sub;
}

void CImpute::BuildSubLibs(SSubLevels& levels, HapLibKind kind, int threads) {
  std::vector<SSegmData*> todo;
  for (int l = 0; l < levels.NoLevel; ++l)
    for (size_t u = 0; u < levels.Level[l].SegmData.size(); ++u)
      if (ClaimSubLib(levels, l, u, kind)) todo.push_back(&levels.Level[l].SegmData[u]);
  EnsureLibRooms(threads);
  Pop.Workers.Run(threads, static_cast<int>(todo.size()), [&](int task, int worker) {
    BuildSubLib(levels, *todo[static_cast<size_t>(task)], kind,
                Pop.LibRooms[static_cast<size_t>(worker)]);
  });
  Pop.NoSubLibBuilt += static_cast<long>(todo.size());
}

void CImpute::EnsureLibRooms(int threads) {
  if (Pop.LibRooms.size() < static_cast<size_t>(threads))
    Pop.LibRooms.resize(static_cast<size_t>(threads));
}

bool CImpute::BuildSegmLibs(SSegmData& s, const SSegmInfo& run, int mode, int threads,
                            double& cut_all, double& cut_chip) {
  const bool span = mode < 2;
  const bool chip = mode > 0 && run.SegmChip != HDChip;
  const bool use_ref = run.SegmChip == HDChip || s.NoChipSNP < kMinChipSNPOwnLib;
  // The two libraries read rows that nothing writes while they are built,
  // and each has its own work room: built at once, they are those built one
  // after the other. The span library, much the larger, always takes room
  // 0, which keeps what it grew to; one after the other, they share it. A
  // segment whose span library is empty is skipped.
  const int no_lib = (span ? 1 : 0) + (chip ? 1 : 0);
  const bool at_once = threads > 1;
  if (at_once) EnsureLibRooms(no_lib);
  // The span library packs its sources on the threads the chip one leaves.
  Pop.RefBlocks.SetThreads(&Pop.Workers, std::max(1, threads - (no_lib - 1)));
  Pop.Workers.Run(threads, no_lib, [&](int task, int) {
    SLibRoom& room = Pop.LibRooms[at_once ? static_cast<size_t>(task) : 0];
    if (span && task == 0) {
      GetHapLib(s, use_ref, HapLibKind::kSpan, cut_all, room);
      if (s.HapLib.NoHap > 0) PrepareLibSearch(s.HapLib, s);
      return;
    }
    // Alone, the chip library is not built for a skipped segment.
    if (!at_once && span && s.HapLib.NoHap == 0) return;
    GetHapLib(s, kChipTgtSources, HapLibKind::kChip, cut_chip, room);
    PrepareLibSearch(s.HapLibChip, s);
  });
  if (!span || s.HapLib.NoHap > 0) return true;
  for (SHapData* lib : {&s.HapLib, &s.HapLibChip}) {
    FreeHapData(*lib);
    ReleaseLibSearch(*lib);
  }
  return false;
}

SCodeSplit CImpute::MakeAnimalHaps(const SAnimalInSegm& a, const SSegmData& s, double k1,
                                   double k2) {
  const int size = s.NoSNPAll;
  if (a.ChipPosOnly && (k2 > kKnown || k1 > kKnown)) {
    const unsigned char* on_chip =
        ChipSNP[static_cast<size_t>(LGI[a.Animal].Rec->Chip)].data() + s.StartSNP;
    return Get2Hap_HD_LD(k2 > kKnown ? HapSide::kSecond : HapSide::kFirst, on_chip, a.Work,
                         Pop.HapFirst.data(), Pop.HapSecond.data(), size);
  }
  return Get2Hap(a.ChipPosOnly ? s.NoChipSNP : 0, s.ChipIdx.data(), a.Work, Pop.HapFirst.data(),
                 Pop.HapSecond.data(), size);
}

void CImpute::PopImpute(SSegmInfo& run, const SWindowRun& how) {
  GetSegmData(&run);
  if (run.NoSegm == 0) return;
  const int chip_no = how.Chip;
  bool any = false;
  for (int i = 1; i <= NoLGI && !any; ++i)
    any = (LGI[i].PopRole & 2) != 0 && LGI[i].Rec->Chip == chip_no;
  if (!any) {
    run.SegmData.clear();
    run.NoSegm = 0;
    return;
  }
  EnsurePopWork();
  const size_t no_hit = 2 * static_cast<size_t>(std::max(NoRef, Pop.NoChipTgt + LibMat.NoRow)) + 1;
  for (SHitList* h : {&Pop.HitsA, &Pop.HitsB}) {
    h->Rows.assign(no_hit, 0);
    h->Scores.assign(no_hit, 0);
  }
  FILE* summary = nullptr;
  if (Opt->SaveHapInfoSegm) {
    const std::vector<SSegmInfo>& list = Pop.ChrSw[chip_no];
    const bool first_window = !list.empty() && &run == &list.front();
    summary = OpenSummary(SegmInfoFileName(run.SegmChip), first_window, run);
  }
  // The window's target animals, in list order, the same in every segment.
  std::vector<int> targets;
  std::vector<STurnRows> target_rows;
  for (int i = 1; i <= NoLGI; ++i) {
    const SRecord& rec = *LGI[i].Rec;
    if ((LGI[i].PopRole & 2) == 0) continue;
    if (rec.Chip != 0 && rec.Chip != chip_no) continue;
    if (SkipChip[static_cast<int>(rec.Chip)]) continue;
    targets.push_back(i);
    target_rows.push_back(STurnRows{&rec, Gtyp[i], GP[i]});
  }
  // The span libraries read the reference animals (HD window) or the chip's
  // sources, which are targets too: each target's blocks are packed again
  // after its turn.
  const bool pack_sources = how.PackRefs && PopMode < 2;
  if (pack_sources) {
    if (run.SegmChip == HDChip)
      PackRefSources(run);
    else
      PackChipSources(run);
  }
  // The chip libraries read their sources' chip codes from copies, which
  // each written turn updates.
  const bool chip_rows = how.ChipRows && run.SegmChip != HDChip && PopMode > 0;
  if (chip_rows) CopyChipCodes(run);
  // The rows a window of the same chip kept are those of the same targets,
  // and still true: only their own turns wrote into them since.
  CSettledRows& settled = Pop.Settled;
  if (how.SkipSettled && Pop.SettledChip != chip_no) {
    settled.Reset(static_cast<int>(targets.size()), NoSNPChr);
    for (size_t t = 0; t < targets.size(); ++t)
      settled.Mark(static_cast<int>(t), Gtyp[targets[t]], GP[targets[t]], 0, NoSNPChr);
    Pop.SettledChip = chip_no;
  }
  // The targets with a turn in the segment in hand, in target order.
  std::vector<int> turns;
  turns.reserve(targets.size());
  std::vector<int> no_cand(static_cast<size_t>(run.NoSegm), 0);
  std::vector<int> no_hap(static_cast<size_t>(run.NoSegm), 0);
  SSubLevels levels;
  for (int seg = 0; seg < run.NoSegm; ++seg) {
    ChrProgress.Tick();
    SSegmData& s = run.SegmData[static_cast<size_t>(seg)];
    const int mode = (PopMode == 1 && s.NoSNPAll < kMinSpanMode1) ? 0 : PopMode;
    double cut_all = 0.5;
    double cut_chip = 0.5;
    const int threads = how.LibThreads > 0 ? how.LibThreads : LibThreads();
    if (!BuildSegmLibs(s, run, mode, threads, cut_all, cut_chip)) continue;
    if (mode < 2) {
      no_cand[static_cast<size_t>(seg)] = s.HapLib.NoCand;
      no_hap[static_cast<size_t>(seg)] = s.HapLib.NoHap;
    }
    levels.NoLevel = 0;
    if (how.Subsegm) MakeSubLevels(s, run, mode, cut_all, cut_chip, levels);
    if (!how.LazySubLibs) {
      for (int l = 0; l < levels.NoLevel; ++l)
        for (size_t u = 0; u < levels.Level[l].SegmData.size(); ++u)
          for (HapLibKind kind : {HapLibKind::kSpan, HapLibKind::kChip})
            EnsureSubLib(levels, l, u, kind);
    } else if (threads > 1) {
      // Nearly every span sub-library is searched by some animal: with
      // threads to spare they are built at once, before the first.
      BuildSubLibs(levels, HapLibKind::kSpan, threads);
    }
    SSegmStep step;
    step.Run = &run;
    step.Segm = &s;
    step.Mode = mode;
    step.Quality = SegmQuality(s);
    step.Subsegm = how.Subsegm;
    step.OwnChipPositions = how.OwnChipPositions;
    step.Levels = &levels;
    // No confidence threshold of the step is above that of a settled call.
    const bool skip_settled =
        how.SkipSettled && TrustThreshold(step.Quality) <= conf::kFamilyFilled;
    // A target settled over the segment has no turn. A turn marks only its
    // own row settled, so the targets with a turn are all known before the
    // first: one pass over their settled words in a row.
    turns.clear();
    for (size_t t = 0; t < targets.size(); ++t)
      if (!skip_settled || !settled.All(static_cast<int>(t), s.StartSNP, s.NoSNPAll))
        turns.push_back(static_cast<int>(t));
    for (size_t u = 0; u < turns.size(); ++u) {
      const int slot = turns[u];
      const int i = targets[static_cast<size_t>(slot)];
      // A turn begins by reading its animal's record, codes and confidences
      // over the segment, lines that no turn before read: the next turn's
      // are asked for now.
      if (u + 1 < turns.size())
        PrefetchTurn(target_rows[static_cast<size_t>(turns[u + 1])], s.StartSNP, s.NoSNPAll);
      Pop.RowWritten = false;
      ImputeAnimalInSegm(i, step);
      if (!Pop.RowWritten) continue;
      if (pack_sources) RefreshRefSource(i, s);
      if (chip_rows) RefreshChipCodes(i, s);
      if (how.SkipSettled) settled.Mark(slot, Gtyp[i], GP[i], s.StartSNP, s.NoSNPAll);
    }
    for (SHapData* lib : {&s.HapLib, &s.HapLibChip}) {
      FreeHapData(*lib);
      ReleaseLibSearch(*lib);
    }
    for (int l = 0; l < levels.NoLevel; ++l) levels.Level[l].SegmData.clear();
    levels.NoLevel = 0;
    levels.Segm = nullptr;
  }
  if (summary != nullptr) {
    for (int v : no_cand) fprintf(summary, "  %6d", v);
    fprintf(summary, "\n");
    for (int v : no_hap) fprintf(summary, "  %6d", v);
    fprintf(summary, "\n\n\n");
    fclose(summary);
  }
  if (pack_sources) ReleaseRefSources();
  if (chip_rows) ReleaseChipCodes();
  if (!how.KeepSettled) DropSettled();
  // The rooms of the threads give back what they grew to (tens of MB).
  Pop.LibRooms.resize(1);
  run.SegmData.clear();
  run.NoSegm = 0;
}

void CImpute::ImputeAnimalInSegm(int animal, const SSegmStep& step) {
  const SSegmInfo& run = *step.Run;
  SSegmData& s = *step.Segm;
  const int i = animal;
  const SRecord& rec = *LGI[i].Rec;
  const int ac = rec.Chip;
  const int size = s.NoSNPAll;
  SAnimalInSegm a;
  a.Animal = i;
  a.Few = Chr[CurChr].NoSNPChip[ac == 0 ? HDChip : ac] < kFewChipSNP;
  a.ChipPosOnly = step.OwnChipPositions && ac != 0 && ac != HDChip;
  a.Quality = step.Quality;
  a.Work = Pop.WorkCodes.data();
  const double g = a.Quality;
  const int threshold = TrustThreshold(g);
  unsigned char* work = a.Work;
  const unsigned char* row = Gtyp[i] + s.StartSNP;
  const unsigned char* gp = GP[i] + s.StartSNP;
  // Off the chip positions the haplotypes are the plain split of the work
  // codes, made in the same pass as they are.
  SCodeTrust trust;
  SCodeSplit split;
  if (!a.ChipPosOnly) {
    const STrustSplit both =
        TrustSplitCodes(row, gp, size, threshold, work, Pop.HapFirst.data(), Pop.HapSecond.data());
    trust = both.Trust;
    split = both.Split;
  } else {
    trust = TrustCodes(row, gp, size, threshold, work);
  }
  const double k1 = 1.0 - Divide(trust.UnknownFirst, size);
  const double k2 = 1.0 - Divide(trust.UnknownSecond, size);
  if (a.ChipPosOnly) split = MakeAnimalHaps(a, s, k1, k2);
  const bool both_known = k1 > kKnown && k2 > kKnown;
  if (Divide(split.Unphased, split.Phased + 1) > kUnphasedRatio &&
      s.NoChipSNP > kMinChipSNPToPhase && (step.Mode > 0 || run.SegmChip == HDChip)) {
    char* haps[2] = {Pop.HapFirst.data(), Pop.HapSecond.data()};
    ReconstructHaplo_Pop(step, a, haps, split.Phased);
    if (step.Mode != 2 && !both_known) split = MakeAnimalHaps(a, s, k1, k2);
  }
  if (step.Mode == 2 || both_known) return;
  const int phased = split.Phased;
  const int unphased = split.Unphased;

  SHapSearch set;
  set.Mode = PopMode;
  set.Similarity = run.Similarity;
  set.Few = a.Few;
  set.UnphasedOnly = unphased > 0 && phased == 0 && !IsXMale(rec.Sex);
  int r1 = k1 > kKnown ? -2 : -1;
  int r2 = k2 > kKnown ? -2 : -1;
  int n_a = 0;
  char swap = 0;
  char* hap_a = Pop.HapFirst.data();
  char* hap_b = Pop.HapSecond.data();
  const SHapData& lib = s.HapLib;
  // Library row r as bytes in row; the first match is unpacked once though
  // both the completion of the second haplotype and the fill read it.
  int row_a = -1;
  auto unpacked = [&](int r, std::vector<char>& bytes) {
    const bool in_a = &bytes == &Pop.LibRowA;
    if (!in_a || row_a != r) UnpackHapRow(lib.Row(r), bytes.data());
    if (in_a) row_a = r;
    return static_cast<const char*>(bytes.data());
  };
  if (r1 == -1) {
    const SSearchResult found = SearchHap(hap_a, s, set, Pop.HitsA);
    r1 = found.Out;
    n_a = found.NoHits;
    if (set.UnphasedOnly && n_a > 1) {
      const int* list = Pop.HitsA.Rows.data();
      const SHapPair pair = SearchHapUnPh(work, {&s, list, n_a, &s, list, n_a, 0}, r1, set);
      r1 = pair.First;
      r2 = pair.Second;
    }
    if (r1 == -1) {
      if (phased + unphased == 0 || set.UnphasedOnly) return;
      const SSearchResult other = SearchHap(hap_b, s, set, Pop.HitsB);
      if (other.Out < 0) return;
      std::swap(hap_a, hap_b);
      std::swap(Pop.HitsA, Pop.HitsB);
      n_a = other.NoHits;
      swap = 1;
      r1 = other.Out;
      r2 = -1;
    }
  }
  if (r2 == -1 && !set.UnphasedOnly) {
    if (unphased > 0) {
      const char* src = r1 == -2 ? hap_a : unpacked(r1, Pop.LibRowA);
      const unsigned char* on_chip =
          a.ChipPosOnly ? ChipSNP[static_cast<size_t>(ac)].data() + s.StartSNP : nullptr;
      for (int p = 0; p < size; ++p)
        if (work[p] == geno::kHet && src[p] != 0 && (on_chip == nullptr || on_chip[p] != 0))
          hap_b[p] = Opposite(src[p]);
    }
    if (swap == 0) r2 = SearchHap(hap_b, s, set, Pop.HitsB).Out;
  }
  if (r2 == -1) {
    if (step.Subsegm && r1 >= 0) SubSegmentPath(step, a, r1, n_a, hap_a, hap_b, swap);
    return;
  }
  if (r1 == -2 && r2 == -2) return;
  SPopFill fill;
  fill.HapA = r1 == -2 ? hap_a : unpacked(r1, Pop.LibRowA);
  fill.HapB = r2 == -2 ? hap_b : unpacked(r2, Pop.LibRowB);
  fill.Swap = swap;
  const double q1 = r1 == -2 ? g
                             : MatchQuality(Pop.HitsA.Scores[static_cast<size_t>(r1)], s.Length,
                                            lib.Count[static_cast<size_t>(r1)]);
  const int score_b = r2 == -2           ? 0
                      : set.UnphasedOnly ? Pop.HitsA.Scores[static_cast<size_t>(r2)]
                                         : Pop.HitsB.Scores[static_cast<size_t>(r2)];
  const double q2 =
      r2 == -2 ? g : MatchQuality(score_b, s.Length, lib.Count[static_cast<size_t>(r2)]);
  fill.Quality = q1 * q2;
  PopFillIn(i, s, run.Overlap, fill, Pop.FillBuf.data(), work);
}

// The second haplotype searched sub-segment by sub-segment: each match
// fills its stretch with the first haplotype's segment match e (n_a hits in
// Pop.HitsA); what lies outside the trimmed span is restored at the end.
void CImpute::SubSegmentPath(const SSegmStep& step, const SAnimalInSegm& a, int e, int n_a,
                             char* hap_a, char* hap_b, char swap) {
  const SSegmInfo& run = *step.Run;
  SSegmData& s = *step.Segm;
  const int i = a.Animal;
  const int size = s.NoSNPAll;
  unsigned char* work = a.Work;
  unsigned char* row = Gtyp[i] + s.StartSNP;
  unsigned char* gp = GP[i] + s.StartSNP;
  memcpy(Pop.SaveCodes.data(), row, static_cast<size_t>(size));
  memcpy(Pop.SaveGP.data(), gp, static_cast<size_t>(size));
  const SSpan trimmed = TrimSegm(hap_a, s, run.Overlap, kTrimShare, work, HapLibKind::kSpan);
  const SRecord& rec = *LGI[i].Rec;
  const bool male_x = IsXMale(rec.Sex);
  const unsigned char* on_chip =
      a.ChipPosOnly ? ChipSNP[static_cast<size_t>(rec.Chip)].data() + s.StartSNP : nullptr;
  SHapSearch set;
  set.Mode = PopMode;
  set.Similarity = run.Similarity;
  set.Few = a.Few;
  int first_fill = -1;
  // The first haplotype's match e as bytes, once a step reads it.
  const char* src = nullptr;
  for (int l = 0; l < step.Levels->NoLevel; ++l) {
    const std::vector<SSegmData>& subs = step.Levels->Level[l].SegmData;
    for (size_t u = 0; u < subs.size(); ++u) {
      const SSegmData& sub = subs[u];
      const int d = sub.StartSNP - s.StartSNP;
      const int len = sub.NoSNPAll;
      const double gs = step.Levels->Quality[l][u];
      const int threshold = static_cast<int>(conf::kFamilyFilled * a.Quality * gs);
      const SCodeTrust trust = TrustCodes(work + d, gp + d, len, threshold, work + d);
      const int phased = trust.Phased;
      const int unphased = trust.Unphased;
      if (1.0 - Divide(trust.UnknownFirst, len) > kKnown &&
          1.0 - Divide(trust.UnknownSecond, len) > kKnown)
        continue;
      set.UnphasedOnly = unphased > 0 && phased == 0 && !male_x;
      if (!set.UnphasedOnly && unphased > 0) {
        if (src == nullptr) {
          UnpackHapRow(s.HapLib.Row(e), Pop.LibRowA.data());
          src = Pop.LibRowA.data();
        }
        for (int p = d; p < d + len; ++p)
          if (work[p] == geno::kHet && src[p] != 0 && (on_chip == nullptr || on_chip[p] != 0))
            hap_b[p] = Opposite(src[p]);
      }
      EnsureSubLib(*step.Levels, l, u, HapLibKind::kSpan);
      const SSearchResult found = SearchHap(hap_b + d, sub, set, Pop.HitsB);
      SHapPair pair{e, found.Out};
      if (set.UnphasedOnly && found.NoHits > 0) {
        const SHapPairLists lists{
            &s, Pop.HitsA.Rows.data(), n_a, &sub, Pop.HitsB.Rows.data(), found.NoHits, d};
        pair = SearchHapUnPh(work + d, lists, e, set);
      }
      const int m1 = pair.First;
      const int m2 = pair.Second;
      const bool fill = m2 >= 0 && phased + unphased > 0;
      if (fill) {
        // The two matches over the sub-segment's stretch, as bytes.
        char* ca = Pop.LibRowB.data();
        char* cb = Pop.LibRowC.data();
        UnpackHapRow(s.HapLib.Row(m1).From(d, len), ca);
        UnpackHapRow(sub.HapLib.Row(m2), cb);
        const bool differ = memcmp(ca, cb, static_cast<size_t>(len)) != 0;
        if (differ && (first_fill < 0 || first_fill == m1)) {
          first_fill = m1;
          const int score = Pop.HitsB.Scores[static_cast<size_t>(m2)];
          const int c = sub.HapLib.Count[static_cast<size_t>(m2)];
          SPopFill pf;
          pf.HapA = ca;
          pf.HapB = cb;
          pf.Swap = swap;
          const bool supported = !(c < SupportCount(score) && c < 2.0 / sub.Density);
          pf.Phase = supported ? FillPhase::kPhased : FillPhase::kUnphased;
          const double q = MatchQuality(score, sub.Length, c);
          pf.Quality = q * q;
          PopFillIn(i, sub, run.Overlap, pf, Pop.FillBuf.data(), work + d);
        }
      }
    }
  }
  RestoreOutside(Pop.SaveCodes.data(), size, trimmed, row);
  RestoreOutside(Pop.SaveGP.data(), size, trimmed, gp);
  RestoreOutside(Pop.SaveCodes.data(), size, trimmed, work);
}

void RestoreOutside(const unsigned char* saved, int n, SSpan keep, unsigned char* row) {
  const int lo = std::clamp(keep.First, 0, n);
  const int hi = std::clamp(keep.Last + 1, 0, n);
  if (lo >= hi) {
    if (n > 0) memcpy(row, saved, static_cast<size_t>(n));
    return;
  }
  memcpy(row, saved, static_cast<size_t>(lo));
  memcpy(row + hi, saved + hi, static_cast<size_t>(n - hi));
}
