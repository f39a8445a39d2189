// Chromosome work files as files: their name and header, the chmod
// permission, and a full disk stopping the run instead of leaving a
// truncated file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "data/func_genotype_workfile.h"
#include "support/func_utilities.h"
#include "tests/unit/geno_support.h"

namespace {

using geno_test::GenoRun;
using tolvane_test::AbortRegex;

// One chromosome of n SNPs on one chip, and a genotype file of m animals.
void FillRun(GenoRun& run, int n, int m) {
  std::string snp = "h\n";
  for (int k = 1; k <= n; ++k)
    snp +=
        "s" + std::to_string(k) + " 1 " + std::to_string(k * 10) + " " + std::to_string(k) + "\n";
  run.SNPInfo(snp);
  std::string geno = "h\n";
  for (int a = 0; a < m; ++a) {
    std::string calls(static_cast<size_t>(n), '0');
    for (int k = 0; k < n; ++k)
      calls[static_cast<size_t>(k)] = static_cast<char>('0' + (a * 7 + k * 3) % 3);
    geno += "A" + std::to_string(a) + " 1 " + calls + "\n";
  }
  run.Genotypes("g.txt", geno);
}

TEST(GenoWorkFile, NameHasTheChromosomeNumberInTwoDigitsAtLeast) {
  EXPECT_EQ(WorkFileName("out/", 1), "out/tg01.bin");
  EXPECT_EQ(WorkFileName("out/", 29), "out/tg29.bin");
  EXPECT_EQ(WorkFileName("", 500), "tg500.bin");
  EXPECT_EQ(ChrFileName("out/", "tig", 7), "out/tig07.bin");
}

TEST(GenoWorkFile, StartsWithTheMagicAndHoldsOneRecordPerListNode) {
  GenoRun run;
  FillRun(run, 5, 3);
  testing::internal::CaptureStdout();
  run.PreScanAndRead();
  testing::internal::GetCapturedStdout();
  const std::string bytes = tolvane_test::ReadFile(WorkFileName(run.mo.OutputFolder, 1));
  EXPECT_EQ(bytes.substr(0, 7), "format1");
  bool ok = false;
  EXPECT_EQ(geno_test::DecodeWorkFile(WorkFileName(run.mo.OutputFolder, 1), 3, 5, false, ok).size(),
            3u);
  EXPECT_TRUE(ok);
}

// The readers check the version digit only; a bad header stops the run with
// the caller's number.
TEST(GenoWorkFileDeathTest, HeaderCheckTakesTheCallersNumber) {
  struct Case {
    const char* name;
    std::string header;
    bool good;
  };
  const Case cases[] = {
      {"the magic", "format1", true},
      {"any text ending in the version digit", "xxxxxx1", true},
      {"another version", "format2", false},
      {"cut short", "form", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    tolvane_test::TempDir dir;
    const std::string path = dir / "tg01.bin";
    tolvane_test::WriteFile(path, c.header);
    if (c.good) {
      FILE* f = OpenWorkFile(path, kFmtChrWorkHeader);
      EXPECT_EQ(ftell(f), 7) << c.name;
      fclose(f);
    } else {
      EXPECT_EXIT(OpenWorkFile(path, kFmtCheckWorkHeader), testing::ExitedWithCode(1),
                  AbortRegex("Format of \"" + path + "\" is invalid. (112)\n"))
          << c.name;
    }
  }
}

TEST(GenoWorkFile, GetsTheChmodPermission) {
  const int saved = OutputPermission;
  for (int mode : {0600, 0644, 0660}) {
    OutputPermission = mode;
    GenoRun run;
    FillRun(run, 5, 3);
    testing::internal::CaptureStdout();
    run.PreScanAndRead();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tolvane_test::FileMode(run.Path("tg01.bin")), mode);
  }
  OutputPermission = saved;
}

// Files may not grow past `bytes`; a write beyond fails instead of
// raising a signal.
void LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(GenoWorkFileDeathTest, FullDiskStopsTheRun) {
  struct Case {
    const char* name;
    int no_snp;
    int no_anim;
  };
  // About 20 KB, failing while records are written; and about 1 KB, which
  // stays in the stream's buffer until the files are closed.
  for (const Case& c : {Case{"while writing", 500, 200}, Case{"at close", 200, 20}}) {
    GenoRun run;
    FillRun(run, c.no_snp, c.no_anim);
    testing::internal::CaptureStdout();
    run.PreScan();
    testing::internal::GetCapturedStdout();
    EXPECT_EXIT(
        {
          LimitFileSize(600);
          run.Read();
        },
        testing::ExitedWithCode(1),
        AbortRegex("Could not write [" + run.Path("tg01.bin") + "]; File too large\n"))
        << c.name;
  }
}

}  // namespace
