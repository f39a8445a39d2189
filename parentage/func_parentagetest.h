// The parentage test (CParentTest): recorded parents checked against the
// genotypes, candidate parents searched, identical animals and males with
// heterozygous sex-chromosome calls listed, and the pseudo pedigree built.
// The run sequence calls ParentageTest once, after the list of genotyped
// animals and before the progeny counts and imputation.
//
// What the rest of the run sees of the test lives in the pedigree records
// only: the current Sire/Dam links (cut by /remove_conflict, with the list
// links SireLGI/DamLGI) and the second pair PseudoSire/PseudoDam, which holds
// the pseudo pedigree the population stage exchanges with the current pair.
//
// Sources: driver and data loading (func_parentagetest.cpp), parent check
// and corrected pedigree (_check), jobs, job plan and merge (_jobs), pair
// comparison job and job file (_pair), pseudo pedigree (_pseudo).
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/func_pedigree.h"
#include "parentage/func_parentagetest_bits.h"
#include "support/func_matrix.h"

class CMO;
class CLLSNP;
struct SSNPInfo;

// One parent-check record: a target and one of its recorded parents.
struct SPTMismatch {
  SRecord* Rec = nullptr;  // the progeny (a target)
  bool IsSire = false;     // true: about the progeny's sire; false: its dam
  int NoCompared = -1;     // loci called in both; -1 when the parent has no genotypes
  int NoOppHom = -1;       // opposite homozygous loci; -1 when the parent has no genotypes
  bool NotTried = false;   // no candidate search for this record
};

// Row range of one parentage job over the pairing order (positions,
// inclusive; empty when FirstRow > LastRow) and its parent-check records
// (0-based, inclusive; empty when FirstRec > LastRec).
struct SPTJob {
  int FirstRow = 0;
  int LastRow = -1;
  int FirstRec = 0;
  int LastRec = -1;
};

// Option members start empty; their defaults are set with the run's other
// defaults (SetOptionDefaults).
class CParentTest {
 public:
  CParentTest();
  ~CParentTest();
  CParentTest(const CParentTest&) = delete;
  CParentTest& operator=(const CParentTest&) = delete;

  void ParentageTest(CMO* cmo);

  // ---- steps (driver and data loading)
  void GetSNPIdx();
  void GetPTestTargetList();
  void GetSubSetGtyp();
  void FreeMem();

  // ---- parent check, jobs, merge (PTest) and the pair comparison job
  void PTest();
  void PTest_sub(int firstRow, int lastRow, int firstRec, int lastRec);
  void CreateSPed_sub(FILE* f, int firstRow, int lastRow);

  // ---- pseudo pedigree
  void Sort_nCompatible();
  void CreatePseudoPed();

  // Job plan: n jobs over G animals on a chip among NoLGI list entries and
  // no_rec parent-check records. n is lowered to 2 when the pairs are few;
  // stops the run when they are too few for two jobs. The row ranges
  // partition positions NoLGI-G+1..NoLGI exactly.
  static std::vector<SPTJob> PlanJobs(int& n, int no_lgi, int g, int no_rec);

  // ---- options (control file)
  int PTChip = 0;  // -1: chip nearest 50,000 SNPs; 0: SNP list file; else the chip
  bool PTTargetOn = false;
  int NJobParentage = 0;
  std::string PTSNPListFile;
  double ErtMm = 0.0;
  double ErtM = 0.0;
  double ErtI = 0.0;
  double ErtS = 0.0;
  double ErtPp = 0.0;
  bool FindMatchCnflt = false;
  bool FindMatchMp = false;
  bool FindMatchUgp = false;
  bool FindIdentical = false;
  bool RemoveConflict = false;
  bool ExitAfterTest = false;

  // ---- work state, filled by the driver and released by FreeMem
  CMO* Opt = nullptr;
  CPed* Ped = nullptr;
  SRecord* Rec = nullptr;  // [0..NoAnim], by rec_idx
  SLGI* LGI = nullptr;     // [0..NoLGI], by lgi_idx
  CLLSNP* SNPList = nullptr;
  std::vector<SSNPInfo*> PTSNP;   // the chosen SNPs in map order (column order)
  SMatrix_char PTGtypMat;         // (NoLGI + 1) rows x NoPTSNP columns; codes 0, 1, 2, 5
  char** PTGtyp = nullptr;        // row = lgi_idx; row 0 stays all 5
  parentage::CPackedRows Packed;  // PTGtyp packed by pairing position, 64 loci per word
  // [chr index][chip][j]: 0-based place of chosen SNP j of the chromosome in
  // the chip's block of the work file; -1 when the chip lacks it.
  std::vector<std::vector<std::vector<int>>> PTChipMap;
  std::vector<int> NoPTSNPChr;    // [chr index]: chosen SNPs on the chromosome
  std::vector<int> NoMissAuto;    // [lgi_idx]: missing chosen calls off the sex chromosome
  std::vector<int> NoMissX;       // [lgi_idx]: missing chosen calls on the sex chromosome
  std::vector<int> PTTargetList;  // places 1..NoPTTarget: lgi_idx of the targets
  int NoPTTarget = 0;
  std::vector<SPTMismatch> MismatchRec;
  int NoMismatchRec = 0;
  std::vector<unsigned char> MismatchFlag;  // [lgi_idx]: 1 sire record, 2 dam record
  int NoPTSNP = 0;
  int NoLGI = 0;
  int NoRemoved = 0;
  int NoMatch = 0;
  int NoIdentical = 0;
  int NoSexConflict = 0;
  std::vector<CLLGPrg> CandList;  // [lgi_idx]: pseudo-parent candidates

  // Sex-chromosome columns are the half-open range [XFirst, XLast) (empty
  // without a sex chromosome): the columns run chromosome after chromosome.
  int XFirst = 0;
  int XLast = 0;

  // ---- test seams
  // Job file of job n in the output folder.
  std::string JobFileName(int job_no) const;
  // Pause between two tries to open a job file, in microseconds.
  unsigned PollMicros = 100000;
  // Called in the job's process right after a job wrote its job file; empty
  // in a run. Tests spoil or remove the file, or end the process, here.
  std::function<void(int job_no)> JobDone;

 private:
  // driver and loading
  void PrintHead() const;
  void ChooseSNPFromFile();
  void ChooseSNPFromChip(int chip);
  void BuildChipMap();
  void ReadTargetFiles();
  void LoadWorkFile(int chr);
  // parent check and corrected pedigree
  void CountMissing();
  void CheckParents();
  // With /remove_conflict off and imputation to follow: the warning that the
  // no_mismatch (> 0) mismatching links stay and feed imputation.
  void WarnKeptMismatches(int no_mismatch) const;
  void CutConflicts();
  void WritePedigree() const;
  void RemoveWorkFiles() const;
  // jobs and merge
  void RunJobs();
  void MergeJobFiles();
  // pair comparison (job)
  void GetPairingOrder();
  void SearchCandidates(FILE* f, int firstRec, int lastRec);
  void FindIdenticalPairs(FILE* f, int firstRow, int lastRow);
  void CheckSexChr(FILE* f, int firstRow, int lastRow);

 public:
  // Pairing order: PairOrder[1..NoLGI] = lgi_idx at each position, PairPos
  // the position of each lgi_idx. Packed holds the rows by position.
  std::vector<int> PairOrder;
  std::vector<int> PairPos;
  parentage::SPackedRow PackedRow(int lgi_idx) const {
    return Packed.Row(PairPos[static_cast<size_t>(lgi_idx)]);
  }
  // [lgi_idx * 2 + role]: the parent-check record of the animal in that role
  // (role 1 sire, 0 dam), -1 when none.
  std::vector<int> RecOfRole;
};

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H
