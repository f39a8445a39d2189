// The options object after a control file that names only its genotype file:
// every option holds its default, including the options kept in the linked
// objects and the file permission.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/options_dump_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::COptionsHarness;
using tolvane_test::DumpOptions;
using tolvane_test::OptionMap;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Built on first call and shared by both tests. Keys are the names DumpOptions gives, with
// Genotype., Imp. or PT. marking options held in the linked objects. Values are dumped text: flags
// as 0 or 1, chip sets in braces, per-chip lists as eleven numbers, file lists joined by |, and
// the permission in octal.
const OptionMap& DefaultTable() {
  static const OptionMap table = {
      {"AddUngen", "0"},
      {"CtrInputFiles", "g.txt"},
      {"DataFormat", "0"},
      {"EmbryoFile", ""},
      {"EmbryoOn", "0"},
      {"ExcludeChip", "{}"},
      {"ExcludeChr", "{}"},
      {"ExcludeSNP", ""},
      {"ExcludeSNPOn", "0"},
      {"FamImpOn", "1"},
      {"GenotypeFiles", "g.txt"},
      {"Genotype.ChrX", "0"},
      {"Genotype.MapScale", "-1"},
      {"HapLibDiplotype", "0"},
      {"HapLibFiles", ""},
      {"HapLibMr", "0.2"},
      {"ImpVsOrg", "0"},
      {"Imp.GPThresh", "0"},
      {"Imp.MinNprgHap", "2"},
      {"Imp.MinNprgImp", "4"},
      {"Imp.MinNsibImp", "1"},
      {"Imp.Ne", "100"},
      {"Imp.NoSubsegm", "0"},
      {"Imp.PedDepth", "10"},
      {"Imp.PhaseIter", "7"},
      {"Imp.ResetUHapOn", "0"},
      {"Imp.SkipChip", "{}"},
      {"Imp.Subsegm", "0 0 0 0 0 0 0 0 0 0 0"},
      {"Imp.TargetOn", "0"},
      {"Imp.TrimSegmFam", "0.05"},
      {"Imp.TrimSegmPop", "-1"},
      {"JavaOptions", ""},
      {"MinFsize", "4"},
      {"MinSegmLenFam", "12 12 12 12 12 12 12 12 12 12 12"},
      {"MoreDetail", "0"},
      {"NJob", "1"},
      {"NoExcludeChr", "0"},
      {"NoGenotypeFile", "1"},
      {"NoHapLibFile", "0"},
      {"NoMinSegmLenFam", "0"},
      {"NoPTTargetFile", "0"},
      {"NoPedFile", "0"},
      {"NoRefFile", "0"},
      {"NoRefReq", "20000"},
      {"NoResetUHapFile", "0"},
      {"NoSw", "0 0 0 0 0 0 0 0 0 0 0"},
      {"NoSwMaxSize", "0"},
      {"NoSwMinSize", "0"},
      {"NoSwOverlap", "0"},
      {"NoSwShrinkFactor", "0"},
      {"NoSwSimilarity", "0"},
      {"NoTargetFile", "0"},
      {"OutputFolder", ""},
      {"OutputMinCallRate", "0.9"},
      {"OutputMinFsize", "4"},
      {"OutputPermission", "0600"},
      {"PTTargetChip", "{}"},
      {"PTTargetFiles", ""},
      {"PT.ErtI", "0.001"},
      {"PT.ErtM", "0.005"},
      {"PT.ErtMm", "0.01"},
      {"PT.ErtPp", "0.002"},
      {"PT.ErtS", "0.05"},
      {"PT.ExitAfterTest", "0"},
      {"PT.FindIdentical", "0"},
      {"PT.FindMatchCnflt", "0"},
      {"PT.FindMatchMp", "0"},
      {"PT.FindMatchUgp", "0"},
      {"PT.NJobParentage", "1"},
      {"PT.PTChip", "-1"},
      {"PT.PTSNPListFile", ""},
      {"PT.PTTargetOn", "0"},
      {"PT.RemoveConflict", "0"},
      {"ParentageTestOn", "1"},
      {"PedFiles", ""},
      {"Phased", "0"},
      {"PopImpOn", "1"},
      {"PseudoPedOn", "1"},
      {"RandomFill", "0"},
      {"RefFam", "0"},
      {"RefFiles", ""},
      {"RefFromFile", "0"},
      {"RefParent", "0"},
      {"RefSkipSex", "b"},
      {"RemoveMErrOn", "0"},
      {"RemoveParentChip", "{}"},
      {"ResetUHapChip", "{}"},
      {"ResetUHapFiles", ""},
      {"RunBeagleOn", "0"},
      {"RunImpute2On", "0"},
      {"RunPedImputeOn", "0"},
      {"SNPInfoFile", ""},
      {"SaveCrossOverOn", "0"},
      {"SaveGenotype", "0"},
      {"SaveHapInfoSegm", "0"},
      {"SaveHapLib", "0"},
      {"SaveHapLibDiplotype", "0"},
      {"SaveHapLibSegm", "0"},
      {"SavePartial", "0"},
      {"SavePp", "0"},
      {"SaveSep", "0"},
      {"SwFromCtr", "{}"},
      {"SwMaxSize", "0 0 0 0 0 0 0 0 0 0 0"},
      {"SwMinSize", "0 0 0 0 0 0 0 0 0 0 0"},
      {"SwOverlap", "0.65 0.65 0.65 0.65 0.65 0.65 0.65 0.65 0.65 0.65 0.65"},
      {"SwShrinkFactor", "0.15 0.15 0.15 0.15 0.15 0.15 0.15 0.15 0.15 0.15 0.15"},
      {"SwSimilarity",
       "0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995"},
      {"SystemCmd", ""},
      {"SystemOn", "0"},
      {"TargetChip", "{}"},
      {"TargetFiles", ""},
      {"Title", ""},
      {"TitleOn", "0"},
      {"ToolOptions", ""},
  };
  return table;
}

// The whole-map comparison catches extra or missing keys. The loop then reports each missing key,
// or each differing value, under its own name.
TEST(OptionsDefaults, MinimalControlFileGivesTheDefaultTable) {
  TempDir dir;
  WriteFile(dir / "a.ctr", "genotype_file = \"g.txt\";\n");
  COptionsHarness h;
  h.Read(dir / "a.ctr");
  const OptionMap dump = DumpOptions(h.mo);
  EXPECT_EQ(dump, DefaultTable());
  for (const auto& [name, value] : DefaultTable()) {
    const auto it = dump.find(name);
    // ASSERT stops here so a missing key is never dereferenced through end().
    ASSERT_NE(it, dump.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

// Defaults come from the reader, not from the object's birth: a CMO that held
// other values before reading gets every default back.
TEST(OptionsDefaults, ReadingResetsAnEarlierState) {
  TempDir dir;
  WriteFile(dir / "a.ctr", "genotype_file = \"g.txt\";\n");
  COptionsHarness h;
  // One option of each kind is disturbed: a count, a flag, a per-chip list entry, a chip set, a
  // field in each linked object, a window flag and a window list.
  h.mo.NJob = 7;
  h.mo.PopImpOn = false;
  h.mo.MinSegmLenFam[4] = 1.0;
  h.mo.TargetChip[2] = true;
  h.mo.Imp->Ne = 5;
  h.mo.ParentTest->PTChip = 3;
  h.mo.Genotype->MapScale = 2.0;
  h.mo.SwFromCtr[1] = true;
  h.mo.Sw[1].resize(2);
  // OutputPermission is a global, not a CMO member, so it keeps its value across objects, and
  // reading must set it back as well.
  OutputPermission = 0644;
  h.Read(dir / "a.ctr");
  // Equality with the same table as a fresh read shows that every disturbed value was replaced
  // during reading.
  EXPECT_EQ(DumpOptions(h.mo), DefaultTable());
}

}  // namespace
