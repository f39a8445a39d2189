// The imputation engine (CImpute): family imputation, then population
// imputation, chromosome by chromosome. The run sequence calls Impute once;
// it wires the engine to the run's data (Initialize), prints the
// "Parameters" block, takes every chromosome from its work file through the
// chromosome step (DoChr) to its result file, and merges the result files
// into the report and the output files (ReadChrStat).
//
// Sources, in the order of a run: run/ (driver, chromosome step, chromosome
// jobs); family/ (Mendelian check, fill-and-verify, progeny fill, pedigree
// phasing, ancestors, half-sibs); pop/ (roles, windows and segments, window
// imputation, libraries and library input, search, fill, phase
// reconstruction, random fill); outside/ (Beagle, IMPUTE2, PedImpute);
// result/ (result files, merge, statistics, call counts, output files).
//
// Index spaces: lgi_idx is a row of every per-animal matrix (entries 1..N of
// LGI, animal-code order); the genotype list GIList (genotype-file order,
// added animals last) orders the work files, the result files' per-animal
// blocks and the statistics files; snp_idx is a map index; SNP k of the
// current chromosome is snp_idx Chr[CurChr].FirstSNP + k.
#ifndef TOLVANE_IMPUTE_FUNC_IMPUTE_H
#define TOLVANE_IMPUTE_FUNC_IMPUTE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impute/family/family_work.h"
#include "impute/pop/code_split.h"
#include "impute/pop/pop_work.h"
#include "impute/result/call_count.h"
#include "impute/result/merge_state.h"
#include "impute/result/stat.h"
#include "support/func_chip.h"
#include "support/func_jobs.h"
#include "support/func_matrix.h"
#include "support/func_progress.h"
#include "support/func_random.h"
#include "support/func_segm.h"

class CMO;
namespace outside {
class CResultFile;
struct SCallsBack;
}  // namespace outside
class CLLSNP;
struct SSNPInfo;
struct SChrInfo;
struct SRecord;
struct SLGI;

// The outside program in use: its file name in the working directory, the
// word of the progress lines, and whether the file itself is run (Beagle's
// file goes to the Java command instead); null names when none is in use.
struct SOutsideProgram {
  const char* File = nullptr;
  const char* Word = nullptr;
  bool Executable = false;
};
SOutsideProgram OutsideProgram(const CMO& opt);

// Copies src to dst byte for byte, giving dst the permission bits of src
// whatever the umask. Done in-process, so no file or folder name ever
// reaches a shell. A source that cannot be read copies nothing: a missing
// outside program shows up when its results are read.
void CopyFileKeepMode(const std::string& src, const std::string& dst);

// Least library count of a sub-segment match of `score` compared alleles
// that counts as support: 4 up to 28, 3 up to 37, 2 up to 55, then any.
int SupportCount(int score);

// Drops an animal's phase over n SNPs: phased heterozygotes (3, 4) become 1
// and half-known codes (above 5) become 5.
void DropRowPhase(unsigned char* row, int n);

class CImpute {
 public:
  // ---- driver
  // job_teardown runs in each chromosome job after its step, before the job
  // ends (the run's owner releases its objects there; may be empty).
  void Impute(CMO* cmo, const std::function<void()>& job_teardown = nullptr);
  void Initialize(CMO* cmo);
  // The settings no statement changes (minimum sources, trim limit); part of
  // Initialize, and all an engine wired by hand needs beside the defaults.
  void SetFixedSettings();
  void PrintParam();
  // Runs the chromosome steps in forked jobs (njob above 1), largest
  // chromosome first, at most NJob at once; returns when every job has ended,
  // with ChrJobEnd telling how each ended. job_teardown: as for Impute.
  void DoParallel(const std::function<void()>& job_teardown = nullptr);
  // Chromosome indices in launch order: by SNP count, largest first, with
  // the program's own unstable sort (ties in its order); chromosomes without
  // SNPs are left out.
  std::vector<int> ChrLaunchOrder() const;
  // DoParallel with the given process calls (a test passes stubs).
  void RunChrJobs(const SJobOps& ops);
  // As soon as the job of chromosome index chr is found failed: a line on
  // standard error naming the chromosome and how its job ended, and the
  // chromosome marked ended on the progress board.
  void SayChrJobFailed(int chr, const SJobEnd& end);

  // ---- chromosome step
  void DoChr(int chr);

  // ---- chromosome result file
  // Call counts of the chromosome as it stands (confidences once GP is set).
  SChrCallCount CountChrCalls() const;
  CCallCounter ChrCallCounter() const;
  // Adds the counts of rec's row to counter and counts.
  void CountRow(const SRecord& rec, CCallCounter& counter, SChrCallCount& counts) const;
  void WriteChrStat1(const SChrCallCount& counts);
  void WriteChrStat2();
  void SaveImpGtypChr();
  // Appends a SNPERRSTAT block: MErrTotal, then NoSNPChr per-SNP error counts.
  void AppendSNPErrStat(const std::int32_t* counts);

  // ---- merge, report and output files
  void ReadChrStat();
  // Stops the run unless the result file of chromosome index chr opens
  // within `tries` attempts wait_us apart and ends with the completion marker.
  // A chromosome whose job failed (ChrJobFailed) stops the run at once.
  void CheckChrResult(int chr, int tries, unsigned wait_us) const;
  // The merge's stop for the job (or step) of chromosome index chr.
  [[noreturn]] void AbortChildJob(int chr) const;
  void SaveGA(const SGAltered* totals);
  void SaveAnimStat(const SSNPStat* stat, bool as_read);
  void SaveSNPStat(const SSNPStat* stat, bool as_read);
  // Writes the genotype and haplotype files; returns the calls written to
  // each genotype file and how many of them are missing.
  SWrittenCalls SaveHaploGeno(FILE** files);

  // ---- population roles, chosen once per run
  void GetPopTargetList();
  void GetAncPop();
  void ResetUHap();
  void GetRefFromFiles();
  void GetRefByScore();
  // Priority score of an automatic reference candidate whose HD chip is hd.
  static double RefScore(const SRecord& rec, int hd, int no_chip);

  // ---- steps of the chromosome step
  void SplitChr2Segm();
  // The Mendelian check of every list animal against its parents: remove
  // takes the calls found wrong out (else they are only counted), after
  // counts them as the check after imputation, save appends the per-SNP
  // counts to the result file. Call sites name their arguments:
  static constexpr bool kRemoveErrors = true;
  static constexpr bool kBeforeImputation = false, kAfterImputation = true;
  static constexpr bool kKeepSNPErr = false, kSaveSNPErr = true;
  void RemoveMErr(bool remove, bool after, bool save);
  void RemoveMErr0k();
  void ImputeFromParent();
  // added: the pass over the added animals only (kAddedAnimalsPass), or the
  // one over every parent (kEveryParentPass).
  static constexpr bool kAddedAnimalsPass = true, kEveryParentPass = false;
  void ImputeFromPrg(bool added, int min_nprg);
  void InitCHaplo(int min_nprg);
  void InitHaplo_Ped();
  void ReconstructHaplo_Ped();
  void AssignHap();
  // first: the pass before the added animals are imputed (else the final
  // one); call sites say kFirstAncPass or kFinalAncPass.
  // trim: how accepted segments are trimmed in this pass (the one-argument
  // form uses trim_segm_fam and MaxTrimSNP).
  static constexpr bool kFirstAncPass = true, kFinalAncPass = false;
  void ImputeFromAnc(bool first);
  void ImputeFromAnc(bool first, SSegmTrim trim);
  void RunBeagle();
  void RunImpute2();
  void RunPedImpute();
  void FillInAlleleFrq(double share);
  // The population stage of the chromosome step (second stage, default way).
  void ImputePopChr();

  // ---- pedigree phasing (func_impute_phase_*.cpp)
  // Parents whose progeny are all leaves and fewer than MinNprgHap give the
  // refinement no evidence: sets excluded[lgi_idx] for them. excluded holds
  // N + 1 flags, all false on entry.
  void RemoveAnimFewGPrg(bool* excluded) const;
  // Phase switches of animal against the phased haplotypes of parent (both
  // lgi_idx; side 0 sire, 1 dam) over consecutive SNPs whose origin is known;
  // -1 and -1 without a parent, and for a male parent on the sex chromosome.
  // Reads codes only, so scores may be in place.
  void GetNoCO(int parent, int animal, int side, int& switches, int& pairs) const;

  // File names of chromosome index chr (number ChrNo[chr]) in the output folder.
  std::string WorkFileName(int chr) const;
  std::string ResultFileName(int chr) const;
  // The window summary file of chip on the current chromosome.
  std::string SegmInfoFileName(int chip) const;

  // ---- the run's random numbers
  CMyRnd Rnd;

  // ---- links, set by Initialize
  CMO* Opt = nullptr;
  CLLSNP* SNPList = nullptr;
  SSNPInfo* const* SNPMap = nullptr;  // snp_idx -> SNP
  SRecord* Rec = nullptr;             // rec_idx -> record; 0 the unknown parent
  SLGI* LGI = nullptr;                // lgi_idx -> entry, 1..NoLGI
  int NoSNP = 0;
  int NoLGI = 0;  // N: rows of every per-animal matrix (GIList.Count)
  int NJob = 1;   // njob of the control file

  // ---- current chromosome, written by the chromosome step
  int CurChr = 0;    // chromosome index 1..NoChr
  int NoSNPChr = 0;  // its SNP count
  bool IsChrX = false;
  // Sexes come from a pedigree file. Without one every record reads 'm',
  // which says nothing: no animal is then hemizygous on the sex chromosome.
  bool SexKnown = true;
  // A male (sex 'm') on the sex chromosome: one copy of it, hemizygous calls.
  bool IsXMale(char sex) const { return IsChrX && SexKnown && sex == 'm'; }
  // The same for chromosome index chr, whichever chromosome is current.
  bool IsHemizygous(int chr, char sex) const {
    return ChrX > 0 && chr == ChrX && SexKnown && sex == 'm';
  }
  bool CheckParent = false;

  int ChrX = 0;    // index of the sex chromosome, 0 = none
  int HDChip = 0;  // the chip with genotyped animals and the most SNPs

  // ---- chromosome work (allocated and released by the chromosome step)
  int PopMode = 1;
  // Per chip 0..NoChip, one byte per SNP of the chromosome: 1 = on the chip;
  // row 0 all 1.
  std::vector<std::vector<unsigned char>> ChipSNP;
  std::vector<SSNPStat> SNPStats;  // per SNP of the chromosome
  SMErrTotal MErrTotal = {};
  const SChrInfo* Chr = nullptr;      // chromosome table, indices 1..NoChr
  std::vector<double> MapPos;         // per SNP of the chromosome, in Mb (scaled)
  SMatrix_uchar GtypMat;              // rows 0..N; row 0 all 5 (the unknown parent)
  SMatrix_uchar LibMat;               // haplotype-library rows of the chromosome
  SMatrix_uchar GPMat;                // call confidences, rows 1..N
  unsigned char** Gtyp = nullptr;     // rows of GtypMat, indexed by lgi_idx
  unsigned char** LibGtyp = nullptr;  // rows of LibMat
  unsigned char** GP = nullptr;       // rows of GPMat; null while no confidences exist
  // Minimum segment length of the family steps per chip 0..10 on the current
  // chromosome; derived from the control file's values, never written back.
  double MinSegmLenChr[kNoChipEntry] = {};
  // Length of the current chromosome in the unit of MapPos (Mb, times
  // map_scale when given): what the family steps weigh segment lengths by.
  double ChrLengthMap = 0.0;

  // ---- options written by the control-file reader, and fixed settings
  // (start empty: the options' defaults are set with the run's other
  // defaults, the fixed settings by Initialize)
  int Ne = 0;
  double MaxMissSource = 0.0;  // largest missing rate of an ancestor or half-sib source
  int PedDepth = 0;
  int MinNprgImp = 0;
  int MinNprgHap = 0;
  int MinNsibImp = 0;
  int PhaseIter = 0;
  double TrimSegmFam = 0.0;
  double TrimSegmPop = 0.0;
  int MaxTrimSNP = 0;             // most informative SNPs trimmed from a segment end
  double MinHapAccAnc = 0.0;      // least haplotyping accuracy of a useful ancestor
  double MinHapAccSib = 0.0;      // least accuracy of a useful half-sib
  double PrgConflictShare = 0.0;  // progeny conflict share of the progeny fill
  double GPThresh = 0.0;          // gp_thresh x 255
  bool SkipChip[kNoChipEntry] = {};
  int Subsegm[kNoChipEntry] = {};
  int NoSubsegm = 0;
  bool TargetOn = false;
  bool ResetUHapOn = false;

  // ---- population lists, chosen once per run
  std::vector<int> RefList;  // lgi_idx of the reference animals (GetAncPop)
  int NoRef = 0;

  // ---- population imputation: windows, libraries, search and fill
  SPopWork Pop;  // the population stage's state
  // Cuts window into segments (NoSegm, SegmData); a window without chip SNPs
  // in its range, of size below 1, or of 80,000 segments or more gets none.
  void GetSegmData(SSegmInfo* window);
  // Warns once per run about sw windows of chips without genotyped animals.
  void WarnIdleSwChips() const;
  // The part of segm a fill may write: as span offsets, or as places in the
  // chip list when form is kChip. hap and calls are over the span.
  SSpan TrimSegm(const char* hap, const SSegmData& segm, double overlap, double share,
                 const unsigned char* calls, HapLibKind form) const;
  // Quality of a match of n alleles over len map units seen count times.
  double MatchQuality(int n, double len, double count) const;
  double SegmQuality(const SSegmData& segm) const {
    return MatchQuality(segm.NoChipSNP, segm.Length, 800);
  }
  // Name of the flag use_ref of GetHapLib: the reference animals as
  // sources, else the chip's targets.
  static constexpr bool kRefSources = true;
  static constexpr bool kChipTgtSources = false;
  void GetHapLib(SSegmData& segm, bool use_ref, HapLibKind kind, double& cutoff);
  // As GetHapLib, with the work room given: libraries built at once each
  // have their own.
  void GetHapLib(SSegmData& segm, bool use_ref, HapLibKind kind, double& cutoff, SLibRoom& room);
  // Lets Pop.RefBlocks pack the reference animals' codes over the span of
  // window run's segments, for the libraries of kind kSpan from the
  // reference animals (PackRefSources), or those of the chip's sources
  // (Pop.ChipTgtList), which end with the reference animals, for the
  // libraries from either (PackChipSources). Every write into a held row
  // over the span must be followed by RefreshRefSource; ReleaseRefSources
  // ends it.
  void PackRefSources(const SSegmInfo& run);
  void PackChipSources(const SSegmInfo& run);
  void PackSources(const SSegmInfo& run, const std::vector<int>& list, int no_list);
  // Marks the blocks of animal lgi_idx over segm's span as written, if it is
  // held: the next library that reads them packs them again.
  void RefreshRefSource(int lgi_idx, const SSegmData& segm);
  void ReleaseRefSources();
  // Copies the chip codes and confidences of the library sources of kind
  // kChip over the window run's segments (Pop.ChipRows). Every write into
  // a source's row over the span must be followed by RefreshChipCodes;
  // ReleaseChipCodes ends it.
  void CopyChipCodes(const SSegmInfo& run);
  // Copies again the chip codes of animal lgi_idx over segm's span, if it
  // is a source.
  void RefreshChipCodes(int lgi_idx, const SSegmData& segm);
  void ReleaseChipCodes();
  // Whether GetUniqueHap folds rarer compatible haplotypes into others.
  enum class EMerge { kNo, kYes };
  // Makes lib from the first n packed rows of cand; from gives each row's
  // own count, unknowns each row's unknown alleles (else counted). Rows of
  // cand may change.
  void GetUniqueHap(SHapData& lib, const SHapData* from, CAlleleBits& cand, int n,
                    const int* unknowns, EMerge merge, double cutoff);
  // GetUniqueHap after the grouping: rep holds the first row of each group
  // (its order is lost), row_count[r] and unknowns[r] (when not null) the
  // count and unknown alleles of group row r.
  void RankGroups(SHapData& lib, CAlleleBits& cand, std::vector<int>& rep, const int* row_count,
                  const int* unknowns, EMerge merge, double cutoff);
  static void MergeGroups(CAlleleBits& cand, const std::vector<int>& grow, std::vector<int>& gcount,
                          std::vector<int>& gu, std::vector<char>& present, double max_u);
  // Sorts idx[lo..hi] (distinct rows of rows) in bytewise order of the rows.
  static void QSortHapIdx(int lo, int hi, const CAlleleBits& rows, int* idx);
  void GetBinaryMask(SHapData& lib, const SSegmData& segm, HapLibKind kind) const;
  void GetSubHapLib(SSegmData& segm, SSegmData& sub, HapLibKind kind, double cutoff);
  void GetSubHapLib(SSegmData& segm, SSegmData& sub, HapLibKind kind, double cutoff,
                    SLibRoom& room);
  static void FreeHapData(SHapData& lib);
  // Runs window `run` for the target animals of how.Chip; the window's
  // segments are cut here and released at the end.
  void PopImpute(SSegmInfo& run, const SWindowRun& how);
  // Pieces of the population stage.
  bool FamilyPhaseUntrusted(int i) const;
  void DropFamilyPhase();
  void SwapPseudoPedigree();
  void SetFamilyConfidence();
  void MakeChipTgtList(int c);
  bool ThinPseudoChip(int c, const SSegmInfo& w, int& t);
  void RunChipWindows(int c);
  void ReadLibSection();
  int WalkLibSection(FILE* f, const char* fname, unsigned char** rows);
  // Haplotype search: the hits of hap (over segm's span) in the library
  // set.Lib of segm, into hits (Scores indexed by library row), and the
  // library row to use (-1 none). Uses the query rows of Pop as scratch.
  SSearchResult SearchHap(const char* hap, const SSegmData& segm, const SHapSearch& set,
                          SHitList& hits);
  // A pair of library rows, one of each list, that explains an unphased
  // animal's codes over the span of lists.Segm2; {kept, -1} when there is
  // none. Reads set.Similarity and set.Few.
  SHapPair SearchHapUnPh(const unsigned char* codes, const SHapPairLists& lists, int kept,
                         const SHapSearch& set);
  // Fills list animal `animal` over segm's trimmed span from the pair of
  // fill, with one confidence from its quality and the conflicts; never
  // overwrites a call of equal or higher confidence. work is the animal's
  // work copy of the span, buf a row of the span's size + 1.
  void PopFillIn(int animal, const SSegmData& segm, double overlap, const SPopFill& fill,
                 unsigned char* buf, unsigned char* work);
  // Phases unphased heterozygotes of the animal in the segment of step from
  // the segment's library, haps its two haplotypes (which may be swapped);
  // only codes 1 change, in a.Work and Gtyp.
  void ReconstructHaplo_Pop(const SSegmStep& step, const SAnimalInSegm& a, char** haps, int phased);
  // The two haplotypes of codes over size span positions (only the n
  // distinct chip_idx positions when n > 0), with the known and
  // heterozygote counts.
  static SCodeSplit Get2Hap(int n, const int* chip_idx, const unsigned char* codes, char* first,
                            char* second, int size);
  // As Get2Hap, the haplotype `full` from every position and the other, with
  // the heterozygote counts, only where on_chip is set.
  static SCodeSplit Get2Hap_HD_LD(HapSide full, const unsigned char* on_chip,
                                  const unsigned char* codes, char* first, char* second, int size);
  // Pieces of the window step.
  // Cuts the sub-segment levels of segment s (at most two) into levels and
  // keeps what their libraries are built from; EnsureSubLib builds them.
  void MakeSubLevels(SSegmData& s, const SSegmInfo& run, int mode, double cut_all, double cut_chip,
                     SSubLevels& levels);
  // Sub-segment u of level l of levels, its library of kind built on the
  // first call for it (left empty where the segment's mode has none).
  const SSegmData& EnsureSubLib(SSubLevels& levels, int l, size_t u, HapLibKind kind);
  // Builds segment s's libraries of the window step: the span library (not
  // in mode 2) and the chip library (mode above 0, off the HD chip), each
  // made ready for the search, on `threads` threads. Returns false when the
  // segment is skipped: its span library is empty (then nothing of s is kept).
  bool BuildSegmLibs(SSegmData& s, const SSegmInfo& run, int mode, int threads, double& cut_all,
                     double& cut_chip);
  // Builds every library of kind of the sub-segments of levels not built yet,
  // on `threads` threads: those EnsureSubLib would build.
  void BuildSubLibs(SSubLevels& levels, HapLibKind kind, int threads);
  // Marks the library of kind of sub-segment u of level l as built; true
  // when it is to be built now (not built before, and of a kind the segment
  // has a library of).
  bool ClaimSubLib(SSubLevels& levels, int l, size_t u, HapLibKind kind) const;
  // Builds the library of kind of sub-segment sub of levels in room.
  void BuildSubLib(SSubLevels& levels, SSegmData& sub, HapLibKind kind, SLibRoom& room);
  // At least `threads` library work rooms in Pop.LibRooms.
  void EnsureLibRooms(int threads);
  // Threads for a segment's libraries: the cores of the run's budget (njob,
  // at most the usable ones: UsableCores) shared among the chromosome jobs that have not
  // ended, this one included, at most four; 1 in a run of one job at a time.
  int LibThreads() const;
  // Phases, searches and fills list animal `animal` in the segment of step.
  void ImputeAnimalInSegm(int animal, const SSegmStep& step);
  // The animal's two haplotypes over segment s from its work copy into
  // Pop.HapFirst and Pop.HapSecond, by the rule of the known shares k1, k2.
  SCodeSplit MakeAnimalHaps(const SAnimalInSegm& a, const SSegmData& s, double k1, double k2);
  // Searches the second haplotype hap_b sub-segment by sub-segment beside the
  // first one's match e (n_a hits in Pop.HitsA) and fills each match;
  // writes only inside the segment's trimmed span.
  void SubSegmentPath(const SSegmStep& step, const SAnimalInSegm& a, int e, int n_a, char* hap_a,
                      char* hap_b, char swap);
  // What the search reads of library lib of segm beside its rows: the masks
  // by column (not when lib has no masks or the window's searches read none,
  // mode 2). ReleaseLibSearch frees them.
  void PrepareLibSearch(SHapData& lib, const SSegmData& segm);
  static void ReleaseLibSearch(SHapData& lib);
  // Gives back the settled rows a window kept for the next one.
  void DropSettled();
  // Sizes the work rows of the window step for the chromosome in hand.
  void EnsurePopWork();
  // Writes the phase of w over the trimmed span of s into a.Work and Gtyp.
  void WriteReconstructed(const SSegmData& s, double overlap, const SAnimalInSegm& a,
                          const SPhaseWrite& w);

  // ---- imputation records
  std::vector<SEHIStat> EHI;  // current chromosome, per lgi_idx 1..N
  SMergeState Merge;          // what the merge of the result files made

  // ---- family imputation: Mendelian checks, fills from parents, progeny,
  // ancestors and half-sibs (animals are lgi_idx, SNPs offsets on the
  // current chromosome)
  // Mendelian conflict code (0-5) of `code` as the call of animal at snp
  // against its parents' current rows; check 0 both parents, 1 dam only,
  // 2 sire only, 3 neither.
  int IsCompatible(int animal, int snp, int code, int check) const;
  // Conflict codes of the animal's stored row into out[0..NoSNPChr-1].
  void IsCompatible1(int animal, char* out, int check) const;
  // Fill-and-verify of one animal from allele rows first and second (0
  // unknown, 1, 2): candidates tested against the parents and the animal's
  // progeny; windows with too many rejections are undone.
  // Named arguments: a filled heterozygote stays unphased (kKeepUnphased)
  // or takes its phase from the rows (kPhaseFills); one known side of a
  // missing call gives a half-known code (kHalfCalls) or nothing
  // (kFullCallsOnly).
  static constexpr bool kKeepUnphased = true, kPhaseFills = false;
  static constexpr bool kHalfCalls = true, kFullCallsOnly = false;
  void FillIn(int animal, bool male, char* first, char* second, bool keep_unphased,
              bool half_calls);
  // Adds the progeny's transmitted alleles to PrgAllele[0] and [1] over the
  // SNPs of its chip; mode 0 male parent, 1 female parent, negative: the
  // other parent has no genotypes (homozygous calls only). het, when not
  // null, counts heterozygous calls per SNP.
  void GetHapPrg(int progeny, int* het, int mode);
  // Phases the animal's calls 1 from a homozygous call of parent (side 0
  // sire, 1 dam); parent 0 does nothing.
  void InitHaploOne(int animal, int parent, char side);
  // Climbs from record (a parent of animal on side 0 sire, 1 dam) to the
  // nearest usable ancestors genotyped on chip, up to PedDepth + 1
  // generations, running GetHapAnc for each; AncDepth is the depth so far.
  void TraceAnc(const SRecord* record, int animal, int side, int chip);
  // Copies into AlleleRow[side] the alleles of ancestor (depth 1: a parent)
  // along the haplotype of it that animal carries; Quality[side] says how
  // well supported each copied allele is.
  void GetHapAnc(int ancestor, int animal, int depth, int side);
  // Matches the half-sibs WorkList[order[0..count-1]] against animal's side;
  // their votes go to Vote[0] (allele 1) and Vote[1] (allele 2).
  void ImputeFromSib(int animal, int count, const int* order, int side);
  void GetHapList(int half_sib, int animal, int side);

  // Work of the family steps, sized once per chromosome (FitFamilyWork) and
  // released with the chromosome's other work (FreeFamilyWork).
  void FitFamilyWork();
  void FreeFamilyWork();
  SFamilyWork Fam;

  // ---- chromosome jobs (njob above 1)
  // How the job of chromosome index chr ended, at chr - 1; empty when the
  // chromosomes ran in the main process.
  std::vector<SJobEnd> ChrJobEnd;

  // ---- progress on the screen
  // The stage of each chromosome step (item chr - 1), shared with the jobs;
  // open during Impute. Its clock and interval are these two, which a test
  // may set before Impute.
  CProgressBoard ChrProgress;
  CProgressBoard::Clock ProgressClock = SteadySeconds;
  double ProgressIntervalS = kProgressIntervalS;
  // Opens ChrProgress over the chromosomes of the run.
  void OpenChrProgress();
  // Sets the stage of the current chromosome and prints a due progress line.
  void ChrStage(int stage);
  // True when the job of chromosome index chr ended with a non-zero exit
  // status or by a signal.
  bool ChrJobFailed(int chr) const;

  // ---- exchanges with the outside programs (Beagle, IMPUTE2, PedImpute);
  // the readers of their results are called directly by a fuzz target
  // lgi_idx of the study animals: targets or references off the HD chip, in
  // list order.
  std::vector<int> OutsideStudyAnimals() const;
  // lgi_idx of the reference animals, RefList order.
  std::vector<int> OutsideReferenceAnimals() const;
  // False, after a line saying the program is not run, when study is empty.
  bool OutsideHasStudy(const std::vector<int>& study, const char* program) const;
  // Output folder + name_fmt with the chromosome number for its one %02d.
  std::string OutsidePath(const char* name_fmt) const;
  // True when one of the rows has a call (0..4) at SNP k of the chromosome.
  bool OutsideAnyCalled(const std::vector<int>& rows, int k) const;
  // Column of the named SNP in the chromosome's rows; a name that is not a
  // SNP of the current chromosome stops the run ("not found").
  int OutsideSNPColumn(std::string_view name_token) const;
  // called_only of the IMPUTE2 writer: kCalledSNPsOnly or kEverySNP.
  static constexpr bool kCalledSNPsOnly = true, kEverySNP = false;
  // The readers return what became of the calls sent (outside::SCallsBack).
  void WriteBeagleGenotypes(const std::string& path, const std::vector<int>& rows) const;
  outside::SCallsBack ReadBeagleResult(const std::string& path, const std::vector<int>& rows);
  void WriteImpute2Map() const;
  std::vector<char> WriteImpute2Gens(const std::string& path, const std::vector<int>& rows,
                                     bool called_only) const;
  int Impute2LineColumn(const outside::CResultFile& in) const;
  // phase: read the phased haplotypes (kReadPhases) or the genotype
  // probabilities (kReadGenotypes). sent_col: per column of the chromosome,
  // 1 where the study file had a line.
  static constexpr bool kReadPhases = true, kReadGenotypes = false;
  outside::SCallsBack ReadImpute2Result(bool phase, const std::vector<int>& study,
                                        const std::vector<char>& sent_col);
  void WritePedImputeInput(const std::vector<int>& rows) const;
  outside::SCallsBack ReadPedImputeResult(const std::vector<int>& rows);

 private:
  // The chromosome jobs: the body of a forked job, and a chromosome run in
  // the main process when its job could not be started.
  void RunChrJob(int chr, int launch_no);
  void RunChrHere(int chr);
  // Pieces of the chromosome step.
  void SetMinSegmLenChr();
  void AllocChrWork();
  void FreeChrWork();
  void ReleaseChrMatrices();
  SChrCallCount ReadWorkFile();
  void ReadRow(FILE* f, const char* fname, const SRecord& rec, unsigned char* row,
               unsigned char* scratch) const;
  void RunFamilySteps();
  void RunSecondStage();
  void SetFinalMissRates(const SChrCallCount& counts);
  // Pieces of the output writer.
  void ReadImpRecord(FILE** files, const SRecord& rec, unsigned char* codes);
  void MakeHapLines(const SRecord& rec, const unsigned char* codes, std::string& first,
                    std::string& second) const;
  void SaveSNPFile() const;
  // Blocks of the merge's report.
  void PrintErrorBlock(const SMErrTotal& t) const;
  void PrintReportBlock() const;
};

#endif  // TOLVANE_IMPUTE_FUNC_IMPUTE_H
