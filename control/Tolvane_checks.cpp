// The options checked against each other and against the data, at four points
// of the run: at the end of reading (before anything exists on disk), after
// the SNP info file, after the genotype pre-scan, after the genotype files.
// After the last check the options are final. The outside program's file is
// checked with the inputs, before the output folder is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_utilities.h"

namespace {

// The chip count of the SNP map; it is known only after the SNP info file is read.
int NumberOfChips(const CMO& mo) { return mo.Genotype->SNPList.NoChip; }

// A chip counts as present when the genotype pre-scan found at least one individual for it in
// ChipGtyp.
bool ChipHasIndividuals(const CMO& mo, int chip) {
  return mo.Genotype->SNPList.ChipGtyp[chip] != 0;
}

// Chips 1..10 flagged in `flags` must exist on the map.
void AbortOnChipAboveCount(const bool* flags, int no_chip, const char* statement) {
  // Entry 0 is never checked; with 3 chips on the map, a flag on chip 4 aborts and names the
  // statement.
  for (int chip = 1; chip <= kMaxChip; ++chip)
    if (flags[chip] && chip > no_chip)
      Abort("Chip number is out of range. Check \"%s\" command.\n", statement);
}

void AbortOnWrongValueCount(int count, int no_chip, const char* statement) {
  // A count of zero means the list was not given and the defaults stay; otherwise one value per
  // chip is needed, so 2 values with 3 chips abort.
  if (count > 0 && count != no_chip)
    Abort("Check \"%s\" in control file - %d numbers are expected.\n", statement, no_chip);
}

void AbortWhenOutsideProgramWithoutPop(const CMO& mo) {
  // Each outside program and random filling run inside population imputation, so with it off the
  // first of them that is set aborts.
  if (mo.PopImpOn) return;
  if (mo.RunBeagleOn) Abort("Cannot run beagle because population imputation is turned off.\n");
  if (mo.RunImpute2On) Abort("Cannot run impute2 because population imputation is turned off.\n");
  if (mo.RunPedImputeOn)
    Abort("Cannot run pedimpute because population imputation is turned off.\n");
  if (mo.RandomFill)
    Abort("Cannot perform random filling because population imputation is turned off.\n");
}

// Random filling takes the place of the outside program in every chromosome.
void SkipOutsideProgramsForRandomFill(CMO& mo) {
  // This runs before CheckParam1 tests RunBeagleOn and RunImpute2On, so with random filling those
  // flags are already off and random filling alone moves the pedigree files.
  if (!mo.RandomFill) return;
  if (mo.RunBeagleOn) {
    Warn("Warning: beagle skipped.\n");
    mo.RunBeagleOn = false;
  }
  if (mo.RunImpute2On) {
    Warn("Warning: impute2 skipped.\n");
    mo.RunImpute2On = false;
  }
  if (mo.RunPedImputeOn) {
    Warn("Warning: pedimpute skipped.\n");
    mo.RunPedImputeOn = false;
  }
}

// The " \"name\"" of every window list given, for the warning of a chip whose
// windows come from an sw statement.
std::string GivenWindowLists(const CMO& mo) {
  // With sw_overlap and sw_similarity given, the result is ' "sw_overlap" "sw_similarity"'; it is
  // empty when no list was given.
  const struct {
    int count;
    const char* name;
  } lists[] = {{mo.NoSwMinSize, "sw_min_size"},
               {mo.NoSwMaxSize, "sw_max_size"},
               {mo.NoSwShrinkFactor, "sw_shrink_factor"},
               {mo.NoSwOverlap, "sw_overlap"},
               {mo.NoSwSimilarity, "sw_similarity"}};
  std::string names;
  for (const auto& list : lists)
    if (list.count > 0) names += std::string(" \"") + list.name + "\"";
  return names;
}

void WarnIgnoredWindowLists(const CMO& mo) {
  const std::string names = GivenWindowLists(mo);
  if (names.empty()) return;
  // Chip 0 is included; each chip whose windows came from an sw statement gets one warning line,
  // built from three Warn calls.
  for (int chip = 0; chip <= kMaxChip; ++chip) {
    if (!mo.SwFromCtr[chip]) continue;
    Warn("Warning: The following command(s) are ignored for chip %2d:", chip);
    Warn("%s", names.c_str());
    Warn("\n");
  }
}

// Without a pedigree the family steps and the pedigree-based options go.
void ResetPedigreeOptions(CMO& mo) {
  // Family imputation goes off without a message; RefParent and RefSkipSex are set to false and
  // 'b', with a warning only when one of them differed.
  mo.FamImpOn = false;
  if (mo.RefParent || mo.RefSkipSex != 'b') {
    mo.RefParent = false;
    mo.RefSkipSex = 'b';
    Warn(
        "Warning: Options for \"ref\" command are ignored because pedigree file is not "
        "specified.\n");
  }
  if (mo.RemoveMErrOn) {
    mo.RemoveMErrOn = false;
    Warn(
        "Warning: \"remove_merr\" command is ignored because pedigree file is not "
        "specified.\n");
  }
}

}  // namespace

void FinishReading(CMO& mo) {
  // When NJobParentage is -1, the parentage test takes the job count of the run.
  if (mo.ParentTest->NJobParentage == -1) mo.ParentTest->NJobParentage = mo.NJob;
  // An excluded sex chromosome is dropped by setting ChrX to 0, and Run then reads no sexes.
  if (mo.ExcludeChr[mo.Genotype->ChrX]) mo.Genotype->ChrX = 0;
  // Both the owner read bit 0400 and the owner write bit 0200 must be set, so a chmod value of 444
  // aborts.
  if ((OutputPermission & 0400) == 0 || (OutputPermission & 0200) == 0)
    Abort(
        "Owner does not have read and write permissions for output files.\n"
        "Use proper permission in \"chmod\" command.\n");
  // The output threshold never falls below the family size minimum: MinFsize 5 with OutputMinFsize
  // 3 gives 5.
  mo.OutputMinFsize = MyMax(mo.MinFsize, mo.OutputMinFsize);
}

void CMO::CheckParam1() {
  // The abort comes before the random-fill skip, so beagle requested with population imputation
  // off aborts rather than being skipped.
  AbortWhenOutsideProgramWithoutPop(*this);
  SkipOutsideProgramsForRandomFill(*this);
  // For these runs the pedigree files move to SexPedFiles, which are read for sexes only, and the
  // parentage test goes off; clear makes sure PedFiles is empty after the move.
  if (RandomFill || RunBeagleOn || RunImpute2On) {
    SexPedFiles = std::move(PedFiles);
    PedFiles.clear();
    NoPedFile = 0;
    ParentageTestOn = false;
  }
  if (NoHapLibFile > 0 && !PopImpOn) {
    NoHapLibFile = 0;
    Warn(
        "Warning: Haplotype library is not read in because population imputation is turned "
        "off.\n");
  }
  // This check comes before the reset below, so save_pp together with pseudo_ped_off aborts even
  // when population imputation is off.
  if (!PseudoPedOn && SavePp)
    Abort("\"/save_pp\" can be used when \"/pseudo_ped_off\" option is not specified.\n");
  if (!PopImpOn) {
    SavePp = false;
    PseudoPedOn = false;
  }
}

void CMO::CheckOutsideProgramFile() const {
  const SOutsideProgram program = OutsideProgram(*this);
  if (program.File == nullptr) return;
  std::string reason;
  struct stat st;
  // The checks go from existence to file type, then read access and, for a program run directly,
  // execute access; the first failure gives the reason and the later checks are skipped.
  if (stat(program.File, &st) != 0) {
    reason = strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? strerror(EISDIR) : "Not a regular file";
  } else if (access(program.File, R_OK) != 0) {
    reason = strerror(errno);
  } else if (program.Executable && access(program.File, X_OK) != 0) {
    // EACCES is reported as "Not executable"; any other errno keeps its system text.
    reason = errno == EACCES ? "Not executable" : strerror(errno);
  } else {
    return;
  }
  char cwd[PATH_MAX];
  // If getcwd fails, the message names the folder as ".".
  const char* dir = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  Abort("Cannot run %s: program file [%s] in the working directory [%s]; %s\n", program.Word,
        program.File, dir, reason.c_str());
}

void CMO::CheckParam2() {
  const int no_chip = NumberOfChips(*this);
  AbortOnChipAboveCount(ExcludeChip, no_chip, "exclude_chip");
  AbortOnChipAboveCount(RemoveParentChip, no_chip, "ped_file");
  AbortOnChipAboveCount(TargetChip, no_chip, "target");
  // Chip 0 flagged as a target without AddUngen gives only a warning.
  if (TargetChip[0] && !AddUngen)
    Warn("Warning: No individuals for chip %d. Check \"target\" command.\n", 0);
  AbortOnChipAboveCount(Imp->SkipChip, no_chip, "skip_chip");
  // PTChip 0 stands for a SNP list file, so only values above the chip count abort.
  if (ParentTest->PTChip > no_chip)
    Abort("Chip number is out of range. Check \"parentage_test\" command.\n");
}

void CMO::CheckParam3() {
  for (int chip = 1; chip <= kMaxChip; ++chip) {
    // Runs after the pre-scan: a chip from 1 to kMaxChip with no genotyped individuals must not be
    // named in ped_file, target or skip_chip.
    if (ChipHasIndividuals(*this, chip)) continue;
    if (RemoveParentChip[chip])
      Abort("No individuals for chip %d. Check \"ped_file\" command.\n", chip);
    if (TargetChip[chip]) Abort("No individuals for chip %d. Check \"target\" command.\n", chip);
    if (Imp->SkipChip[chip])
      Abort("No individuals for chip %d. Check \"skip_chip\" command.\n", chip);
  }
}

void CMO::CheckParam4() {
  const int no_chip = NumberOfChips(*this);
  AbortOnWrongValueCount(NoMinSegmLenFam, no_chip, "fam_min_segm_len");
  AbortOnWrongValueCount(NoSwMaxSize, no_chip, "sw_max_size");
  AbortOnWrongValueCount(NoSwMinSize, no_chip, "sw_min_size");
  AbortOnWrongValueCount(NoSwShrinkFactor, no_chip, "sw_shrink_factor");
  AbortOnWrongValueCount(NoSwOverlap, no_chip, "sw_overlap");
  AbortOnWrongValueCount(NoSwSimilarity, no_chip, "sw_similarity");
  // The subsegm list is counted by the imputation object but checked like the window lists.
  AbortOnWrongValueCount(Imp->NoSubsegm, no_chip, "/subsegm");
  WarnIgnoredWindowLists(*this);
  if (!PopImpOn) Warn("Warning: Ne is ignored because population imputation is off.\n");
  // Without pedigree files, whether none were named or CheckParam1 moved them to the sex-only
  // list, the pedigree options are reset.
  if (NoPedFile == 0) ResetPedigreeOptions(*this);
  // Phased input cannot be combined with family imputation, so this aborts unless turnoff_fam was
  // given.
  if (FamImpOn && Phased)
    Abort(
        "Input haplotypes can only be read in when family phasing and imputation are turned "
        "off.\n Use \"turnoff_fam;\" command or remove \"/phased\" to proceed.\n");
  if (!FamImpOn && Imp->ResetUHapOn)
    Warn(
        "Warning: \"reset_uhap_before_pop\" command is ignored because family imputation is "
        "off.\n");
}
