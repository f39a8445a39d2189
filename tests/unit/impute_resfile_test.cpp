// The chromosome result file: its layout, the completion check, the tagged
// blocks the merge reads (numbered format errors), the imputed genotype
// section, and the work-file records the chromosome step accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/func_gcompress.h"
#include "tests/unit/impute_support.h"

namespace {

using impute_test::AbortText;
using impute_test::ImpRun;
using tolvane_test::FileExists;
using tolvane_test::ReadFile;
using tolvane_test::WriteFile;

// Five SNPs on chromosomes 1 (a, b) and 2 (c, d, e); chip 2 carries b, d, e.
constexpr const char* kFiveSNP = geno_test::kFiveSNPInOrder;
// Genotype-file order Z, B, A; animal codes follow it (no pedigree).
constexpr const char* kThreeAnimals = "ID Chip Calls\nZ 1 01210\nB 2 512\nA 2 012\n";

// Offsets of the seven leading tags of a result file of n animals and s SNPs.
std::vector<long> LeadingTagOffsets(long n, long s) {
  const long sizes[7] = {56 * n, 56 * s, 40 + 4 * s, 40 + 4 * s, 96 * n, 56 * n, 56 * s};
  std::vector<long> at;
  long pos = 0;
  for (long size : sizes) {
    at.push_back(pos);
    pos += kTagSize + size;
  }
  at.push_back(pos);  // "format2"
  return at;
}

void PrepareThree(ImpRun& run, bool imp_vs_org) {
  run.SNPInfo(kFiveSNP);
  run.Genotypes("g.txt", kThreeAnimals);
  run.mo.ImpVsOrg = imp_vs_org;
  run.Prepare();
}

TEST(ImputeResultFile, OneAnimalOneSNPHasTheDocumentedBlockSizes) {
  ImpRun run;
  run.SNPInfo("SNPID Chr Pos Chip1\na 1 100 1\n");
  run.Genotypes("g.txt", "ID Chip Calls\nZ 1 2\n");
  run.Prepare();
  run.RunChromosomes();
  const std::string bytes = run.Out("tig01.bin");
  const std::vector<long> at = LeadingTagOffsets(1, 1);
  const char* tags[7] = {"ANIMSTAT", "SNPSTAT",  "SNPERRSTAT", "SNPERRSTAT",
                         "EHISTAT",  "ANIMSTAT", "SNPSTAT"};
  for (int k = 0; k < 7; ++k) {
    std::string tag(tags[k]);
    tag.resize(kTagSize, '\0');
    EXPECT_EQ(bytes.substr(static_cast<size_t>(at[static_cast<size_t>(k)]), kTagSize), tag) << k;
  }
  const size_t sec = static_cast<size_t>(at[7]);
  EXPECT_EQ(bytes.substr(sec, 7), "format2");
  const std::int32_t code = 1, count = 1;
  std::string expected_rec(reinterpret_cast<const char*>(&code), 4);
  expected_rec.append(reinterpret_cast<const char*>(&count), 4);
  expected_rec.push_back('\2');  // one raw code: the tail of a 6_3 block
  EXPECT_EQ(bytes.substr(sec + 7), expected_rec + "finishnormal");
  EXPECT_FALSE(FileExists(run.OutPath("tg01.bin")));  // the work file is gone
}

TEST(ImputeResultFile, GAStatBlockOnlyWithImpVsOrg) {
  for (bool imp_vs_org : {false, true}) {
    ImpRun run;
    PrepareThree(run, imp_vs_org);
    run.RunChromosomes();
    const std::string bytes = run.Out("tig02.bin");
    std::string tag("GASTAT");
    tag.resize(kTagSize, '\0');
    const size_t tail = kTagSize + 3 * 12 + 12;
    ASSERT_GT(bytes.size(), tail);
    EXPECT_EQ(bytes.substr(bytes.size() - tail, kTagSize) == tag, imp_vs_org);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), "finishnormal");
  }
}

TEST(ImputeResultFile, TagsCompareAsTextUpToTheirFirstNul) {
  char path[] = "/tmp/tolvane_tag_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::string bytes;
    bool accepted;
  };
  std::string junk_after_nul("SNPSTAT");
  junk_after_nul.push_back('\0');
  junk_after_nul.append("junkjunkjunk");
  const Case cases[] = {
      {junk_after_nul, true},
      {std::string("SNPSTATX") + std::string(12, '\0'), false},
      {std::string(20, 'S'), false},       // no NUL at all: never read past the 20 bytes
      {std::string("SNPSTAT", 7), false},  // cut short
  };
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    FILE* f = fopen(path, "rb");
    EXPECT_EQ(ReadTag("SNPSTAT", f), c.accepted) << c.bytes;
    fclose(f);
  }
  remove(path);
}

TEST(ImputeResultFile, CompletionMarkerIsTheLastTwelveBytes) {
  char path[] = "/tmp/tolvane_mark_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"finis", false},
      {"inishnormal", false},
      {"finishnormal", true},
      {"xxfinishnormal", true},
      {"finishnormalx", false},
  };
  for (const auto& c : cases) {
    WriteFile(path, c.first);
    FILE* f = fopen(path, "rb");
    EXPECT_EQ(EndsWithFinishMarker(f), c.second) << c.first;
    fclose(f);
  }
  remove(path);
}

TEST(ImputeResultFileDeathTest, CompletionCheckNamesTheChromosome) {
  ImpRun run;
  PrepareThree(run, false);
  run.RunChromosomes();
  const std::string file = run.OutPath("tig02.bin");
  const std::string whole = ReadFile(file);
  const std::string unfinished = "At least one child job finished abnormally. (Chromosome 2)\n";
  const std::pair<std::string, std::string> cases[] = {
      {whole.substr(0, whole.size() - 12), unfinished},
      {whole.substr(0, whole.size() - 1), unfinished},
      {"finis", unfinished},
      {"", unfinished},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.first);
    EXPECT_EXIT(run.Imp().CheckChrResult(2, 3, 1000), testing::ExitedWithCode(1),
                AbortText(c.second));
  }
  // The merge checks every file before it writes anything.
  EXPECT_EXIT(run.Imp().ReadChrStat(), testing::ExitedWithCode(1), AbortText(unfinished));
  EXPECT_FALSE(FileExists(run.OutPath("stat_anim.txt")));
  EXPECT_FALSE(FileExists(run.OutPath("genotypes_imp.txt")));
  remove(file.c_str());
  EXPECT_EXIT(run.Imp().CheckChrResult(2, 3, 1000), testing::ExitedWithCode(1),
              AbortText("Failed to open \"" + file +
                        "\" after 100 tries.\nAt least one child process finished abnormally.\n"));
}

// Each tagged block read by the merge has its own number; a block cut short
// is a format error of that block too.
TEST(ImputeResultFileDeathTest, WrongTagsGiveTheNumberOfTheirBlock) {
  ImpRun run;
  PrepareThree(run, true);
  run.RunChromosomes();
  const std::string file = run.OutPath("tig02.bin");
  const std::string whole = ReadFile(file);
  const std::vector<long> at = LeadingTagOffsets(3, 3);
  std::vector<long> tag_at(at.begin(), at.begin() + 7);
  tag_at.push_back(static_cast<long>(whole.size()) - 12 - 3 * 12 - kTagSize);  // GASTAT
  const std::string prefix = "Format of \"" + run.mo.OutputFolder + "tig02.bin\" is invalid. (";
  for (int k = 0; k < 8; ++k) {
    std::string bytes = whole;
    impute_test::PutTag(bytes, tag_at[static_cast<size_t>(k)], k == 0 ? "SNPSTAT" : "ANIMSTATS");
    WriteFile(file, bytes);
    EXPECT_EXIT(run.Imp().ReadChrStat(), testing::ExitedWithCode(1),
                AbortText(prefix + std::to_string(115 + k) + ")\n"))
        << "block " << k + 1;
  }
  // GASTAT payload cut to 4 bytes: the marker is still there, the read runs short.
  std::string cut = whole.substr(0, static_cast<size_t>(tag_at[7]) + kTagSize + 4) + "finishnormal";
  WriteFile(file, cut);
  EXPECT_EXIT(run.Imp().ReadChrStat(), testing::ExitedWithCode(1), AbortText(prefix + "122)\n"));
}

TEST(ImputeResultFileDeathTest, ImputedSectionChecksMagicCodeAndCount) {
  ImpRun run;
  PrepareThree(run, false);
  run.RunChromosomes();
  const std::string file = run.OutPath("tig02.bin");
  const std::string whole = ReadFile(file);
  const size_t sec = static_cast<size_t>(LeadingTagOffsets(3, 3)[7]);
  const std::string name = run.mo.OutputFolder + "tig02.bin";
  struct Case {
    size_t at;
    std::string bytes;
    std::string message;
  };
  auto int32 = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const Case cases[] = {
      {sec + 6, "1", "Format of \"" + name + "\" is invalid. (123)\n"},
      {sec + 7, int32(-1), "Format of \"" + name + "\" is invalid. (124)\n"},
      {sec + 7, int32(3), "Format of \"" + name + "\" is invalid. (124)\n"},  // A, not Z
      {sec + 11, int32(2), "Format of temp genotype file of chromosome 2 is invalid. (125)\n"},
      {sec + 11, int32(5), "Format of temp genotype file of chromosome 2 is invalid. (125)\n"},
  };
  for (const Case& c : cases) {
    std::string bytes = whole;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    WriteFile(file, bytes);
    EXPECT_EXIT(run.Imp().ReadChrStat(), testing::ExitedWithCode(1), AbortText(c.message))
        << c.message;
  }
}

// Work files written by the test: the magic, then records as given.
struct WorkRec {
  std::int32_t Code;
  std::vector<unsigned char> Codes;  // packed 3_5 when Code > 0
};

std::string WorkBytes(const std::string& magic, const std::vector<WorkRec>& recs,
                      const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(magic.data(), 1, magic.size(), f);
  const CGCompress codec;
  for (const WorkRec& r : recs) {
    fwrite(&r.Code, 4, 1, f);
    if (r.Code > 0)
      codec.WriteCompressedG_3_5(r.Codes.data(), static_cast<int>(r.Codes.size()), f, path.c_str());
  }
  fclose(f);
  return ReadFile(path);
}

TEST(ImputeChrStepDeathTest, WorkFileRecordsAreCheckedOneByOne) {
  ImpRun run;
  PrepareThree(run, false);
  const std::string work = run.OutPath("tg02.bin");
  const std::string err = "Format of \"" + work + "\" is invalid. (";
  // Chromosome 2: Z (chip 1) has c, d, e; B and A (chip 2) have d and e.
  const std::vector<WorkRec> good = {{1, {2, 1, 0}}, {2, {1, 2}}, {3, {1, 2}}};
  struct Case {
    std::string name;
    std::string magic;
    std::vector<WorkRec> recs;
    std::string number;
  };
  const Case cases[] = {
      {"magic", "format2", good, "109"},
      {"chip count", "format1", {{1, {2, 1, 0}}, {2, {1}}, {3, {1, 2}}}, "110"},
      {"too long", "format1", {{1, {2, 1, 0, 0}}, {2, {1, 2}}, {3, {1, 2}}}, "111"},
      {"cut short", "format1", {{1, {2, 1, 0}}, {2, {1, 2}}}, "126"},
      {"other animal", "format1", {{1, {2, 1, 0}}, {3, {1, 2}}, {2, {1, 2}}}, "127"},
      {"unknown parent row", "format1", {{0, {}}, {2, {1, 2}}, {3, {1, 2}}}, "127"},
      {"added mark", "format1", {{-1, {}}, {2, {1, 2}}, {3, {1, 2}}}, "127"},
  };
  for (const Case& c : cases) {
    WorkBytes(c.magic, c.recs, work);
    EXPECT_EXIT(run.Imp().DoChr(2), testing::ExitedWithCode(1), AbortText(err + c.number + ")\n"))
        << c.name;
  }
  WorkBytes("format1", good, work);
  run.Imp().DoChr(2);
  EXPECT_FALSE(FileExists(work));
}

// Minimum segment length of the family steps per chip, chromosome by
// chromosome. Chromosome 1 spans 10 Mb with 10 SNPs of chip 1 (one SNP per
// Mb: 8 + 1) and none of chip 2 (0.99 of its length); chromosome 2 is one
// SNP, of length 0. map_scale 2 and a map of doubled positions give the same
// lengths: chromosome 1 spans 20 map units, chip 1 has half a SNP per unit.
// The control file's values are never changed.
TEST(ImputeChrStep, MinimumSegmentLengthPerChip) {
  const double half_snp_per_unit = std::pow(8.0, 1.0 / std::pow(0.5, 0.3)) + 2.0;
  struct Case {
    const char* name;
    double map_scale;
    int pos_factor;           // positions of the map times this
    int no_value;             // values given by min_segm_len_fam (0: none)
    double chr1[2], chr2[2];  // chips 1 and 2
    double chr1_length;       // chromosome 1 in map units
  };
  const Case cases[] = {
      {"from the density", -1.0, 1, 0, {9.0, 9.9}, {0.0, 0.0}, 10.0},
      {"density, map_scale 2", 2.0, 1, 0, {half_snp_per_unit, 19.8}, {0.0, 0.0}, 20.0},
      {"density, positions doubled", -1.0, 2, 0, {half_snp_per_unit, 19.8}, {0.0, 0.0}, 20.0},
      {"given 5, map_scale 2", 2.0, 1, 2, {10.0, 10.0}, {10.0, 10.0}, 20.0},
  };
  for (const Case& c : cases) {
    std::string snp_info = "SNPID Chr Pos Chip1 Chip2\n";
    std::string calls;
    for (int k = 0; k < 10; ++k) {
      const int mb = k < 9 ? k + 1 : 11;
      snp_info += "s" + std::to_string(k) + " 1 " + std::to_string(mb * 1000000 * c.pos_factor) +
                  " " + std::to_string(k + 1) + " 0\n";
      calls += '0';
    }
    snp_info += "x 2 5000000 11 1\n";
    ImpRun run;
    run.SNPInfo(snp_info);
    run.Genotypes("g.txt", "ID Chip Calls\nZ 1 " + calls + "0\nY 2 1\n");
    run.Prepare();
    run.G().MapScale = c.map_scale;
    run.mo.NoMinSegmLenFam = c.no_value;
    if (c.no_value > 0) run.mo.MinSegmLenFam[1] = run.mo.MinSegmLenFam[2] = 5.0;
    const double before[2] = {run.mo.MinSegmLenFam[1], run.mo.MinSegmLenFam[2]};
    for (int chr = 1; chr <= 2; ++chr) {
      run.Imp().DoChr(chr);
      const double* want = chr == 1 ? c.chr1 : c.chr2;
      for (int chip = 1; chip <= 2; ++chip)
        EXPECT_NEAR(run.Imp().MinSegmLenChr[chip], want[chip - 1], 1e-12)
            << c.name << " chr " << chr << " chip " << chip;
      EXPECT_NEAR(run.Imp().ChrLengthMap, chr == 1 ? c.chr1_length : 0.0, 1e-12)
          << c.name << " chr " << chr;
    }
    EXPECT_EQ(run.mo.MinSegmLenFam[1], before[0]) << c.name;
    EXPECT_EQ(run.mo.MinSegmLenFam[2], before[1]) << c.name;
  }
}

}  // namespace
