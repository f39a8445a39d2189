// Statements and the options they leave: for each control file, exactly the
// listed options differ from the defaults once reading (with its end-of-reading
// steps and first checks) is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/options_dump_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ChangedOptions;
using tolvane_test::COptionsHarness;
using tolvane_test::DumpOptions;
using tolvane_test::OptionMap;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Prepended to any control file whose statements do not name their own genotype file, so every
// case reads exactly one genotype_file statement.
constexpr const char* kGenotypeLine = "genotype_file = \"g.txt\";\n";

// changed holds only the options whose dumped text differs from Defaults(), each with its new
// text. An empty map means the statements leave every option at its default.
struct StatementCase {
  std::string text;  // statements after the genotype_file line (unless they hold their own)
  OptionMap changed;
};

// Each call reads in a fresh directory and harness and returns the dump, so no case sees another's
// state.
OptionMap ReadOptions(const std::string& statements) {
  TempDir dir;
  const bool own_genotype = statements.find("genotype_file") != std::string::npos;
  WriteFile(dir / "a.ctr", (own_genotype ? "" : kGenotypeLine) + statements + "\n");
  COptionsHarness h;
  h.Read(dir / "a.ctr");
  return DumpOptions(h.mo);
}

// Read once, from a file holding only kGenotypeLine, and cached for every test, so each case is
// compared against what this reader itself produces.
const OptionMap& Defaults() {
  static const OptionMap defaults = ReadOptions("");
  return defaults;
}

// The control text is streamed on failure, so the message names the failing case.
void ExpectChanges(const std::vector<StatementCase>& cases) {
  for (const StatementCase& c : cases) {
    EXPECT_EQ(ChangedOptions(Defaults(), ReadOptions(c.text)), c.changed) << c.text;
  }
}

// title = "" changes only TitleOn, because Title's default is already empty. ped_file also sets
// ImpVsOrg. Every input file is appended to CtrInputFiles after g.txt, in statement order. With
// /chrx = 5 and exclude_chr listing 5, ChrX does not appear among the changes, so it stays 0.
TEST(OptionsStatements, InputOutputAndFilters) {
  // In paths, backslashes become slashes, repeated slashes collapse, outer blanks are trimmed, and
  // output_folder gains a trailing slash. exclude_chr = 5e1 1 reads 50 and stores the set sorted
  // as {1,50}. std, more_detail and save_crossover leave nothing changed. The system command keeps
  // its double blank.
  ExpectChanges({
      {"title = \"My Run\";", {{"Title", "My Run"}, {"TitleOn", "1"}}},
      {"title = \"\";", {{"TitleOn", "1"}}},
      {"ped_file = \"p1.txt\" \"p2.txt\" /remove_parent = 0 3;",
       {{"PedFiles", "p1.txt|p2.txt"},
        {"NoPedFile", "2"},
        {"RemoveParentChip", "{0,3}"},
        {"ImpVsOrg", "1"},
        {"CtrInputFiles", "g.txt|p1.txt|p2.txt"}}},
      // Blanks inside the quotes are trimmed; letter case tells files apart.
      {"genotype_file = \"a.txt\" \" b.txt \" \"A.TXT\" /phased;",
       {{"GenotypeFiles", "a.txt|b.txt|A.TXT"},
        {"NoGenotypeFile", "3"},
        {"Phased", "1"},
        {"CtrInputFiles", "a.txt|b.txt|A.TXT"}}},
      {"snp_info_file = \"dir\\map.txt\" /chrx = 30;",
       {{"SNPInfoFile", "dir/map.txt"},
        {"Genotype.ChrX", "30"},
        {"CtrInputFiles", "g.txt|dir/map.txt"}}},
      // An excluded sex chromosome leaves the run without one.
      {"snp_info_file = \"s.txt\" /chrx = 5; exclude_chr = 7 5;",
       {{"SNPInfoFile", "s.txt"},
        {"CtrInputFiles", "g.txt|s.txt"},
        {"ExcludeChr", "{5,7}"},
        {"NoExcludeChr", "2"}}},
      {"exclude_chr = 5e1 1;", {{"ExcludeChr", "{1,50}"}, {"NoExcludeChr", "2"}}},
      {"hap_lib_file = \"h1.txt\" \"h2.txt\" /diplotype /mr = 0.5;",
       {{"HapLibFiles", "h1.txt|h2.txt"},
        {"NoHapLibFile", "2"},
        {"HapLibDiplotype", "1"},
        {"HapLibMr", "0.5"},
        {"CtrInputFiles", "g.txt|h1.txt|h2.txt"}}},
      {"exclude_snp = \"x.txt\";",
       {{"ExcludeSNP", "x.txt"}, {"ExcludeSNPOn", "1"}, {"CtrInputFiles", "g.txt|x.txt"}}},
      {"exclude_chip = 10 2;", {{"ExcludeChip", "{2,10}"}}},
      {"map_scale = 1.5;", {{"Genotype.MapScale", "1.5"}}},
      {"output_folder = \" out\\\\sub//x \";", {{"OutputFolder", "out/sub/x/"}}},
      {"output_folder = \"../res\";", {{"OutputFolder", "../res/"}}},
      {"output_folder = \"/abs//dir/\";", {{"OutputFolder", "/abs/dir/"}}},
      {"data_format = aipl;", {{"DataFormat", "2"}}},
      {"data_format = cdn;", {{"DataFormat", "1"}}},
      {"data_format = std;", {}},
      {"more_detail;", {}},
      {"save_crossover;", {}},
      {"embryo = \"e.txt\";", {{"EmbryoFile", "e.txt"}, {"CtrInputFiles", "g.txt|e.txt"}}},
      {"system = \"echo  hi > x\";", {{"SystemCmd", "echo  hi > x"}, {"SystemOn", "1"}}},
  });
}

// An excluded sex chromosome is dropped without a word.
TEST(OptionsStatements, ExcludedSexChromosomeIsDroppedSilently) {
  TempDir dir;
  WriteFile(dir / "a.ctr", std::string(kGenotypeLine) + "snp_info_file = \"s.txt\" /chrx = 5;\n" +
                               "exclude_chr = 5;\n");
  COptionsHarness h;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Both streams are captured, so a message about the dropped sex chromosome on either one fails
  // the test.
  h.Read(dir / "a.ctr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // 0 is the default and matches a file with no chrx option.
  EXPECT_EQ(h.mo.Genotype->ChrX, 0);
}

// The digits are read as an octal mode, and exponent form works too: 6.4e2 is 640. Execute bits
// are removed, so 750 gives 0640, 744 gives 0644 and 777 gives 0666. 600 equals the default 0600,
// so no change shows.
TEST(OptionsStatements, FilePermission) {
  ExpectChanges({
      {"chmod = 640;", {{"OutputPermission", "0640"}}},
      {"chmod = 6.4e2;", {{"OutputPermission", "0640"}}},
      {"chmod = 750;", {{"OutputPermission", "0640"}}},
      {"chmod = 744;", {{"OutputPermission", "0644"}}},
      {"chmod = 777;", {{"OutputPermission", "0666"}}},
      {"chmod = 600;", {}},
  });
}

// min_segm_len_fam fills chips from index 1 and leaves index 0 at 12, so 8 10 gives 12 8 10 12….
// OutputMinFsize 5 is lifted to min_fsize 10, while 6 stays 6 against the default minimum of 4.
TEST(OptionsStatements, FamilyImputation) {
  ExpectChanges({
      {"turnoff_fam;", {{"FamImpOn", "0"}}},
      {"ped_depth = 0; min_nprg_imp = 5; min_nsib_imp = 2; min_nprg_hap = 3; phase_iter = 40;",
       {{"Imp.PedDepth", "0"},
        {"Imp.MinNprgImp", "5"},
        {"Imp.MinNsibImp", "2"},
        {"Imp.MinNprgHap", "3"},
        {"Imp.PhaseIter", "40"}}},
      {"trim_segm_fam = 0.3; remove_merr;", {{"Imp.TrimSegmFam", "0.3"}, {"RemoveMErrOn", "1"}}},
      {"min_segm_len_fam = 8 10;",
       {{"MinSegmLenFam", "12 8 10 12 12 12 12 12 12 12 12"}, {"NoMinSegmLenFam", "2"}}},
      // The output minimum is raised to the minimum family size.
      {"add_ungen /min_fsize = 10 /output_min_fsize = 5 /output_min_call_rate = 0.5 /save_sep;",
       {{"AddUngen", "1"},
        {"MinFsize", "10"},
        {"OutputMinFsize", "10"},
        {"OutputMinCallRate", "0.5"},
        {"SaveSep", "1"}}},
      {"add_ungen /output_min_fsize = 6;", {{"AddUngen", "1"}, {"OutputMinFsize", "6"}}},
  });
}

// ref /male stores f and /female stores m. Quoted ref files switch to RefFromFile and leave
// NoRefReq at 20000. target and reset lists mix chips and files in any order, and chips are stored
// as sorted sets. ne keeps its last number, 200. gp_thresh 0.5 is stored as 127.5.
// save_hap_lib_segm sets the same flag as save_hap_info_segm.
TEST(OptionsStatements, PopulationImputation) {
  ExpectChanges({
      {"turnoff_pop;", {{"PopImpOn", "0"}, {"PseudoPedOn", "0"}}},
      {"ref = 0 /fam /parent /male;",
       {{"NoRefReq", "0"}, {"RefFam", "1"}, {"RefParent", "1"}, {"RefSkipSex", "f"}}},
      {"ref = 100 /female;", {{"NoRefReq", "100"}, {"RefSkipSex", "m"}}},
      {"ref = \"r1.txt\" \"r2.txt\";",
       {{"RefFromFile", "1"},
        {"RefFiles", "r1.txt|r2.txt"},
        {"NoRefFile", "2"},
        {"CtrInputFiles", "g.txt|r1.txt|r2.txt"}}},
      {"target = 0 2 \"t1.txt\";",
       {{"Imp.TargetOn", "1"},
        {"TargetChip", "{0,2}"},
        {"TargetFiles", "t1.txt"},
        {"NoTargetFile", "1"},
        {"CtrInputFiles", "g.txt|t1.txt"}}},
      {"target = \"t1.txt\" \"t2.txt\" 3;",
       {{"Imp.TargetOn", "1"},
        {"TargetChip", "{3}"},
        {"TargetFiles", "t1.txt|t2.txt"},
        {"NoTargetFile", "2"},
        {"CtrInputFiles", "g.txt|t1.txt|t2.txt"}}},
      // The grammar lets these through without values: nothing is asked for.
      {"target = ;\nreset_uhap_before_pop = ;", {}},
      {"skip_chip = 0 4;", {{"Imp.SkipChip", "{0,4}"}}},
      {"reset_uhap_before_pop = \"u.txt\" 1 0;",
       {{"Imp.ResetUHapOn", "1"},
        {"ResetUHapChip", "{0,1}"},
        {"ResetUHapFiles", "u.txt"},
        {"NoResetUHapFile", "1"},
        {"CtrInputFiles", "g.txt|u.txt"}}},
      {"ne = 50 200;", {{"Imp.Ne", "200"}}},
      {"gp_thresh = 0.5; trim_segm_pop = 0.1;",
       {{"Imp.GPThresh", "127.5"}, {"Imp.TrimSegmPop", "0.1"}}},
      {"random_fill;", {{"RandomFill", "1"}, {"ParentageTestOn", "0"}}},
      {"subsegm = 5 6;", {{"Imp.Subsegm", "0 5 6 0 0 0 0 0 0 0 0"}, {"Imp.NoSubsegm", "2"}}},
      {"save_hap_info_segm;", {{"SaveHapInfoSegm", "1"}}},
      {"save_hap_lib_segm;", {{"SaveHapInfoSegm", "1"}}},
  });
}

// List options fill from chip 1 and keep defaults elsewhere, and each No count is the list's
// length. sw = N writes its windows to Sw[N], their count to NoSw[N] and N to SwFromCtr; a window
// given as [100 0.2 0.999] keeps its own similarity.
TEST(OptionsStatements, WindowsAndWindowLists) {
  ExpectChanges({
      {"sw_max_size = 100 200; sw_min_size = 2 3; sw_shrink_factor = 0.2;"
       " sw_overlap = 0.5 0.6 0.7; sw_similarity = 0.9;",
       {{"SwMaxSize", "0 100 200 0 0 0 0 0 0 0 0"},
        {"NoSwMaxSize", "2"},
        {"SwMinSize", "0 2 3 0 0 0 0 0 0 0 0"},
        {"NoSwMinSize", "2"},
        {"SwShrinkFactor", "0.15 0.2 0.15 0.15 0.15 0.15 0.15 0.15 0.15 0.15 0.15"},
        {"NoSwShrinkFactor", "1"},
        {"SwOverlap", "0.65 0.5 0.6 0.7 0.65 0.65 0.65 0.65 0.65 0.65 0.65"},
        {"NoSwOverlap", "3"},
        {"SwSimilarity",
         "0.9995 0.9 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 0.9995 "
         "0.9995"},
        {"NoSwSimilarity", "1"}}},
      // Two-number windows take the similarity 0.9999.
      {"sw = 3 [500 0.5] [200 0.4];\nsw = 1 [100 0.2 0.999];",
       {{"Sw[3]", "500/0.5/0.9999 200/0.4/0.9999"},
        {"Sw[1]", "100/0.2/0.999"},
        {"NoSw", "0 1 0 2 0 0 0 0 0 0 0"},
        {"SwFromCtr", "{1,3}"}}},
  });
}

// Statements that follow a semicolon and start with a slash, such as "; /chip", still set
// parentage options. /chip with a quoted file sets PTChip 0 and records the SNP list file.
// /pseudo_ped_off clears PseudoPedOn.
TEST(OptionsStatements, OutputsAndParentageTest) {
  ExpectChanges({
      {"save_genotype; save_partial; imp_vs_org; save_hap_lib /diplotype;",
       {{"SaveGenotype", "1"},
        {"SavePartial", "1"},
        {"ImpVsOrg", "1"},
        {"SaveHapLib", "1"},
        {"SaveHapLibDiplotype", "1"}}},
      {"parentage_test /target = 2 1; /chip = 3 /find_identical /find_match_cnflt"
       " /find_match_mp /find_match_ugp /ert_m = 0.01 /ert_mm = 0.02 /ert_i = 0.5"
       " /ert_s = 0.1 /ert_pp = 0.003 /remove_conflict /exit;",
       {{"PT.PTTargetOn", "1"},
        {"PTTargetChip", "{1,2}"},
        {"PT.PTChip", "3"},
        {"PT.FindIdentical", "1"},
        {"PT.FindMatchCnflt", "1"},
        {"PT.FindMatchMp", "1"},
        {"PT.FindMatchUgp", "1"},
        {"PT.ErtM", "0.01"},
        {"PT.ErtMm", "0.02"},
        {"PT.ErtI", "0.5"},
        {"PT.ErtS", "0.1"},
        {"PT.ErtPp", "0.003"},
        {"PT.RemoveConflict", "1"},
        {"PT.ExitAfterTest", "1"}}},
      {"parentage_test /chip = \"snps.txt\" /target = \"pt1.txt\" \"pt2.txt\"; /pseudo_ped_off;",
       {{"PT.PTChip", "0"},
        {"PT.PTSNPListFile", "snps.txt"},
        {"PT.PTTargetOn", "1"},
        {"PTTargetFiles", "pt1.txt|pt2.txt"},
        {"NoPTTargetFile", "2"},
        {"PseudoPedOn", "0"},
        {"CtrInputFiles", "g.txt|snps.txt|pt1.txt|pt2.txt"}}},
      // save_pp is accepted without effect.
      {"parentage_test /off /save_pp;", {{"ParentageTestOn", "0"}}},
  });
}

// 0.5e1 reads as 5, and njob also sets NJobParentage unless njob_parentage is given, in either
// order. Beagle and IMPUTE2 leave PedFiles at its default while ImpVsOrg stays 1. PedImpute keeps
// the pedigree. Runs of blanks and tabs in tool and Java options collapse to one space. With
// random_fill, RunImpute2On stays 0 while its options are kept.
TEST(OptionsStatements, JobsAndOutsidePrograms) {
  ExpectChanges({
      {"njob = 0.5e1;", {{"NJob", "5"}, {"PT.NJobParentage", "5"}}},
      {"njob_parentage = 2; njob = 4;", {{"NJob", "4"}, {"PT.NJobParentage", "2"}}},
      // Beagle and IMPUTE2 leave the run without pedigree and parentage test.
      {"ped_file = \"p.txt\";\nrun_beagle;\nbeagle_options = \"a  b\";\n"
       "java_options = \" -Xmx2g\t-Xss5m \";",
       {{"RunBeagleOn", "1"},
        {"JavaOptions", "-Xmx2g -Xss5m"},
        {"ToolOptions", "a b"},
        {"ImpVsOrg", "1"},
        {"ParentageTestOn", "0"},
        {"CtrInputFiles", "g.txt|p.txt"}}},
      {"ped_file = \"p.txt\";\nrun_impute2;\nimpute2_options = \"-k 10\";",
       {{"RunImpute2On", "1"},
        {"ToolOptions", "-k 10"},
        {"ImpVsOrg", "1"},
        {"ParentageTestOn", "0"},
        {"CtrInputFiles", "g.txt|p.txt"}}},
      {"ped_file = \"p.txt\";\nrun_pedimpute;\npedimpute_options = \"x\";",
       {{"RunPedImputeOn", "1"},
        {"ToolOptions", "x"},
        {"PedFiles", "p.txt"},
        {"NoPedFile", "1"},
        {"ImpVsOrg", "1"},
        {"CtrInputFiles", "g.txt|p.txt"}}},
      // Random filling takes the outside program's place.
      {"random_fill;\nrun_impute2;\nimpute2_options = \"-k 10\";",
       {{"RandomFill", "1"}, {"ToolOptions", "-k 10"}, {"ParentageTestOn", "0"}}},
      // Without population imputation no haplotype library is read.
      {"hap_lib_file = \"h.txt\";\nturnoff_pop;",
       {{"HapLibFiles", "h.txt"},
        {"PopImpOn", "0"},
        {"PseudoPedOn", "0"},
        {"CtrInputFiles", "g.txt|h.txt"}}},
  });
}

}  // namespace
