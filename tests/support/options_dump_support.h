// Test support for the run options: every option of CMO and of the objects
// linked into it as "name" -> "value" text, and a harness that reads a control
// file into a fresh CMO the way main does.
#ifndef TOLVANE_TESTS_SUPPORT_OPTIONS_DUMP_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_OPTIONS_DUMP_SUPPORT_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/func_lexer.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_utilities.h"

namespace tolvane_test {

using OptionMap = std::map<std::string, std::string>;

// Prints with ten significant digits and no trailing zeros, so 3.0 gives "3", 0.25 gives "0.25"
// and 1e-12 gives "1e-12". Two values that differ only past the tenth digit therefore print alike
// and count as unchanged.
inline std::string Num(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Booleans become "1" or "0", so a flipped flag shows up as a changed string.
inline std::string Flag(bool b) { return b ? "1" : "0"; }

// Indices of the set entries, e.g. "{0,3}".
inline std::string SetEntries(const bool* flags, int n) {
  // A comma goes in only once something follows the opening brace. Flags set at 0 and 3 give
  // "{0,3}", and no set flag gives "{}".
  std::string s = "{";
  for (int i = 0; i < n; ++i) {
    if (!flags[i]) continue;
    if (s.size() > 1) s += ",";
    s += std::to_string(i);
  }
  return s + "}";
}

// Lists every entry, set or not, separated by spaces and formatted through Num. Integer arrays
// therefore print as "3 5", and n == 0 gives "".
template <typename T>
std::string AllEntries(const T* values, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? " " : "") + Num(static_cast<double>(values[i]));
  return s;
}

// Joins names with "|". An empty vector gives "", so an empty list and a list of one empty name
// look the same.
inline std::string Names(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "|") + n;
  return s;
}

// One window as "size/overlap/similarity".
inline std::string Windows(const std::vector<SSegmInfo>& windows) {
  // Windows are separated by spaces. A window of 40 SNPs with overlap 0.5 and similarity 0.9 gives
  // "40/0.5/0.9".
  std::string s;
  for (const SSegmInfo& w : windows)
    s += (s.empty() ? "" : " ") + std::to_string(w.NoSNP) + "/" + Num(w.Overlap) + "/" +
         Num(w.Similarity);
  return s;
}

// Both the count field and the list of names are dumped, so a change in either one shows on its
// own.
inline void DumpFiles(const CMO& mo, OptionMap& m) {
  m["NoGenotypeFile"] = std::to_string(mo.NoGenotypeFile);
  m["NoHapLibFile"] = std::to_string(mo.NoHapLibFile);
  m["NoPedFile"] = std::to_string(mo.NoPedFile);
  m["NoRefFile"] = std::to_string(mo.NoRefFile);
  m["NoTargetFile"] = std::to_string(mo.NoTargetFile);
  m["NoResetUHapFile"] = std::to_string(mo.NoResetUHapFile);
  m["NoPTTargetFile"] = std::to_string(mo.NoPTTargetFile);
  m["GenotypeFiles"] = Names(mo.GenotypeFiles);
  m["HapLibFiles"] = Names(mo.HapLibFiles);
  m["PedFiles"] = Names(mo.PedFiles);
  m["RefFiles"] = Names(mo.RefFiles);
  m["TargetFiles"] = Names(mo.TargetFiles);
  m["ResetUHapFiles"] = Names(mo.ResetUHapFiles);
  m["PTTargetFiles"] = Names(mo.PTTargetFiles);
  m["CtrInputFiles"] = Names(mo.CtrInputFiles);
  m["SNPInfoFile"] = mo.SNPInfoFile;
  m["ExcludeSNP"] = mo.ExcludeSNP;
  m["EmbryoFile"] = mo.EmbryoFile;
  m["OutputFolder"] = mo.OutputFolder;
  m["JavaOptions"] = mo.JavaOptions;
  m["ToolOptions"] = mo.ToolOptions;
  m["SystemCmd"] = mo.SystemCmd;
  m["Title"] = mo.Title;
}

// Chip-indexed flag arrays are written as the indices that are set. ExcludeChr spans kMaxChrNo + 1
// entries, so indices 0 to kMaxChrNo are all covered.
inline void DumpFlags(const CMO& mo, OptionMap& m) {
  // The enum is written as its integer value.
  m["DataFormat"] = std::to_string(static_cast<int>(mo.DataFormat));
  m["TitleOn"] = Flag(mo.TitleOn);
  m["NJob"] = std::to_string(mo.NJob);
  m["ParentageTestOn"] = Flag(mo.ParentageTestOn);
  m["SaveCrossOverOn"] = Flag(mo.SaveCrossOverOn);
  m["ExcludeChr"] = SetEntries(mo.ExcludeChr, kMaxChrNo + 1);
  m["NoExcludeChr"] = std::to_string(mo.NoExcludeChr);
  m["ExcludeChip"] = SetEntries(mo.ExcludeChip, kNoChipEntry);
  m["TargetChip"] = SetEntries(mo.TargetChip, kNoChipEntry);
  m["PTTargetChip"] = SetEntries(mo.PTTargetChip, kNoChipEntry);
  m["ResetUHapChip"] = SetEntries(mo.ResetUHapChip, kNoChipEntry);
  m["RemoveParentChip"] = SetEntries(mo.RemoveParentChip, kNoChipEntry);
  m["SystemOn"] = Flag(mo.SystemOn);
  m["EmbryoOn"] = Flag(mo.EmbryoOn);
  m["ExcludeSNPOn"] = Flag(mo.ExcludeSNPOn);
  m["AddUngen"] = Flag(mo.AddUngen);
  m["MinFsize"] = std::to_string(mo.MinFsize);
  m["OutputMinFsize"] = std::to_string(mo.OutputMinFsize);
  m["OutputMinCallRate"] = Num(mo.OutputMinCallRate);
  m["RefFromFile"] = std::to_string(mo.RefFromFile);
  m["NoRefReq"] = std::to_string(mo.NoRefReq);
  m["RefFam"] = Flag(mo.RefFam);
  m["RefParent"] = Flag(mo.RefParent);
  // RefSkipSex is a single char and becomes a one-character string.
  m["RefSkipSex"] = std::string(1, mo.RefSkipSex);
  m["SaveGenotype"] = Flag(mo.SaveGenotype);
  m["Phased"] = Flag(mo.Phased);
  m["SavePartial"] = Flag(mo.SavePartial);
  m["FamImpOn"] = Flag(mo.FamImpOn);
  m["PopImpOn"] = Flag(mo.PopImpOn);
  m["RandomFill"] = Flag(mo.RandomFill);
  m["RemoveMErrOn"] = Flag(mo.RemoveMErrOn);
  m["ImpVsOrg"] = Flag(mo.ImpVsOrg);
  m["RunBeagleOn"] = Flag(mo.RunBeagleOn);
  m["RunImpute2On"] = Flag(mo.RunImpute2On);
  m["RunPedImputeOn"] = Flag(mo.RunPedImputeOn);
  m["PseudoPedOn"] = Flag(mo.PseudoPedOn);
  m["SavePp"] = Flag(mo.SavePp);
  m["MoreDetail"] = Flag(mo.MoreDetail);
  m["SaveSep"] = Flag(mo.SaveSep);
  m["SaveHapInfoSegm"] = Flag(mo.SaveHapInfoSegm);
  m["SaveHapLibSegm"] = Flag(mo.SaveHapLibSegm);
  m["SaveHapLib"] = Flag(mo.SaveHapLib);
  m["SaveHapLibDiplotype"] = Flag(mo.SaveHapLibDiplotype);
  m["HapLibDiplotype"] = Flag(mo.HapLibDiplotype);
  m["HapLibMr"] = Num(mo.HapLibMr);
}

inline void DumpWindows(const CMO& mo, OptionMap& m) {
  m["MinSegmLenFam"] = AllEntries(mo.MinSegmLenFam, kNoChipEntry);
  m["SwShrinkFactor"] = AllEntries(mo.SwShrinkFactor, kNoChipEntry);
  m["SwOverlap"] = AllEntries(mo.SwOverlap, kNoChipEntry);
  m["SwSimilarity"] = AllEntries(mo.SwSimilarity, kNoChipEntry);
  m["SwMaxSize"] = AllEntries(mo.SwMaxSize, kNoChipEntry);
  m["SwMinSize"] = AllEntries(mo.SwMinSize, kNoChipEntry);
  m["NoMinSegmLenFam"] = std::to_string(mo.NoMinSegmLenFam);
  m["NoSwMaxSize"] = std::to_string(mo.NoSwMaxSize);
  m["NoSwMinSize"] = std::to_string(mo.NoSwMinSize);
  m["NoSwShrinkFactor"] = std::to_string(mo.NoSwShrinkFactor);
  m["NoSwOverlap"] = std::to_string(mo.NoSwOverlap);
  m["NoSwSimilarity"] = std::to_string(mo.NoSwSimilarity);
  m["NoSw"] = AllEntries(mo.NoSw, kNoChipEntry);
  m["SwFromCtr"] = SetEntries(mo.SwFromCtr, kNoChipEntry);
  for (int chip = 0; chip < kNoChipEntry; ++chip)
    if (!mo.Sw[chip].empty()) m["Sw[" + std::to_string(chip) + "]"] = Windows(mo.Sw[chip]);
}

inline void DumpLinkedObjects(const CMO& mo, OptionMap& m) {
  // Writes the permission as octal text, one digit at a time: 0600 is 384, and 384/64 = 6, 384/8%8
  // = 0, 384%8 = 0 give "0600". The split holds only for values up to 0777.
  m["OutputPermission"] = "0" + std::to_string(OutputPermission / 64) +
                          std::to_string(OutputPermission / 8 % 8) +
                          std::to_string(OutputPermission % 8);
  // Dereferences the linked objects, so NewRunObjects must have filled Genotype, Imp and
  // ParentTest before this runs.
  m["Genotype.ChrX"] = std::to_string(mo.Genotype->ChrX);
  m["Genotype.MapScale"] = Num(mo.Genotype->MapScale);
  const CImpute& imp = *mo.Imp;
  m["Imp.Ne"] = std::to_string(imp.Ne);
  m["Imp.PedDepth"] = std::to_string(imp.PedDepth);
  m["Imp.MinNprgImp"] = std::to_string(imp.MinNprgImp);
  m["Imp.MinNprgHap"] = std::to_string(imp.MinNprgHap);
  m["Imp.MinNsibImp"] = std::to_string(imp.MinNsibImp);
  m["Imp.PhaseIter"] = std::to_string(imp.PhaseIter);
  m["Imp.TrimSegmFam"] = Num(imp.TrimSegmFam);
  m["Imp.TrimSegmPop"] = Num(imp.TrimSegmPop);
  m["Imp.GPThresh"] = Num(imp.GPThresh);
  m["Imp.SkipChip"] = SetEntries(imp.SkipChip, kNoChipEntry);
  m["Imp.Subsegm"] = AllEntries(imp.Subsegm, kNoChipEntry);
  m["Imp.NoSubsegm"] = std::to_string(imp.NoSubsegm);
  m["Imp.TargetOn"] = Flag(imp.TargetOn);
  m["Imp.ResetUHapOn"] = Flag(imp.ResetUHapOn);
  const CParentTest& pt = *mo.ParentTest;
  m["PT.PTChip"] = std::to_string(pt.PTChip);
  m["PT.PTTargetOn"] = Flag(pt.PTTargetOn);
  m["PT.NJobParentage"] = std::to_string(pt.NJobParentage);
  m["PT.PTSNPListFile"] = pt.PTSNPListFile;
  m["PT.ErtMm"] = Num(pt.ErtMm);
  m["PT.ErtM"] = Num(pt.ErtM);
  m["PT.ErtI"] = Num(pt.ErtI);
  m["PT.ErtS"] = Num(pt.ErtS);
  m["PT.ErtPp"] = Num(pt.ErtPp);
  m["PT.FindMatchCnflt"] = Flag(pt.FindMatchCnflt);
  m["PT.FindMatchMp"] = Flag(pt.FindMatchMp);
  m["PT.FindMatchUgp"] = Flag(pt.FindMatchUgp);
  m["PT.FindIdentical"] = Flag(pt.FindIdentical);
  m["PT.RemoveConflict"] = Flag(pt.RemoveConflict);
  m["PT.ExitAfterTest"] = Flag(pt.ExitAfterTest);
}

// Every option, including those held by the linked objects and the global
// file permission.
inline OptionMap DumpOptions(const CMO& mo) {
  // All four dumps write into one map. A name shared by two of them would keep the later value,
  // which is why the linked objects' names carry prefixes.
  OptionMap m;
  DumpFiles(mo, m);
  DumpFlags(mo, m);
  DumpWindows(mo, m);
  DumpLinkedObjects(mo, m);
  return m;
}

// The entries of `after` that differ from `before` (entries missing in one of
// them count as differing, with "<none>" for the missing side).
inline OptionMap ChangedOptions(const OptionMap& before, const OptionMap& after) {
  OptionMap changed;
  for (const auto& [name, value] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != value) changed[name] = value;
  }
  for (const auto& [name, value] : before)
    if (after.count(name) == 0) changed[name] = "<none>";
  return changed;
}

// A CMO with its four objects, as main creates them; released at scope end.
// The four objects a run links into its options, as the run sequence makes
// them; CMO::FreeMem releases them.
inline void NewRunObjects(CMO& mo) {
  // The pointers in mo are overwritten, not released, so this runs once per CMO. The objects
  // belong to mo from then on.
  mo.ParentTest = new CParentTest();
  mo.Ped = new CPed();
  mo.Genotype = new CGenotype();
  mo.Imp = new CImpute();
}

// Holds one CMO with its run objects and one lexer for a single control file.
class COptionsHarness {
 public:
  COptionsHarness() { NewRunObjects(mo); }
  // The destructor body runs before the members are destroyed, so FreeMem still sees a whole CMO.
  ~COptionsHarness() {
    mo.FreeMem();
    // OutputPermission is a global that a control file can change. Setting it back to 0600 means
    // the next harness in the same process starts from that value.
    OutputPermission = 0600;
  }
  // Copying is deleted because each copy's destructor would free the same run objects.
  COptionsHarness(const COptionsHarness&) = delete;
  COptionsHarness& operator=(const COptionsHarness&) = delete;

  // Lexes, matches and applies the control file at `path` (which must be free
  // of errors: errors end the process).
  void Read(const std::string& path) {
    // The order matters: the file name must be set before RunLex, and RunLex must finish before
    // ReadCtrFile takes the lexer's output.
    lex.CtrFileName = path;
    lex.RunLex();
    mo.ReadCtrFile(&lex);
  }

  // Members are destroyed in reverse order, so lex goes before mo.
  CMO mo;
  CLex lex;
};

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_OPTIONS_DUMP_SUPPORT_H
