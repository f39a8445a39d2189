// The run options object CMO: every control-file setting, the input file
// names, the output folder, the per-chip lists and flags, the run's timers and
// the four working objects. main owns one; every subsystem reads it.
#ifndef TOLVANE_CONTROL_TOLVANE_H
#define TOLVANE_CONTROL_TOLVANE_H

#include <cstddef>
#include <string>
#include <vector>

#include "support/func_chip.h"
#include "support/func_gcompress.h"
#include "support/func_mytime.h"
#include "support/func_segm.h"

class CLex;
class CParentTest;
class CPed;
class CGenotype;
class CImpute;
struct SCom;

enum EDataFormat { std_format = 0, cdn_format = 1, aipl_format = 2 };

constexpr int kMaxChrNo = 500;     // chromosome numbers of the SNP info file
constexpr int kMaxNameLen = 1000;  // file names, folder, option texts

// Members start empty (zero, false, no text); every option's default is set
// by SetOptionDefaults (Tolvane_defaults.cpp) before the statements apply.
class CMO {
 public:
  // ---- statements of the control file and the steps of the run
  void ReadCtrFile(CLex* lex);
  // Counts the file names of each list (genotype, haplotype library, pedigree,
  // reference, target, reset, parentage target) among the matched tokens and
  // makes room for them; aborts when no genotype file is named.
  void GetNoFile(int& no_genotype, int& no_hap_lib, int& no_ped, int& no_ref, int& no_target,
                 int& no_reset, int& no_pt_target, const std::vector<SCom>& tokens);
  // Number of windows written in the sw statement whose chip value is
  // tokens[chip_idx]; aborts when there is none.
  int GetNoSegm(const std::vector<SCom>& tokens, size_t chip_idx);
  void CheckParam1();
  void CheckParam2();
  void CheckParam3();
  void CheckParam4();
  // The outside program in use must be a readable regular file in the
  // working directory, executable unless it goes to the Java command; aborts
  // naming it and the folder otherwise. Run before the output folder is
  // made or emptied.
  void CheckOutsideProgramFile() const;
  int GetNoGtypAnim();
  void Run();
  void BackupCtrFile(const char* ctr_file_name);
  // The input files the run will read with the options in force (lists that
  // the option checks dropped are left out), for the check made before an
  // output folder is emptied.
  std::vector<std::string> InputFilesInForce() const;
  // Males are known on the sex chromosome whenever a pedigree file was
  // named, also when imputation sets its links aside.
  bool SexesKnown() const { return NoPedFile > 0 || !SexPedFiles.empty(); }
  void FreeMem();

  CMyTime RunTimer;
  CGCompress GCompress;  // stateless: writes and reads every packed genotype block
  EDataFormat DataFormat = std_format;
  bool TitleOn = false;  // a title statement is present (its text may be empty)
  std::string Title;
  int NJob = 0;
  int JobNo = 1;
  bool IsMainJob = true;
  bool ParentageTestOn = false;
  bool SaveCrossOverOn = false;
  bool ExcludeChr[kMaxChrNo + 1] = {};
  int NoExcludeChr = 0;
  bool ExcludeChip[kNoChipEntry] = {};
  bool TargetChip[kNoChipEntry] = {};
  bool PTTargetChip[kNoChipEntry] = {};
  bool ResetUHapChip[kNoChipEntry] = {};
  bool RemoveParentChip[kNoChipEntry] = {};
  int NoGtypAnim = 0;
  std::string SystemCmd;
  bool SystemOn = false;
  CParentTest* ParentTest = nullptr;
  CPed* Ped = nullptr;
  CGenotype* Genotype = nullptr;
  CImpute* Imp = nullptr;
  int NoGenotypeFile = 0;
  int NoHapLibFile = 0;
  int NoPedFile = 0;
  int NoRefFile = 0;
  int NoTargetFile = 0;
  int NoResetUHapFile = 0;
  int NoPTTargetFile = 0;
  std::vector<std::string> GenotypeFiles;
  std::vector<std::string> HapLibFiles;
  std::string SNPInfoFile;
  std::string ExcludeSNP;
  std::vector<std::string> PedFiles;
  // Pedigree files whose links imputation set aside: read for the sexes only.
  std::vector<std::string> SexPedFiles;
  std::string EmbryoFile;
  std::vector<std::string> RefFiles;
  std::vector<std::string> TargetFiles;
  std::vector<std::string> ResetUHapFiles;
  std::vector<std::string> PTTargetFiles;
  std::string JavaOptions;
  std::string ToolOptions;
  bool EmbryoOn = false;
  bool ExcludeSNPOn = false;
  bool AddUngen = false;
  int MinFsize = 0;
  int OutputMinFsize = 0;
  double OutputMinCallRate = 0.0;
  int RefFromFile = 0;
  int NoRefReq = 0;
  bool RefFam = false;
  bool RefParent = false;
  char RefSkipSex = '\0';
  bool SaveGenotype = false;
  bool Phased = false;
  bool SavePartial = false;
  double MinSegmLenFam[kNoChipEntry] = {};
  double SwShrinkFactor[kNoChipEntry] = {};
  double SwOverlap[kNoChipEntry] = {};
  double SwSimilarity[kNoChipEntry] = {};
  int SwMaxSize[kNoChipEntry] = {};
  int SwMinSize[kNoChipEntry] = {};
  int NoMinSegmLenFam = 0;
  int NoSwMaxSize = 0;
  int NoSwMinSize = 0;
  int NoSwShrinkFactor = 0;
  int NoSwOverlap = 0;
  int NoSwSimilarity = 0;
  bool FamImpOn = false;
  bool PopImpOn = false;
  bool RandomFill = false;
  bool RemoveMErrOn = false;
  bool ImpVsOrg = false;
  bool RunBeagleOn = false;
  bool RunImpute2On = false;
  bool RunPedImputeOn = false;
  bool PseudoPedOn = false;
  bool SavePp = false;
  bool MoreDetail = false;
  // Windows of the sw statement per chip; SwFromCtr marks the chips whose
  // windows came from the control file (the per-chromosome plan is kept apart).
  int NoSw[kNoChipEntry] = {};
  std::vector<SSegmInfo> Sw[kNoChipEntry];
  bool SwFromCtr[kNoChipEntry] = {};
  bool SaveSep = false;
  bool SaveHapInfoSegm = false;
  bool SaveHapLibSegm = false;
  bool SaveHapLib = false;
  bool SaveHapLibDiplotype = false;
  bool HapLibDiplotype = false;
  double HapLibMr = 0.0;
  std::string OutputFolder;
  // Every input file named in the control file, dropped lists included: the
  // output folder is never emptied while it holds one of them.
  std::vector<std::string> CtrInputFiles;
};

#endif  // TOLVANE_CONTROL_TOLVANE_H
