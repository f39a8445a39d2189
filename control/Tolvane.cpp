// The data part of a run (CMO::Run), the copy of the control file and the
// release of the run's memory.
#include "control/Tolvane.h"

#include <sys/stat.h>

#include <cstring>

#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_outfile.h"
#include "support/func_stop_files.h"
#include "support/func_utilities.h"

namespace {

// Labels are padded to 34 columns, then ": ".
void InfoFileLine(const char* label, const std::string& name) {
  // The label is left-aligned in 34 columns and the name is printed inside double quotes, one line
  // per file.
  Info("%-34s: \"%s\"\n", label, name.c_str());
}

// Prints at most count lines and never more than the list holds, so a count larger than the list
// is cut to its size.
void InfoFileLines(const char* label, const std::vector<std::string>& names, int count) {
  for (int i = 0; i < count && i < static_cast<int>(names.size()); ++i)
    InfoFileLine(label, names[static_cast<size_t>(i)]);
}

// The same name, or two names of one file.
bool IsSameFile(const std::string& a, const std::string& b) {
  // Equal strings count as one file even when neither exists yet; otherwise both paths must exist
  // and share device and inode, which also catches hard links and different spellings of one path.
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The chromosome work files and result files of the run, by name before any
// exists: a stop by a signal removes them.
void RemoveWorkFilesAtSignalStop(const CMO& mo) {
  const CGenotype& g = *mo.Genotype;
  std::vector<std::string> paths;
  // Chromosomes run from 1 to NoChr, and ChrNo gives the number used in each file name, so the
  // work file and the result file of every chromosome are registered.
  for (int chr = 1; chr <= g.NoChr; ++chr) {
    paths.push_back(WorkFileName(mo.OutputFolder, g.ChrNo[chr]));
    paths.push_back(ChrResultFileName(mo.OutputFolder, g.ChrNo[chr]));
  }
  RemoveAtSignalStop(paths);
}

}  // namespace

void CMO::Run() {
  // The report lists every input file and the output folder before any data are read; the steps
  // below then run in an order each one relies on.
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Files");
  if (NoPedFile == 0) {
    Info("%-34s: None\n", "Pedigree");
  } else {
    InfoFileLines("Pedigree", PedFiles, NoPedFile);
  }
  InfoFileLine("SNP info", SNPInfoFile);
  InfoFileLines("Genotypes", GenotypeFiles, NoGenotypeFile);
  InfoFileLines("Haplotype library", HapLibFiles, NoHapLibFile);
  if (ExcludeSNPOn) InfoFileLine("SNP to exclude", ExcludeSNP);
  if (EmbryoOn) InfoFileLine("Embryo list", EmbryoFile);
  InfoFileLines("Ref for population imputation", RefFiles, NoRefFile);
  InfoFileLines("Target for population imputation", TargetFiles, NoTargetFile);
  if (ParentTest->PTChip == 0)
    InfoFileLine("SNP list for parentage test", ParentTest->PTSNPListFile);
  InfoFileLines("Target for parentage test", PTTargetFiles, NoPTTargetFile);
  InfoFileLine("Output folder", OutputFolder);
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");

  // The SNP info is read and filtered by the user lists before CheckParam2, which compares the
  // chip numbers in the options with the chip count of the map.
  Genotype->Initialize(this);
  Genotype->ReadSNPInfo();
  Genotype->FilterSNPByUser();
  CheckParam2();

  Ped->ReadPedigreeAndRecode(NoPedFile, PedFiles, DataFormat);
  PrintLine(kReportWidth, '-', stdout, rptfp);

  CMyTime prescan_timer;
  prescan_timer.Start();
  // The pre-scan counts the genotyped animals; sexes are read only when a sex chromosome is set,
  // from the pedigree files kept for sexes only.
  NoGtypAnim = GetNoGtypAnim();
  if (Genotype->ChrX > 0) Ped->ReadSexes(SexPedFiles, DataFormat);
  prescan_timer.End();
  Info("%d individuals found in genotypes file(s).\n", NoGtypAnim);
  PrintLineTime(kReportWidth, '-', stdout, rptfp, prescan_timer.GetText());
  Info("\n");
  Genotype->Rec = Ped->Rec;

  CheckParam3();
  Genotype->FilterSNP();
  Genotype->SortSNPChrPos();
  Genotype->GetChrInfo();
  // The removal is registered after GetChrInfo has fixed the chromosome list and before
  // ReadGenotype, so a signal stop while genotypes are read removes the files of every chromosome.
  RemoveWorkFilesAtSignalStop(*this);
  Genotype->ReadGenotype();
  CheckParam4();

  Ped->Get_LGI_rPed(Genotype->GIList.Count, RemoveParentChip);
  if (ParentageTestOn) {
    ParentTest->ParentageTest(this);
    // With ExitAfterTest the run ends after the parentage test, and no imputation is done.
    if (ParentTest->ExitAfterTest) return;
  }
  Genotype->GetNoPrg();
  // A chromosome job releases the run's objects (the engine among them)
  // before it ends.
  Imp->Impute(this, [this] { FreeMem(); });
}

void CMO::BackupCtrFile(const char* ctr_file_name) {
  // Only the part after the last slash is kept; OutputFolder is joined without a separator, so it
  // must already end with one.
  const char* slash = strrchr(ctr_file_name, '/');
  const std::string base = slash != nullptr ? slash + 1 : ctr_file_name;
  const std::string copy_path = OutputFolder + base;
  const std::string report_path = OutputFolder + "report.txt";
  // A control file named report.txt, or one that already lies in the output folder, would be
  // overwritten by its own copy, so the copy is skipped with a warning.
  if (IsSameFile(copy_path, report_path) || IsSameFile(copy_path, ctr_file_name)) {
    Warn(
        "Warning: The control file is not copied into the output folder, because the copy "
        "would overwrite \"%s\".\n",
        copy_path.c_str());
    return;
  }
  FILE* in = Myfopen(ctr_file_name, "r");
  COutFile out(copy_path);
  // The file is copied in 64 KiB blocks and committed only after the whole input has been read.
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, in)) > 0) out.Write(buf, got);
  fclose(in);
  out.Commit();
}

std::vector<std::string> CMO::InputFilesInForce() const {
  std::vector<std::string> names;
  // As in InfoFileLines, each list is cut to both its count and its size, so a count set to zero
  // by the option checks drops the whole list.
  const auto add = [&names](const std::vector<std::string>& list, int count) {
    for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i)
      names.push_back(list[static_cast<size_t>(i)]);
  };
  add(PedFiles, NoPedFile);
  // Sex-only pedigree files have no counter, so every one of them is taken.
  add(SexPedFiles, static_cast<int>(SexPedFiles.size()));
  names.push_back(SNPInfoFile);
  add(GenotypeFiles, NoGenotypeFile);
  add(HapLibFiles, NoHapLibFile);
  if (ExcludeSNPOn) names.push_back(ExcludeSNP);
  add(RefFiles, NoRefFile);
  add(TargetFiles, NoTargetFile);
  add(ResetUHapFiles, NoResetUHapFile);
  // The SNP list file is read only when the parentage test runs and PTChip is 0, that is, when a
  // list rather than a chip was given.
  if (ParentageTestOn && ParentTest->PTChip == 0) names.push_back(ParentTest->PTSNPListFile);
  if (ParentageTestOn) add(PTTargetFiles, NoPTTargetFile);
  return names;
}

void CMO::FreeMem() {
  // Swapping with an empty vector also releases the capacity, which clear alone would keep.
  for (auto& windows : Sw) std::vector<SSegmInfo>().swap(windows);
  Title.clear();
  // The pedigree and genotype objects release their inner memory before they are deleted; the
  // pointers are then set to null, so a later call skips them.
  if (Ped != nullptr) Ped->FreePed();
  if (Genotype != nullptr) Genotype->FreeMem();
  delete ParentTest;
  delete Ped;
  delete Genotype;
  delete Imp;
  ParentTest = nullptr;
  Ped = nullptr;
  Genotype = nullptr;
  Imp = nullptr;
  for (auto* list : {&GenotypeFiles, &HapLibFiles, &PedFiles, &RefFiles, &TargetFiles,
                     &ResetUHapFiles, &PTTargetFiles})
    std::vector<std::string>().swap(*list);
}
