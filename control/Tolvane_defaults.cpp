// The default of every option, in CMO and in the three objects that hold
// options of their own. Written before any statement is applied, so a run
// depends on nothing but its control file.
#include <algorithm>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_utilities.h"

namespace {

// The parentage test starts with every search, removal and exit switch off, with no target, and
// with no SNP list file. Its five error rates start at the fractions set here.
void SetParentTestDefaults(CParentTest& pt) {
  pt.PTChip = -1;
  pt.NJobParentage = -1;
  pt.ErtMm = 0.01;
  pt.ErtM = 0.005;
  pt.ErtI = 0.001;
  pt.ErtS = 0.05;
  pt.ErtPp = 0.002;
  pt.FindMatchCnflt = false;
  pt.FindMatchMp = false;
  pt.FindMatchUgp = false;
  pt.FindIdentical = false;
  pt.RemoveConflict = false;
  pt.ExitAfterTest = false;
  pt.PTTargetOn = false;
  pt.PTSNPListFile.clear();
}

// The five per-chip flag arrays are cleared through plain pointers over kNoChipEntry entries, so
// each must hold at least that many. The chromosome exclusions are cleared over the whole array,
// and their count goes back to zero.
void SetChipFlagDefaults(CMO& mo) {
  for (bool* flags :
       {mo.ExcludeChip, mo.TargetChip, mo.PTTargetChip, mo.ResetUHapChip, mo.RemoveParentChip})
    std::fill(flags, flags + kNoChipEntry, false);
  std::fill(std::begin(mo.ExcludeChr), std::end(mo.ExcludeChr), false);
  mo.NoExcludeChr = 0;
}

// No embryos, excluded SNPs or ungenotyped additions. Reference and output thresholds take fixed
// values, and every save switch is off, so nothing optional is written unless the control file
// asks.
void SetAnimalAndOutputDefaults(CMO& mo) {
  mo.EmbryoOn = false;
  mo.ExcludeSNPOn = false;
  mo.AddUngen = false;
  mo.MinFsize = 4;
  mo.OutputMinFsize = 4;
  mo.OutputMinCallRate = 0.9;
  mo.RefFromFile = 0;
  mo.NoRefReq = 20000;
  mo.RefFam = false;
  mo.RefParent = false;
  mo.RefSkipSex = 'b';
  mo.SaveCrossOverOn = false;
  mo.SaveGenotype = false;
  mo.Phased = false;
  mo.SavePartial = false;
  mo.SaveSep = false;
  mo.SaveHapInfoSegm = false;
  mo.SaveHapLibSegm = false;
  mo.SaveHapLib = false;
  mo.SaveHapLibDiplotype = false;
  mo.HapLibDiplotype = false;
  mo.HapLibMr = 0.2;
}

// Every entry of each window array gets the same value. Each companion count goes to zero, each
// SwFromCtr flag is false and each window list is emptied, so later statements start from the
// defaults alone.
void SetWindowDefaults(CMO& mo) {
  std::fill(std::begin(mo.MinSegmLenFam), std::end(mo.MinSegmLenFam), 12.0);
  std::fill(std::begin(mo.SwShrinkFactor), std::end(mo.SwShrinkFactor), 0.15);
  std::fill(std::begin(mo.SwOverlap), std::end(mo.SwOverlap), 0.65);
  std::fill(std::begin(mo.SwSimilarity), std::end(mo.SwSimilarity), 0.9995);
  std::fill(std::begin(mo.SwMaxSize), std::end(mo.SwMaxSize), 0);
  std::fill(std::begin(mo.SwMinSize), std::end(mo.SwMinSize), 0);
  mo.NoMinSegmLenFam = 0;
  mo.NoSwMaxSize = 0;
  mo.NoSwMinSize = 0;
  mo.NoSwShrinkFactor = 0;
  mo.NoSwOverlap = 0;
  mo.NoSwSimilarity = 0;
  std::fill(std::begin(mo.NoSw), std::end(mo.NoSw), 0);
  std::fill(std::begin(mo.SwFromCtr), std::end(mo.SwFromCtr), false);
  for (auto& windows : mo.Sw) windows.clear();
}

// Family and population imputation are on; random filling, error removal, the comparison and all
// three external programs are off.
void SetImputationSwitchDefaults(CMO& mo) {
  mo.FamImpOn = true;
  mo.PopImpOn = true;
  mo.RandomFill = false;
  mo.RemoveMErrOn = false;
  mo.ImpVsOrg = false;
  mo.RunBeagleOn = false;
  mo.RunImpute2On = false;
  mo.RunPedImputeOn = false;
}

// The file counts and the file lists are reset separately and both go to empty. The control-file
// input list is emptied with them.
void SetFileListDefaults(CMO& mo) {
  for (int* count : {&mo.NoGenotypeFile, &mo.NoHapLibFile, &mo.NoPedFile, &mo.NoRefFile,
                     &mo.NoTargetFile, &mo.NoResetUHapFile, &mo.NoPTTargetFile})
    *count = 0;
  for (auto* list :
       {&mo.GenotypeFiles, &mo.HapLibFiles, &mo.PedFiles, &mo.SexPedFiles, &mo.RefFiles,
        &mo.TargetFiles, &mo.ResetUHapFiles, &mo.PTTargetFiles, &mo.CtrInputFiles})
    list->clear();
}

}  // namespace

// Also called from SetOptionDefaults on mo.Imp. No chip is skipped, there are no subsegments, and
// target and haplotype-reset modes are off.
void SetImputeDefaults(CImpute& imp) {
  imp.Ne = 100;
  imp.PedDepth = 10;
  imp.MinNprgImp = 4;
  imp.MinNprgHap = 2;
  imp.MinNsibImp = 1;
  imp.PhaseIter = 7;
  imp.TrimSegmFam = 0.05;
  imp.TrimSegmPop = -1.0;
  imp.GPThresh = 0.0;
  std::fill(std::begin(imp.SkipChip), std::end(imp.SkipChip), false);
  std::fill(std::begin(imp.Subsegm), std::end(imp.Subsegm), 0);
  imp.NoSubsegm = 0;
  imp.TargetOn = false;
  imp.ResetUHapOn = false;
}

// The linked objects mo.ParentTest, mo.Imp and mo.Genotype are dereferenced here, so they must be
// created before this is called.
void SetOptionDefaults(CMO& mo) {
  mo.OutputFolder.clear();
  mo.SNPInfoFile.clear();
  mo.TitleOn = false;
  mo.Title.clear();
  // This is a global rather than a member of mo, and the octal 0600 gives read and write to the
  // owner alone.
  OutputPermission = 0600;
  mo.ParentageTestOn = true;
  mo.PseudoPedOn = true;
  mo.SavePp = false;
  mo.MoreDetail = false;
  mo.DataFormat = std_format;
  SetParentTestDefaults(*mo.ParentTest);
  SetChipFlagDefaults(mo);
  SetAnimalAndOutputDefaults(mo);
  SetImputeDefaults(*mo.Imp);
  SetWindowDefaults(mo);
  SetImputationSwitchDefaults(mo);
  mo.Genotype->ChrX = 0;
  mo.Genotype->MapScale = -1.0;
  mo.NJob = 1;
  mo.SystemOn = false;
  SetFileListDefaults(mo);
}
