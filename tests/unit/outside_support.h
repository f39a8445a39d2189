// Test support of the exchanges with the outside imputation programs: a
// small population on the five-SNP map (two reference animals and one more
// animal on the dense chip 1, two study animals on chip 2, one pedigree
// animal without genotypes), the population roles set by hand, genotype rows
// of one chromosome loaded with any codes, and the stand-in programs of
// tests/data/outside placed in the output folder.
#ifndef TOLVANE_TESTS_UNIT_OUTSIDE_SUPPORT_H
#define TOLVANE_TESTS_UNIT_OUTSIDE_SUPPORT_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "impute/func_impute.h"
#include "impute/outside/outside.h"
#include "tests/support/abort_text_support.h"
#include "tests/unit/impute_support.h"

namespace outside_test {

// Recoded as D1 1, H 2, S1 3, X 4, K1 5, K2 6 (founders first); X has no
// genotypes, so the list order is D1, H, S1, K1, K2.
constexpr const char* kPedigree =
    "ID SIRE DAM SEX\n"
    "S1 0 0 M\n"
    "D1 0 0 F\n"
    "H 0 0 F\n"
    "X 0 0 F\n"
    "K1 S1 D1 M\n"
    "K2 S1 X F\n";

// Chip 1 carries a..e, chip 2 carries b, d, e.
constexpr const char* kGenotypes =
    "ID Chip Calls\n"
    "S1 1 01032\n"
    "D1 1 21154\n"
    "H 1 22222\n"
    "K1 2 016\n"
    "K2 2 050\n";

#ifdef TOLVANE_SOURCE_DIR
inline std::string SourcePath(const std::string& name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/tests/data/outside/" + name;
}
#endif

// The population above, read as /phased genotypes, with S1 and D1 as the
// reference animals and every animal a target.
class Exchange {
 public:
  Exchange() {
    run.SNPInfo(geno_test::kFiveSNPInOrder);
    run.Pedigree(kPedigree);
    run.Genotypes("g.txt", kGenotypes);
    run.mo.Phased = true;
    run.mo.JavaOptions = "sh";
    run.mo.ToolOptions = "niterations=1";
    run.Prepare();
    for (int a = 1; a <= Imp().NoLGI; ++a) run.Ped().LGI[a].PopRole = 2;
    SetReferences({"S1", "D1"});
  }

  // Chromosome 2 loaded with Chr2Codes(), the stand-in `program` in place
  // and `options` as the program's options.
  Exchange(const char* program, const char* options);

  CImpute& Imp() { return run.Imp(); }
  int Lgi(const std::string& id) {
    return run.Ped().Rec[run.Ped().BinarySearchID(id.c_str())].LGIIdx;
  }
  // The named animals become the reference animals (RefList in list order).
  void SetReferences(const std::vector<std::string>& ids) {
    Imp().RefList.clear();
    for (const std::string& id : ids) {
      run.Ped().LGI[Lgi(id)].PopRole = 3;
      Imp().RefList.push_back(Lgi(id));
    }
    std::sort(Imp().RefList.begin(), Imp().RefList.end());
    Imp().NoRef = static_cast<int>(ids.size());
  }
  void SetRole(const std::string& id, unsigned char role) { run.Ped().LGI[Lgi(id)].PopRole = role; }
#ifdef TOLVANE_SOURCE_DIR
  // Copies the stand-in `name` of tests/data/outside into the output folder.
  void PlaceProgram(const std::string& name) {
    CopyFileKeepMode(SourcePath(name), run.OutPath(name));
  }
#endif
  // The rows of chromosome index chr with the codes given per animal (one
  // digit per SNP of the chromosome); animals left out are all 5.
  void Load(int chr, const std::map<std::string, std::string>& codes) {
    CImpute& imp = Imp();
    imp.CurChr = chr;
    imp.NoSNPChr = imp.Chr[chr].NoSNP;
    imp.GtypMat.Allocate(imp.NoLGI + 1, imp.NoSNPChr, 1000);
    imp.Gtyp = imp.GtypMat.Row;
    for (int a = 0; a <= imp.NoLGI; ++a)
      for (int k = 0; k < imp.NoSNPChr; ++k) imp.Gtyp[a][k] = 5;
    for (const auto& c : codes)
      for (int k = 0; k < imp.NoSNPChr; ++k)
        imp.Gtyp[Lgi(c.first)][k] =
            static_cast<unsigned char>(c.second[static_cast<size_t>(k)] - '0');
  }
  // The codes of an animal's row, one digit per SNP.
  std::string Row(const std::string& id) {
    std::string s;
    for (int k = 0; k < Imp().NoSNPChr; ++k) s += static_cast<char>('0' + Imp().Gtyp[Lgi(id)][k]);
    return s;
  }
  // Every animal's row, by ID.
  std::map<std::string, std::string> Rows() {
    std::map<std::string, std::string> rows;
    for (const char* id : {"S1", "D1", "H", "K1", "K2"}) rows[id] = Row(id);
    return rows;
  }
  std::string Out(const std::string& name) const { return run.Out(name); }
  bool Exists(const std::string& name) const { return tolvane_test::FileExists(run.OutPath(name)); }

  impute_test::ImpRun run;
};

// Chromosome 2 (c, d, e) as the exchange tests load it: S1 and D1 carry a
// phased heterozygote each, K1 a half-known call at e; c is off chip 2, so
// the study animals have no call there.
inline const std::map<std::string, std::string>& Chr2Codes() {
  static const std::map<std::string, std::string> codes = {
      {"S1", "032"}, {"D1", "154"}, {"H", "222"}, {"K1", "516"}, {"K2", "550"}};
  return codes;
}

#ifdef TOLVANE_SOURCE_DIR
inline Exchange::Exchange(const char* program, const char* options) : Exchange() {
  run.mo.ToolOptions = options;
  Load(2, Chr2Codes());
  PlaceProgram(program);
}
#endif

// message with its "%1" (if any) replaced by path.
inline std::string WithPath(std::string message, const std::string& path) {
  const size_t at = message.find("%1");
  if (at != std::string::npos) message.replace(at, 2, path);
  return message;
}

// The standard error of a run that ends with Abort(message), after whatever
// the outside program and the shell wrote before it.
inline std::string EndsWithAbort(const std::string& message) {
  return tolvane_test::RegexQuote(tolvane_test::AbortOutput(message)) + "$";
}

#ifdef TOLVANE_SOURCE_DIR
// The exchange `step` with the stand-in `program` run with `options` gives
// K1 and K2 the rows k1 and k2.
inline void ExpectReadBack(const char* program, void (CImpute::*step)(), const char* options,
                           const char* k1, const char* k2) {
  Exchange ex(program, options);
  (ex.Imp().*step)();
  EXPECT_EQ(ex.Row("K1"), k1) << options;
  EXPECT_EQ(ex.Row("K2"), k2) << options;
}

// The exchange `step` with the stand-in `program` run with `options` goes
// through, writing `err` (its warnings) to standard error.
inline void ExpectGoesThrough(const char* program, void (CImpute::*step)(), const char* options,
                              const std::string& err) {
  Exchange ex(program, options);
  testing::internal::CaptureStderr();
  (ex.Imp().*step)();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), err) << options;
}

// The exchange `step` with the stand-in `program` run with `options` stops
// the run with message, its "%1" the path of `file` in the output folder.
inline void ExpectFaultStops(const char* program, void (CImpute::*step)(), const char* options,
                             const char* file, const char* message) {
  Exchange ex(program, options);
  const std::string text = WithPath(message, ex.run.OutPath(file));
  EXPECT_EXIT((ex.Imp().*step)(), testing::ExitedWithCode(1), EndsWithAbort(text)) << options;
}

// What came back of the calls sent, judged: each result of goes_through
// (options and the warning it gives, "" for none) is taken, the one of
// stop_options stops the run with stop_message.
struct SWarnCase {
  const char* options;
  const char* warning;
};
inline void ExpectCallsBackJudged(const char* program, void (CImpute::*step)(),
                                  const std::vector<SWarnCase>& goes_through,
                                  const char* stop_options, const char* stop_message) {
  for (const SWarnCase& c : goes_through) ExpectGoesThrough(program, step, c.options, c.warning);
  ExpectFaultStops(program, step, stop_options, "", stop_message);
}
#endif

// printf into a string, for expected file contents.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

}  // namespace outside_test

#endif  // TOLVANE_TESTS_UNIT_OUTSIDE_SUPPORT_H
