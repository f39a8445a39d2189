// The imputation driver: wiring, the "Parameters" block, the copy of the
// outside program, the run of every chromosome step and the merge.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_utilities.h"

namespace {

// Reference (PopRole 3) and target (PopRole 2) animals, males apart, and
// the animals of either role whose chip skip_chip leaves out of the windows.
struct SRoleCounts {
  int Ref = 0;
  int RefMale = 0;
  int Target = 0;
  int TargetMale = 0;
  int Skipped = 0;
};

SRoleCounts CountRoles(const SLGI* lgi, int n, const bool* skip_chip) {
  SRoleCounts c;
  for (int i = 1; i <= n; ++i) {
    const bool male = lgi[i].Rec->Sex == 'm';
    if ((lgi[i].PopRole & 2) != 0 && skip_chip[lgi[i].Rec->Chip]) ++c.Skipped;
    if (lgi[i].PopRole == 3) {
      ++c.Ref;
      if (male) ++c.RefMale;
    } else if (lgi[i].PopRole == 2) {
      ++c.Target;
      if (male) ++c.TargetMale;
    }
  }
  return c;
}

const char* MethodText(const CMO& opt) {
  if (opt.FamImpOn && !opt.PopImpOn) return "Family";
  if (opt.FamImpOn && opt.PopImpOn) return "Family + Population";
  if (opt.PopImpOn && opt.RandomFill) return "Random fill (based on allele freq)";
  if (opt.PopImpOn) return "Population";
  return "";
}

// skip_chip plays its part in the windows only: an outside program imputes
// those animals all the same.
bool SkipsChips(const CMO& opt, const bool* skip_chip) {
  if (OutsideProgram(opt).File != nullptr) return false;
  return std::any_of(skip_chip, skip_chip + kNoChipEntry, [](bool on) { return on; });
}

// One planning value per chip with genotyped animals (chip_gtyp), in chip
// order; a chip whose windows the sw statement gives shows "sw" instead,
// since the value plays no part for it.
void PrintPlanValues(const char* label, const double* values, const CMO& opt,
                     const char* chip_gtyp) {
  Info("%s", label);
  for (int chip = 1; chip <= kMaxChip; ++chip) {
    if (!chip_gtyp[chip]) continue;
    if (opt.SwFromCtr[chip]) {
      Info(" %5s", "sw");
    } else {
      Info(" %5.3f", values[chip]);
    }
  }
  Info("\n");
}

// The windows of the chips planned from the sw_ lists (their shrink factor
// and overlap; left out when no chip is planned), then, per chip of the sw
// statement, its windows as the statement writes them: [size overlap
// similarity].
void PrintSlidingWindows(const CMO& opt, const char* chip_gtyp) {
  Info("  Sliding windows\n");
  bool any_planned = false;
  for (int chip = 1; chip <= kMaxChip; ++chip)
    any_planned = any_planned || (chip_gtyp[chip] && !opt.SwFromCtr[chip]);
  if (any_planned) {
    PrintPlanValues("    Shrink factor                             :", opt.SwShrinkFactor, opt,
                    chip_gtyp);
    PrintPlanValues("    Overlap                                   :", opt.SwOverlap, opt,
                    chip_gtyp);
  }
  for (int chip = 1; chip <= kMaxChip; ++chip) {
    if (!chip_gtyp[chip] || !opt.SwFromCtr[chip]) continue;
    Info("    %-42s:", Format("Windows of chip %d (sw)", chip).c_str());
    for (int w = 0; w < opt.NoSw[chip]; ++w) {
      const SSegmInfo& window = opt.Sw[chip][static_cast<size_t>(w)];
      Info(" [%d %.3f %.4f]", window.NoSNP, window.Overlap, window.Similarity);
    }
    Info("\n");
  }
}

}  // namespace

SOutsideProgram OutsideProgram(const CMO& opt) {
  if (opt.RunBeagleOn) return {"beagle.jar", "beagle", false};
  if (opt.RunImpute2On) return {"impute2", "impute2", true};
  if (opt.RunPedImputeOn) return {"pedimpute", "pedimpute", true};
  return {};
}

void CopyFileKeepMode(const std::string& src, const std::string& dst) {
  const int in = open(src.c_str(), O_RDONLY);
  if (in < 0) return;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return;
  }
  // The permission bits only: a copy never becomes set-user-ID or set-group-ID.
  const mode_t mode = st.st_mode & 0777;
  const int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (out < 0) {
    close(in);
    return;
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = read(in, buf, sizeof buf);
    if (got <= 0) break;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = write(out, buf + done, static_cast<size_t>(got - done));
      if (put <= 0) break;
      done += put;
    }
    if (done < got) break;
  }
  fchmod(out, mode);
  close(out);
  close(in);
}

// The family steps' settings that no statement changes.
void CImpute::SetFixedSettings() {
  MaxMissSource = 0.99;
  MinHapAccAnc = 0.5;
  MinHapAccSib = 0.85;
  PrgConflictShare = 0.04;
  MaxTrimSNP = 5;
}

void CImpute::Initialize(CMO* cmo) {
  Opt = cmo;
  CGenotype* g = cmo->Genotype;
  SNPList = &g->SNPList;
  SNPMap = g->SNPMap.data();
  Chr = g->Chr;
  NoSNP = g->NoSNP;
  NoLGI = g->GIList.Count;
  ChrX = g->ChrX;
  SexKnown = cmo->SexesKnown();
  HDChip = g->HDChip;
  Rec = cmo->Ped->Rec;
  LGI = cmo->Ped->LGI;
  NJob = cmo->NJob;
  SetFixedSettings();
  cmo->JobNo = 1;
  Rnd.InitSeed();
  CheckParent = true;
}

void CImpute::PrintParam() {
  const CMO& opt = *Opt;
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Parameters");
  Info("Method : %s\n\n", MethodText(opt));
  if (opt.FamImpOn) {
    Info("Family\n");
    if (opt.AddUngen) Info("  Min no. progeny to impute ungenotyped       : %d\n", opt.MinFsize);
    Info("  Min no. progeny for phasing                 : %d\n", MinNprgHap);
    Info("  Pedigree depth                              : %d\n", PedDepth);
    Info("  Phasing iterations                          : %d\n", PhaseIter);
    Info("\n");
  }
  if (opt.PopImpOn && !opt.RandomFill) {
    const SRoleCounts c = CountRoles(LGI, NoLGI, SkipChip);
    const bool with_ped = opt.NoPedFile > 0;
    Info("Population\n");
    Info("  No. reference individuals                   : %d", c.Ref);
    if (with_ped && c.Ref > 0) Info(" (%d M, %d F)", c.RefMale, c.Ref - c.RefMale);
    if (opt.NoHapLibFile > 0) Info(" + Haplotype library");
    Info("\n");
    Info("  No. target individuals                      : %d", c.Target);
    if (with_ped) Info(" (%d M, %d F)", c.TargetMale, c.Target - c.TargetMale);
    Info(" + ref\n");
    if (SkipsChips(opt, SkipChip))
      Info("  No. individuals skipped (skip_chip)         : %d\n", c.Skipped);
    PrintSlidingWindows(opt, SNPList->ChipGtyp);
  }
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}

void CImpute::Impute(CMO* cmo, const std::function<void()>& job_teardown) {
  Initialize(cmo);
  if (cmo->PopImpOn) {
    GetPopTargetList();
    GetAncPop();
    WarnIdleSwChips();
  }
  PrintParam();

  const SOutsideProgram program = OutsideProgram(*cmo);
  if (program.File != nullptr) CopyFileKeepMode(program.File, cmo->OutputFolder + program.File);

  const int no_chr = cmo->Genotype->NoChr;
  if (cmo->NJob > no_chr) cmo->NJob = no_chr;
  Info("Imputing");
  if (program.Word != nullptr) Info(" (by %s)", program.Word);
  Info("... (No. jobs = %d)\n", cmo->NJob);

  // The count shown is capped at the number of chromosomes, but the choice
  // between one process and chromosome jobs follows njob as written (NJob,
  // copied before the cap): njob above 1 always runs the chromosomes in jobs.
  OpenChrProgress();
  if (NJob == 1) {
    for (int chr = 1; chr <= no_chr; ++chr) DoChr(chr);
  } else {
    DoParallel(job_teardown);
  }
  ChrProgress.Close();
  ReleaseChrMatrices();
  ReadChrStat();

  if (program.File != nullptr) remove((cmo->OutputFolder + program.File).c_str());
}

std::string CImpute::WorkFileName(int chr) const {
  return ::WorkFileName(Opt->OutputFolder, Opt->Genotype->ChrNo[chr]);
}

std::string CImpute::ResultFileName(int chr) const {
  return ChrResultFileName(Opt->OutputFolder, Opt->Genotype->ChrNo[chr]);
}

std::string CImpute::SegmInfoFileName(int chip) const {
  char name[64];
  snprintf(name, sizeof name, "segm_info_chip%02d_chr%02d.txt", chip, Opt->Genotype->ChrNo[CurChr]);
  return Opt->OutputFolder + name;
}
