// CMO::ReadCtrFile: the statement interpreter. The grammar matcher has left
// in every token the action code of the grammar item it matched; one walk over
// the tokens applies each code to its option. Its first refusal ends the run.
#include "control/Tolvane_ctrfile.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/func_lexer.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_utilities.h"

namespace {

// The similarity a window gets when its overlap is set; a later similarity token of the same
// window replaces it.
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
  // The walker holds references to the options and to the token list, so the tokens must outlive
  // it; ReadCtrFile releases them only after the walk.
  CStatementWalker(CMO& mo, CLex& lex, const std::vector<SCom>& tokens)
      : mo_(mo), toks_(tokens), val_(lex) {}

  void Walk() {
    // Tokens are applied in file order, so when two statements set the same option the later one
    // wins; an unknown code aborts at once.
    for (size_t i = 0; i < toks_.size(); ++i)
      if (!Apply(i)) Abort("Unexpected action code %d.\n", toks_[i].ActionCode);
  }

  // False when no case applies the token's code.
  bool Apply(size_t i) {
    const int code = toks_[i].ActionCode;
    // Tokens marked kActNone carry no action and are accepted as they are.
    if (code == kActNone) return true;
    // The handlers are tried in turn and the first that knows the code ends the chain, since each
    // returns false only from its default case; a code known to two handlers would be applied by
    // the first only.
    return ApplyInputs(code, i) || ApplyRunSettings(code, i) || ApplyFamily(code, i) ||
           ApplyPopulation(code, i) || ApplyWindows(code, i) || ApplyOutputs(code) ||
           ApplyParentage(code, i) || ApplyJobs(code, i);
  }

 private:
  // Input files and the filters on them.
  bool ApplyInputs(int code, size_t i);
  // Title, output folder, layout, permission and the closing shell command.
  bool ApplyRunSettings(int code, size_t i);
  bool ApplyFamily(int code, size_t i);
  bool ApplyPopulation(int code, size_t i);
  bool ApplyWindows(int code, size_t i);
  bool ApplyOutputs(int code);
  bool ApplyParentage(int code, size_t i);
  bool ApplyJobs(int code, size_t i);

  int Integer(size_t i) const { return val_.Integer(toks_[i]); }
  double Real(size_t i) const { return val_.Real(toks_[i]); }

  // A single file name; kept among the input files the folder must not hold.
  std::string InputFileName(size_t i) {
    // Every single input name also goes to CtrInputFiles, the list that the output-folder check
    // compares against.
    std::string name = val_.FileName(toks_[i]);
    mo_.CtrInputFiles.push_back(name);
    return name;
  }

  // The same name twice in one list is refused; names differing only in
  // letter case are different files.
  void AppendFileName(size_t i, std::vector<std::string>& list, int& count) {
    // count is the list's own counter, reset to 0 by GetNoFile, so it equals the number of names
    // stored so far; the same genotype file named twice stops the run at the second token.
    const std::string name = InputFileName(i);
    for (int k = 0; k < count; ++k)
      if (list[static_cast<size_t>(k)] == name) val_.Stop(toks_[i], kErrRepeatedFile);
    list.push_back(name);
    ++count;
  }

  void SetChipFlag(size_t i, bool* flags) {
    // The chip number indexes the flag array directly; naming one chip twice, in one statement or
    // in two statements of the same list, stops the run.
    const int chip = Integer(i);
    if (flags[chip]) val_.Stop(toks_[i], kErrRepeatedChip);
    flags[chip] = true;
  }

  // The n-th value of a list goes to entry n (entry 0 is never set).
  template <typename T>
  void StorePerChipValue(size_t i, T value, T* values, int& count) {
    // count starts at 0, so the first value fills entry 1 and the k-th fills entry k; a value
    // beyond kMaxChip stops the run before anything is written.
    if (count >= kMaxChip) val_.Stop(toks_[i], kErrTooManyValues);
    values[++count] = value;
  }

  // After the last value of a list whose statement ends there, ";" follows.
  void RequireEndAfterList(size_t i, std::initializer_list<int> list_codes) {
    const size_t next = i + 1;
    // A next token carrying one of the list's codes continues the list; a list value that is the
    // last token, or that is followed by anything but ";", is a parse error reported at the token
    // where it was found.
    if (next < toks_.size() && IsOneOf(toks_[next].ActionCode, list_codes)) return;
    if (next >= toks_.size()) val_.Stop(toks_[i], kErrParse);
    if (toks_[next].Text != ";") val_.Stop(toks_[next], kErrParse);
  }

  void SetPermission(size_t i);
  SSegmInfo& CurrentWindow(size_t i);

  CMO& mo_;
  const std::vector<SCom>& toks_;
  CTokenValues val_;
  // Stays 0 until the first sw statement, and CurrentWindow refuses window tokens while it is 0.
  int window_chip_ = 0;  // chip of the sw statement being read
};

bool CStatementWalker::ApplyInputs(int code, size_t i) {
  switch (code) {
    case kActPedFile:
      AppendFileName(i, mo_.PedFiles, mo_.NoPedFile);
      break;
    case kActRemoveParent:
      SetChipFlag(i, mo_.RemoveParentChip);
      RequireEndAfterList(i, {kActRemoveParent});
      break;
    case kActGenotypeFile:
      AppendFileName(i, mo_.GenotypeFiles, mo_.NoGenotypeFile);
      break;
    case kActPhased:
      mo_.Phased = true;
      break;
    case kActSNPInfoFile:
      mo_.SNPInfoFile = InputFileName(i);
      break;
    case kActChrX:
      mo_.Genotype->ChrX = Integer(i);
      break;
    case kActHapLibFile:
      AppendFileName(i, mo_.HapLibFiles, mo_.NoHapLibFile);
      break;
    case kActHapLibDiplotype:
      mo_.HapLibDiplotype = true;
      break;
    case kActHapLibMr:
      mo_.HapLibMr = Real(i);
      break;
    case kActExcludeSNP:
      mo_.ExcludeSNP = InputFileName(i);
      mo_.ExcludeSNPOn = true;
      break;
    case kActExcludeChr: {
      // An excluded chromosome is counted as well as flagged, and a repeated one stops the run.
      const int chr = Integer(i);
      if (mo_.ExcludeChr[chr]) val_.Stop(toks_[i], kErrRepeatedChr);
      mo_.ExcludeChr[chr] = true;
      ++mo_.NoExcludeChr;
      RequireEndAfterList(i, {kActExcludeChr});
      break;
    }
    case kActExcludeChip:
      SetChipFlag(i, mo_.ExcludeChip);
      RequireEndAfterList(i, {kActExcludeChip});
      break;
    case kActMapScale:
      mo_.Genotype->MapScale = Real(i);
      break;
    case kActEmbryo:
      mo_.EmbryoFile = InputFileName(i);
      mo_.EmbryoOn = true;
      break;
    default:
      return false;
  }
  return true;
}

bool CStatementWalker::ApplyRunSettings(int code, size_t i) {
  switch (code) {
    case kActTitle:
      // The title and the shell command are limited in length, each with its own error when too
      // long.
      mo_.Title = val_.BoundedText(toks_[i], kErrTitleTooLong);
      mo_.TitleOn = true;
      break;
    case kActOutputFolder:
      mo_.OutputFolder = val_.FolderName(toks_[i]);
      break;
    case kActDataFormatStd:
      mo_.DataFormat = std_format;
      break;
    case kActDataFormatCdn:
      mo_.DataFormat = cdn_format;
      break;
    case kActDataFormatAipl:
      mo_.DataFormat = aipl_format;
      break;
    case kActChmod:
      SetPermission(i);
      break;
    case kActMoreDetail:
      mo_.MoreDetail = true;
      break;
    case kActSystem:
      mo_.SystemCmd = val_.BoundedText(toks_[i], kErrTextTooLong);
      mo_.SystemOn = true;
      break;
    default:
      return false;
  }
  return true;
}

bool CStatementWalker::ApplyFamily(int code, size_t i) {
  // The imputation object must exist before reading, since its options are set here directly.
  CImpute& imp = *mo_.Imp;
  switch (code) {
    case kActTurnoffFam:
      mo_.FamImpOn = false;
      break;
    case kActPedDepth:
      imp.PedDepth = Integer(i);
      break;
    case kActMinNprgImp:
      imp.MinNprgImp = Integer(i);
      break;
    case kActMinNsibImp:
      imp.MinNsibImp = Integer(i);
      break;
    case kActMinNprgHap:
      imp.MinNprgHap = Integer(i);
      break;
    case kActPhaseIter:
      imp.PhaseIter = Integer(i);
      break;
    case kActMinSegmLenFam:
      // fam_min_segm_len takes one value per chip, and ";" must follow its last value.
      StorePerChipValue(i, Real(i), mo_.MinSegmLenFam, mo_.NoMinSegmLenFam);
      RequireEndAfterList(i, {kActMinSegmLenFam});
      break;
    case kActTrimSegmFam:
      imp.TrimSegmFam = Real(i);
      break;
    case kActRemoveMerr:
      mo_.RemoveMErrOn = true;
      break;
    case kActAddUngen:
      mo_.AddUngen = true;
      break;
    case kActMinFsize:
      mo_.MinFsize = Integer(i);
      break;
    case kActOutputMinFsize:
      mo_.OutputMinFsize = Integer(i);
      break;
    case kActOutputMinCallRate:
      mo_.OutputMinCallRate = Real(i);
      break;
    case kActSaveSep:
      mo_.SaveSep = true;
      break;
    default:
      return false;
  }
  return true;
}

bool CStatementWalker::ApplyPopulation(int code, size_t i) {
  CImpute& imp = *mo_.Imp;
  switch (code) {
    case kActTurnoffPop:
      mo_.PopImpOn = false;
      break;
    case kActRefCount:
      // Whichever of a ref count and a ref file comes last sets RefFromFile; names stored earlier
      // stay in RefFiles.
      mo_.RefFromFile = 0;
      mo_.NoRefReq = Integer(i);
      break;
    case kActRefFile:
      mo_.RefFromFile = 1;
      AppendFileName(i, mo_.RefFiles, mo_.NoRefFile);
      break;
    case kActRefFam:
      mo_.RefFam = true;
      break;
    case kActRefParent:
      mo_.RefParent = true;
      break;
    case kActRefMale:
      // The stored letter is the opposite sex: male stores 'f' and female stores 'm'.
      mo_.RefSkipSex = 'f';
      break;
    case kActRefFemale:
      mo_.RefSkipSex = 'm';
      break;
    case kActTargetChip:
    case kActTargetFile:
      // Target chips and target files form one mixed list ending at ";", and either kind turns
      // targeting on.
      imp.TargetOn = true;
      if (code == kActTargetChip) {
        SetChipFlag(i, mo_.TargetChip);
      } else {
        AppendFileName(i, mo_.TargetFiles, mo_.NoTargetFile);
      }
      RequireEndAfterList(i, {kActTargetChip, kActTargetFile});
      break;
    case kActSkipChip:
      SetChipFlag(i, imp.SkipChip);
      break;
    case kActResetUHapChip:
    case kActResetUHapFile:
      // Reset chips and reset files form one mixed list, as target chips and files do, and either
      // kind turns ResetUHapOn on.
      imp.ResetUHapOn = true;
      if (code == kActResetUHapChip) {
        SetChipFlag(i, mo_.ResetUHapChip);
      } else {
        AppendFileName(i, mo_.ResetUHapFiles, mo_.NoResetUHapFile);
      }
      RequireEndAfterList(i, {kActResetUHapChip, kActResetUHapFile});
      break;
    case kActNe:
      imp.Ne = Integer(i);
      break;
    case kActGPThresh:
      // The threshold is read as a fraction and kept on a 0..255 scale: 0.9 gives 229.5 before it
      // is stored.
      imp.GPThresh = Real(i) * 255;
      break;
    case kActTrimSegmPop:
      imp.TrimSegmPop = Real(i);
      break;
    case kActRandomFill:
      mo_.RandomFill = true;
      break;
    case kActSubsegm:
      // The count goes to imp.NoSubsegm, which CheckParam4 later matches against the chip count.
      StorePerChipValue(i, Integer(i), imp.Subsegm, imp.NoSubsegm);
      break;
    case kActSaveHapInfoSegm:
      mo_.SaveHapInfoSegm = true;
      break;
    case kActSaveHapLibSegm:
      // Saving the library per segment also turns on the per-segment haplotype info; ReadCtrFile
      // later clears SaveHapLibSegm but not SaveHapInfoSegm.
      mo_.SaveHapInfoSegm = true;
      mo_.SaveHapLibSegm = true;
      break;
    default:
      return false;
  }
  return true;
}

// The window lists (sw_...) and the windows of the sw statements.
bool CStatementWalker::ApplyWindows(int code, size_t i) {
  switch (code) {
    case kActSwMaxSize: {
      const int size = Integer(i);
      // A maximum window size below 4, or a minimum below 2, stops the run.
      if (size < 4) val_.Stop(toks_[i], kErrMaxWindow);
      StorePerChipValue(i, size, mo_.SwMaxSize, mo_.NoSwMaxSize);
      break;
    }
    case kActSwMinSize: {
      const int size = Integer(i);
      if (size < 2) val_.Stop(toks_[i], kErrMinWindow);
      StorePerChipValue(i, size, mo_.SwMinSize, mo_.NoSwMinSize);
      break;
    }
    case kActSwShrinkFactor:
      StorePerChipValue(i, Real(i), mo_.SwShrinkFactor, mo_.NoSwShrinkFactor);
      break;
    case kActSwOverlapList:
      StorePerChipValue(i, Real(i), mo_.SwOverlap, mo_.NoSwOverlap);
      break;
    case kActSwSimilarityList:
      StorePerChipValue(i, Real(i), mo_.SwSimilarity, mo_.NoSwSimilarity);
      break;
    // An sw statement gives the windows of one chip; GetNoSegm counts its size tokens to allocate
    // them, and NoSw becomes the cursor of the window being filled. The window cases return early,
    // so they skip the end-of-list check below.
    case kActSwChip: {
      const int chip = Integer(i);
      if (mo_.SwFromCtr[chip]) val_.Stop(toks_[i], kErrRepeatedChip);
      const int windows = mo_.GetNoSegm(toks_, i);
      mo_.Sw[chip].assign(static_cast<size_t>(windows), SSegmInfo());
      mo_.NoSw[chip] = 0;
      mo_.SwFromCtr[chip] = true;
      window_chip_ = chip;
      return true;
    }
    case kActSwSize:
      CurrentWindow(i).NoSNP = Integer(i);
      return true;
    case kActSwOverlap:
      CurrentWindow(i).Overlap = Real(i);
      // The overlap token resets the similarity to 0.9999, so a window's similarity token takes
      // effect only if it follows that window's overlap token.
      CurrentWindow(i).Similarity = kSwDefaultSimilarity;
      return true;
    case kActSwSimilarity:
      CurrentWindow(i).Similarity = Real(i);
      return true;
    case kActSwClose:
      // The close token only checks that a window is being filled, then moves the cursor on: an sw
      // statement with 3 sizes accepts 3 closes and stops at a 4th.
      CurrentWindow(i);
      ++mo_.NoSw[window_chip_];
      return true;
    default:
      return false;
  }
  // Only the five per-chip window lists reach this point; each value must be followed by another
  // value of the same list or by ";".
  RequireEndAfterList(i, {code});
  return true;
}

bool CStatementWalker::ApplyOutputs(int code) {
  switch (code) {
    case kActSaveGenotype:
      mo_.SaveGenotype = true;
      break;
    case kActSavePartial:
      mo_.SavePartial = true;
      break;
    case kActSaveHapLib:
      mo_.SaveHapLib = true;
      break;
    case kActSaveHapLibDiplotype:
      mo_.SaveHapLibDiplotype = true;
      break;
    case kActImpVsOrg:
      mo_.ImpVsOrg = true;
      break;
    case kActSaveCrossover:
      mo_.SaveCrossOverOn = true;
      break;
    default:
      return false;
  }
  return true;
}

bool CStatementWalker::ApplyParentage(int code, size_t i) {
  CParentTest& pt = *mo_.ParentTest;
  switch (code) {
    case kActPTTargetChip:
      // Parentage target chips form a list ending at ";", while each target file token is stored
      // on its own.
      pt.PTTargetOn = true;
      SetChipFlag(i, mo_.PTTargetChip);
      RequireEndAfterList(i, {kActPTTargetChip});
      break;
    case kActPTTargetFile:
      pt.PTTargetOn = true;
      AppendFileName(i, mo_.PTTargetFiles, mo_.NoPTTargetFile);
      break;
    case kActPTChip:
      // PTChip and the SNP list file exclude each other: the list file sets PTChip to 0, so
      // whichever comes last decides.
      pt.PTChip = Integer(i);
      break;
    case kActPTSNPListFile:
      pt.PTSNPListFile = InputFileName(i);
      pt.PTChip = 0;
      break;
    case kActPTFindIdentical:
      pt.FindIdentical = true;
      break;
    case kActPTFindMatchCnflt:
      pt.FindMatchCnflt = true;
      break;
    case kActPTFindMatchMp:
      pt.FindMatchMp = true;
      break;
    case kActPTFindMatchUgp:
      pt.FindMatchUgp = true;
      break;
    case kActPTErtM:
      pt.ErtM = Real(i);
      break;
    case kActPTErtMm:
      pt.ErtMm = Real(i);
      break;
    case kActPTErtI:
      pt.ErtI = Real(i);
      break;
    case kActPTErtS:
      pt.ErtS = Real(i);
      break;
    case kActPTErtPp:
      pt.ErtPp = Real(i);
      break;
    case kActPTRemoveConflict:
      pt.RemoveConflict = true;
      break;
    case kActPTPseudoPedOff:
      mo_.PseudoPedOn = false;
      break;
    case kActPTOff:
      mo_.ParentageTestOn = false;
      break;
    case kActPTSavePp:
      mo_.SavePp = true;
      break;
    case kActPTExit:
      pt.ExitAfterTest = true;
      break;
    default:
      return false;
  }
  return true;
}

// Codes 50, 51, 80 and 81 belong to no grammar item; they change nothing.
bool CStatementWalker::ApplyJobs(int code, size_t i) {
  switch (code) {
    case kActNJob:
      // NJob also becomes the parentage job count in FinishReading when none is given.
      mo_.NJob = Integer(i);
      break;
    case kActNJobParentage:
      mo_.ParentTest->NJobParentage = Integer(i);
      break;
    case kActRunBeagle:
      mo_.RunBeagleOn = true;
      break;
    case kActJavaOptions:
      mo_.JavaOptions = val_.OptionText(toks_[i]);
      break;
    case kActToolOptions:
      mo_.ToolOptions = val_.OptionText(toks_[i]);
      break;
    case kActRunImpute2:
      mo_.RunImpute2On = true;
      break;
    case kActRunPedImpute:
      mo_.RunPedImputeOn = true;
      break;
    default:
      return false;
  }
  return true;
}

// The value's three decimal digits are the octal digits of the permission.
// Files never get execute bits; folders get theirs where they are made.
void CStatementWalker::SetPermission(size_t i) {
  const int value = Integer(i);
  // The decimal value is split into digits and each one is read as octal: 755 gives 7*64+5*8+5 =
  // 493, that is 0755.
  const int owner = value / 100, group = value % 100 / 10, others = value % 10;
  // Any digit above 7, as in 758, stops the run with the integer error.
  if (owner > 7 || group > 7 || others > 7) val_.Stop(toks_[i], kErrNotInteger);
  OutputPermission = owner * 64 + group * 8 + others;
  // Execute bits are cleared with a message, so 0755 becomes 0644.
  if ((OutputPermission & 0111) != 0) {
    Info("Excetue permission is ignored for output files.\n");
    OutputPermission &= ~0111;
  }
}

SSegmInfo& CStatementWalker::CurrentWindow(size_t i) {
  std::vector<SSegmInfo>& windows = mo_.Sw[window_chip_];
  const int k = mo_.NoSw[window_chip_];
  // A window token outside an sw statement, or more windows than the statement has size tokens, is
  // a parse error.
  if (window_chip_ == 0 || k >= static_cast<int>(windows.size())) val_.Stop(toks_[i], kErrParse);
  return windows[static_cast<size_t>(k)];
}

}  // namespace

void CMO::GetNoFile(int& no_genotype, int& no_hap_lib, int& no_ped, int& no_ref, int& no_target,
                    int& no_reset, int& no_pt_target, const std::vector<SCom>& tokens) {
  int* const counts[] = {&no_genotype, &no_hap_lib, &no_ped,      &no_ref,
                         &no_target,   &no_reset,   &no_pt_target};
  // Counts start from 0 because only this pass sets them before the walk.
  for (int* count : counts) *count = 0;
  for (const SCom& tok : tokens) {
    switch (tok.ActionCode) {
      case kActGenotypeFile:
        ++no_genotype;
        break;
      case kActHapLibFile:
        ++no_hap_lib;
        break;
      case kActPedFile:
        ++no_ped;
        break;
      case kActRefFile:
        ++no_ref;
        break;
      case kActTargetFile:
        ++no_target;
        break;
      case kActResetUHapFile:
        ++no_reset;
        break;
      case kActPTTargetFile:
        ++no_pt_target;
        break;
      default:
        break;
    }
  }
  // A control file without genotype files aborts before any statement is applied.
  if (no_genotype == 0) Abort("No genotype file specified!\n");
  GenotypeFiles.reserve(static_cast<size_t>(no_genotype));
  HapLibFiles.reserve(static_cast<size_t>(no_hap_lib));
  PedFiles.reserve(static_cast<size_t>(no_ped));
  RefFiles.reserve(static_cast<size_t>(no_ref));
  TargetFiles.reserve(static_cast<size_t>(no_target));
  ResetUHapFiles.reserve(static_cast<size_t>(no_reset));
  PTTargetFiles.reserve(static_cast<size_t>(no_pt_target));
  // Naming any pedigree file turns ImpVsOrg on; this runs after the defaults are set, so it
  // overrides them.
  if (no_ped > 0) ImpVsOrg = true;
  // The walk counts again as it stores each name.
  for (int* count : counts) *count = 0;
}

int CMO::GetNoSegm(const std::vector<SCom>& tokens, size_t chip_idx) {
  int windows = 0;
  // The scan starts at the chip token and stops at the first token whose text begins with ";", so
  // only this statement's size tokens count: three sizes give 3 windows, and none aborts.
  for (size_t i = chip_idx; i < tokens.size() && tokens[i].Text[0] != ';'; ++i)
    if (tokens[i].ActionCode == kActSwSize) ++windows;
  if (windows == 0) Abort("No segment specified!\n");
  return windows;
}

bool ApplyStatementToken(CMO& mo, CLex& lex, const std::vector<SCom>& tokens, size_t i) {
  // Each call builds a new walker, so state kept between tokens, such as the current sw chip,
  // starts fresh: a lone window token finds no sw chip and stops.
  return CStatementWalker(mo, lex, tokens).Apply(i);
}

void CMO::ReadCtrFile(CLex* lex) {
  // Defaults come first so that the statements can overwrite them; GetNoFile then sizes the lists
  // and aborts when no genotype file is named.
  SetOptionDefaults(*this);
  GetNoFile(NoGenotypeFile, NoHapLibFile, NoPedFile, NoRefFile, NoTargetFile, NoResetUHapFile,
            NoPTTargetFile, lex->GetTokens());
  CStatementWalker(*this, *lex, lex->GetTokens()).Walk();
  // FinishReading and CheckParam1 need every statement applied; the tokens are released only after
  // them, since the walker read them by reference.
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
