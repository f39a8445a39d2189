// CMO::ReadCtrFile: the statement interpreter. The grammar matcher has left
// in every token the action code of the grammar item it matched; one walk over
// the tokens applies each code to its option. Its first refusal ends the run.
#include <initializer_list>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "control/func_lexer.h"
#include "control/func_utilities.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"

namespace {

constexpr double kSwDefaultSimilarity = 0.9999;

bool IsOneOf(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

// Applies the action code of one token at a time. Value lists are runs of
// tokens carrying the same codes; the walk meets them one by one.
class CStatementWalker {
 public:
  CStatementWalker(CMO& mo, CLex& lex) : mo_(mo), val_(lex) {}

  void Walk(SCom* first) {
    for (SCom* tok = first; tok != nullptr; tok = tok->Next) Apply(tok);
  }

 private:
  void Apply(SCom* tok) {
    const int code = tok->ActionCode;
    if (code < 0) return;
    if (ApplyInputOutput(code, tok) || ApplyFamily(code, tok) || ApplyPopulation(code, tok) ||
        ApplyWindows(code, tok) || ApplyOutputs(code, tok) || ApplyParentage(code, tok))
      return;
    ApplyJobs(code, tok);
  }

  bool ApplyInputOutput(int code, SCom* tok);
  bool ApplyFamily(int code, SCom* tok);
  bool ApplyPopulation(int code, SCom* tok);
  bool ApplyWindows(int code, SCom* tok);
  bool ApplyOutputs(int code, SCom* tok);
  bool ApplyParentage(int code, SCom* tok);
  void ApplyJobs(int code, SCom* tok);

  // A single file name; kept among the input files the folder must not hold.
  std::string InputFileName(SCom* tok) {
    std::string name = val_.FileName(tok);
    mo_.CtrInputFiles.push_back(name);
    return name;
  }

  // The same name twice in one list is refused; names differing only in
  // letter case are different files.
  void AppendFileName(SCom* tok, std::vector<std::string>& list, int& count) {
    const std::string name = InputFileName(tok);
    for (int i = 0; i < count; ++i)
      if (list[static_cast<size_t>(i)] == name) val_.Stop(tok, kErrRepeatedFile);
    list.push_back(name);
    ++count;
  }

  void SetChipFlag(SCom* tok, bool* flags, int lowest_chip) {
    const int chip = val_.Integer(tok, lowest_chip, kMaxChip);
    if (flags[chip]) val_.Stop(tok, kErrRepeatedChip);
    flags[chip] = true;
  }

  // The n-th value of a list goes to entry n (entry 0 is never set).
  template <typename T>
  void StorePerChipValue(SCom* tok, T value, T* values, int& count) {
    if (count >= kMaxChip) val_.Stop(tok, kErrTooManyValues);
    values[++count] = value;
  }

  // After the last value of a list whose statement ends there, ";" follows.
  void RequireEndAfterList(SCom* tok, std::initializer_list<int> list_codes) {
    SCom* next = tok->Next;
    if (next != nullptr && IsOneOf(next->ActionCode, list_codes)) return;
    if (next == nullptr) val_.Stop(tok, kErrParse);
    if (std::string(next->Text) != ";") val_.Stop(next, kErrParse);
  }

  void SetPermission(SCom* tok);
  SSegmInfo& CurrentWindow(SCom* tok);

  CMO& mo_;
  CTokenValues val_;
  int window_chip_ = 0;  // chip of the sw statement being read
};

bool CStatementWalker::ApplyInputOutput(int code, SCom* tok) {
  switch (code) {
    case 1: mo_.Title = val_.BoundedText(tok, kErrTitleTooLong); mo_.TitleOn = true; break;
    case 5: AppendFileName(tok, mo_.PedFiles, mo_.NoPedFile); break;
    case 84:
      SetChipFlag(tok, mo_.RemoveParentChip, 0);
      RequireEndAfterList(tok, {84});
      break;
    case 2: AppendFileName(tok, mo_.GenotypeFiles, mo_.NoGenotypeFile); break;
    case 22: mo_.Phased = true; break;
    case 3: mo_.SNPInfoFile = InputFileName(tok); break;
    case 4: mo_.Genotype->ChrX = val_.Integer(tok, 1, 100); break;
    case 62: AppendFileName(tok, mo_.HapLibFiles, mo_.NoHapLibFile); break;
    case 63: mo_.HapLibDiplotype = true; break;
    case 64: mo_.HapLibMr = val_.Real(tok); break;
    case 9: mo_.ExcludeSNP = InputFileName(tok); mo_.ExcludeSNPOn = true; break;
    case 10: {
      const int chr = val_.Integer(tok, 1, 50);
      if (mo_.ExcludeChr[chr]) val_.Stop(tok, kErrRepeatedChr);
      mo_.ExcludeChr[chr] = true;
      ++mo_.NoExcludeChr;
      RequireEndAfterList(tok, {10});
      break;
    }
    case 56:
      SetChipFlag(tok, mo_.ExcludeChip, 1);
      RequireEndAfterList(tok, {56});
      break;
    case 58: mo_.Genotype->MapScale = val_.Real(tok); break;
    case 6: mo_.OutputFolder = val_.FolderName(tok); break;
    case 52: mo_.DataFormat = std_format; break;
    case 53: mo_.DataFormat = cdn_format; break;
    case 54: mo_.DataFormat = aipl_format; break;
    case 29: SetPermission(tok); break;
    case 14: mo_.MoreDetail = true; break;
    case 38: mo_.EmbryoFile = InputFileName(tok); mo_.EmbryoOn = true; break;
    case 17: mo_.SystemCmd = val_.BoundedText(tok, kErrTextTooLong); mo_.SystemOn = true; break;
    default: return false;
  }
  return true;
}

bool CStatementWalker::ApplyFamily(int code, SCom* tok) {
  CImpute& imp = *mo_.Imp;
  switch (code) {
    case 15: mo_.FamImpOn = false; break;
    case 46: imp.PedDepth = val_.Integer(tok, 0, 20); break;
    case 47: imp.MinNprgImp = val_.Integer(tok, 4, 100000); break;
    case 48: imp.MinNsibImp = val_.Integer(tok, 1, 100000); break;
    case 49: imp.MinNprgHap = val_.Integer(tok, 1, 100000); break;
    case 59: imp.PhaseIter = val_.Integer(tok, 1, 40); break;
    case 13:
      StorePerChipValue(tok, val_.Real(tok), mo_.MinSegmLenFam, mo_.NoMinSegmLenFam);
      RequireEndAfterList(tok, {13});
      break;
    case 66: imp.TrimSegmFam = val_.Real(tok); break;
    case 78: mo_.RemoveMErrOn = true; break;
    case 18: mo_.AddUngen = true; break;
    case 19: mo_.MinFsize = val_.Integer(tok, 2, 1000); break;
    case 20: mo_.OutputMinFsize = val_.Integer(tok, 4, 1000); break;
    case 35: mo_.OutputMinCallRate = val_.Real(tok); break;
    case 21: mo_.SaveSep = true; break;
    default: return false;
  }
  return true;
}

bool CStatementWalker::ApplyPopulation(int code, SCom* tok) {
  CImpute& imp = *mo_.Imp;
  switch (code) {
    case 16: mo_.PopImpOn = false; break;
    case 37: mo_.RefFromFile = 0; mo_.NoRefReq = val_.Integer(tok, 0, 100000); break;
    case 39: mo_.RefFromFile = 1; AppendFileName(tok, mo_.RefFiles, mo_.NoRefFile); break;
    case 70: mo_.RefFam = true; break;
    case 67: mo_.RefParent = true; break;
    case 44: mo_.RefSkipSex = 'f'; break;
    case 45: mo_.RefSkipSex = 'm'; break;
    case 87:
    case 85:
      imp.TargetOn = true;
      if (code == 87) SetChipFlag(tok, mo_.TargetChip, 0);
      else AppendFileName(tok, mo_.TargetFiles, mo_.NoTargetFile);
      RequireEndAfterList(tok, {87, 85});
      break;
    case 71: SetChipFlag(tok, imp.SkipChip, 0); break;
    case 96:
    case 95:
      imp.ResetUHapOn = true;
      if (code == 96) SetChipFlag(tok, mo_.ResetUHapChip, 0);
      else AppendFileName(tok, mo_.ResetUHapFiles, mo_.NoResetUHapFile);
      RequireEndAfterList(tok, {96, 95});
      break;
    case 94: imp.Ne = val_.Integer(tok, 20, 50000); break;
    case 90: imp.GPThresh = val_.Real(tok) * 255; break;
    case 68: imp.TrimSegmPop = val_.Real(tok); break;
    case 88: mo_.RandomFill = true; break;
    case 65: StorePerChipValue(tok, val_.Integer(tok, 2, 10000), imp.Subsegm, imp.NoSubsegm); break;
    case 72: mo_.SaveHapInfoSegm = true; break;
    case 55: mo_.SaveHapInfoSegm = true; mo_.SaveHapLibSegm = true; break;
    default: return false;
  }
  return true;
}

bool CStatementWalker::ApplyWindows(int code, SCom* tok) {
  switch (code) {
    case 73: {
      const int size = val_.Integer(tok, 1, 500000);
      if (size < 4) val_.Stop(tok, kErrMaxWindow);
      StorePerChipValue(tok, size, mo_.SwMaxSize, mo_.NoSwMaxSize);
      break;
    }
    case 74: {
      const int size = val_.Integer(tok, 1, 1000);
      if (size < 2) val_.Stop(tok, kErrMinWindow);
      StorePerChipValue(tok, size, mo_.SwMinSize, mo_.NoSwMinSize);
      break;
    }
    case 75: StorePerChipValue(tok, val_.Real(tok), mo_.SwShrinkFactor, mo_.NoSwShrinkFactor); break;
    case 76: StorePerChipValue(tok, val_.Real(tok), mo_.SwOverlap, mo_.NoSwOverlap); break;
    case 77: StorePerChipValue(tok, val_.Real(tok), mo_.SwSimilarity, mo_.NoSwSimilarity); break;
    case 40: {
      const int chip = val_.Integer(tok, 1, kMaxChip);
      if (mo_.SwFromCtr[chip]) val_.Stop(tok, kErrRepeatedChip);
      const int windows = mo_.GetNoSegm(tok);
      mo_.Sw[chip].assign(static_cast<size_t>(windows), SSegmInfo());
      mo_.NoSw[chip] = 0;
      mo_.SwFromCtr[chip] = true;
      window_chip_ = chip;
      break;
    }
    case 41: CurrentWindow(tok).NoSNP = val_.Integer(tok, 2, 20000); break;
    case 42:
      CurrentWindow(tok).Overlap = val_.Real(tok);
      CurrentWindow(tok).Similarity = kSwDefaultSimilarity;
      break;
    case 43: CurrentWindow(tok).Similarity = val_.Real(tok); break;
    case 8: CurrentWindow(tok); ++mo_.NoSw[window_chip_]; break;
    default: return false;
  }
  if (IsOneOf(code, {73, 74, 75, 76, 77})) RequireEndAfterList(tok, {code});
  return true;
}

bool CStatementWalker::ApplyOutputs(int code, SCom*) {
  switch (code) {
    case 11: mo_.SaveGenotype = true; break;
    case 12: mo_.SavePartial = true; break;
    case 60: mo_.SaveHapLib = true; break;
    case 61: mo_.SaveHapLibDiplotype = true; break;
    case 100: mo_.ImpVsOrg = true; break;
    case 30: mo_.SaveCrossOverOn = true; break;
    default: return false;
  }
  return true;
}

bool CStatementWalker::ApplyParentage(int code, SCom* tok) {
  CParentTest& pt = *mo_.ParentTest;
  switch (code) {
    case 97:
      pt.PTTargetOn = true;
      SetChipFlag(tok, mo_.PTTargetChip, 1);
      RequireEndAfterList(tok, {97});
      break;
    case 98: pt.PTTargetOn = true; AppendFileName(tok, mo_.PTTargetFiles, mo_.NoPTTargetFile); break;
    case 31: pt.PTChip = val_.Integer(tok, 1, kMaxChip); break;
    case 32: pt.PTSNPListFile = InputFileName(tok); pt.PTChip = 0; break;
    case 33: pt.FindIdentical = true; break;
    case 36: pt.FindMatchCnflt = true; break;
    case 27: pt.FindMatchMp = true; break;
    case 28: pt.FindMatchUgp = true; break;
    case 7: pt.ErtM = val_.Real(tok); break;
    case 24: pt.ErtMm = val_.Real(tok); break;
    case 25: pt.ErtI = val_.Real(tok); break;
    case 26: pt.ErtS = val_.Real(tok); break;
    case 99: pt.ErtPp = val_.Real(tok); break;
    case 57: pt.RemoveConflict = true; break;
    case 92: mo_.PseudoPedOn = false; break;
    case 23: mo_.ParentageTestOn = false; break;
    case 93: mo_.SavePp = true; break;
    case 69: pt.ExitAfterTest = true; break;
    default: return false;
  }
  return true;
}

// Codes 50, 51, 80 and 81 belong to no grammar item; they change nothing.
void CStatementWalker::ApplyJobs(int code, SCom* tok) {
  switch (code) {
    case 34: mo_.NJob = val_.Integer(tok, 1, 200); break;
    case 91: mo_.ParentTest->NJobParentage = val_.Integer(tok, 1, 200); break;
    case 79: mo_.RunBeagleOn = true; break;
    case 82: mo_.JavaOptions = val_.OptionText(tok); break;
    case 83: mo_.ToolOptions = val_.OptionText(tok); break;
    case 86: mo_.RunImpute2On = true; break;
    case 89: mo_.RunPedImputeOn = true; break;
    default: break;
  }
}

// The value's three decimal digits are the octal digits of the permission.
// Files never get execute bits; folders get theirs where they are made.
void CStatementWalker::SetPermission(SCom* tok) {
  const int value = val_.Integer(tok, 0, 777);
  const int owner = value / 100, group = value % 100 / 10, others = value % 10;
  if (owner > 7 || group > 7 || others > 7) val_.Stop(tok, kErrNotInteger);
  OutputPermission = owner * 64 + group * 8 + others;
  if ((OutputPermission & 0111) != 0) {
    Info("Excetue permission is ignored for output files.\n");
    OutputPermission &= ~0111;
  }
}

SSegmInfo& CStatementWalker::CurrentWindow(SCom* tok) {
  std::vector<SSegmInfo>& windows = mo_.Sw[window_chip_];
  const int k = mo_.NoSw[window_chip_];
  if (window_chip_ == 0 || k >= static_cast<int>(windows.size())) val_.Stop(tok, kErrParse);
  return windows[static_cast<size_t>(k)];
}

}  // namespace

void CMO::GetNoFile(int& no_genotype, int& no_hap_lib, int& no_ped, int& no_ref, int& no_target,
                    int& no_reset, int& no_pt_target, SCom* first) {
  int* const counts[] = {&no_genotype, &no_hap_lib, &no_ped, &no_ref,
                         &no_target, &no_reset, &no_pt_target};
  for (int* count : counts) *count = 0;
  for (const SCom* tok = first; tok != nullptr; tok = tok->Next) {
    switch (tok->ActionCode) {
      case 2: ++no_genotype; break;
      case 62: ++no_hap_lib; break;
      case 5: ++no_ped; break;
      case 39: ++no_ref; break;
      case 85: ++no_target; break;
      case 95: ++no_reset; break;
      case 98: ++no_pt_target; break;
      default: break;
    }
  }
  if (no_genotype == 0) Abort("No genotype file specified!\n");
  GenotypeFiles.reserve(static_cast<size_t>(no_genotype));
  HapLibFiles.reserve(static_cast<size_t>(no_hap_lib));
  PedFiles.reserve(static_cast<size_t>(no_ped));
  RefFiles.reserve(static_cast<size_t>(no_ref));
  TargetFiles.reserve(static_cast<size_t>(no_target));
  ResetUHapFiles.reserve(static_cast<size_t>(no_reset));
  PTTargetFiles.reserve(static_cast<size_t>(no_pt_target));
  if (no_ped > 0) ImpVsOrg = true;
  // The walk counts again as it stores each name.
  for (int* count : counts) *count = 0;
}

int CMO::GetNoSegm(SCom* chip_token) {
  int windows = 0;
  for (const SCom* tok = chip_token; tok != nullptr && tok->Text[0] != ';'; tok = tok->Next)
    if (tok->ActionCode == 41) ++windows;
  if (windows == 0) Abort("No segment specified!\n");
  return windows;
}

void CMO::ReadCtrFile(CLex* lex) {
  SetOptionDefaults(*this);
  GetNoFile(NoGenotypeFile, NoHapLibFile, NoPedFile, NoRefFile, NoTargetFile, NoResetUHapFile,
            NoPTTargetFile, lex->TokHead);
  CStatementWalker(*this, *lex).Walk(lex->TokHead);
  FinishReading(*this);
  CheckParam1();
  lex->ReleaseCtrMem();
  // Accepted by the language, without effect on a run.
  SaveCrossOverOn = false;
  SaveHapLibSegm = false;
  EmbryoOn = false;
  MoreDetail = false;
  SavePp = false;
}
