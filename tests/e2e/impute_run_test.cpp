// Whole runs through the imputation pipeline on a simulated population with
// a sex chromosome, family and population imputation off: the imputed
// genotypes must give back the calls as read in map order, and every
// statistics file and the report must agree with an independent count made
// here from the input files and from the output genotypes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// Splits text into lines of whitespace-separated fields and drops lines with no fields. The
// blank-line check comes before the header check, so with skip_header the first non-blank line is
// dropped. Example: "ID Chip Calls\n\nA1 1 0125\n" gives one row, {"A1","1","0125"}.
std::vector<std::vector<std::string>> Rows(const std::string& text, bool skip_header) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  bool header = skip_header;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    std::string f;
    while (fields >> f) row.push_back(f);
    if (row.empty()) continue;
    if (header) {
      header = false;
      continue;
    }
    rows.push_back(row);
  }
  return rows;
}

// One map row. Order has one entry for each chip column after name, chromosome and position.
// ReadPopulation sets an entry to 0 where no animal of that chip has a call.
struct SNP {
  std::string Name;
  int Chr = 0;
  int Pos = 0;
  std::vector<int> Order;  // per chip 1..n: 1-based place, 0 = not on it
};

// Calls has one character for each SNP of the Population's Map. '5' stands for a SNP the animal's
// chip does not carry; ClassOf gives the class of any other character.
struct Animal {
  std::string ID;
  int Chip = 0;
  bool Male = false;
  std::string Calls;  // over the map, in map order
};

// The simulated data as the program should see it: the map in chromosome
// and position order, without SNPs that no animal of the densest chip has a
// call for, and each animal's calls over that map.
struct Population {
  // Filtered, then sorted by chromosome and position.
  std::vector<SNP> Map;
  std::vector<Animal> Animals;  // genotype-file order
  // The number of Order entries in the first map row; the code assumes every row has the same
  // number.
  int NoChip = 0;
  int ChrX = 0;
  // The number of Map SNPs on ChrX; the statistics use it for the males' allele denominator.
  int XSNPs = 0;
};

// Filters the SNPs before sorting them, because called[j] is indexed by the map file's order. A
// line's Calls string is indexed by the 1-based Order place of its own chip.
Population ReadPopulation(const std::string& dir, const std::vector<std::string>& geno_files,
                          int chr_x) {
  Population pop;
  pop.ChrX = chr_x;
  std::vector<SNP> snps;
  for (const auto& r : Rows(ReadFile(dir + "/snp_map.txt"), true)) {
    SNP s;
    s.Name = r[0];
    s.Chr = std::stoi(r[1]);
    s.Pos = std::stoi(r[2]);
    for (size_t k = 3; k < r.size(); ++k) s.Order.push_back(std::stoi(r[k]));
    snps.push_back(s);
  }
  // Needs a non-empty map; front() of an empty vector is undefined.
  pop.NoChip = static_cast<int>(snps.front().Order.size());
  std::map<std::string, bool> male;
  for (const auto& r : Rows(ReadFile(dir + "/pedigree.txt"), true))
    male[r[0]] = r[3] == "M" || r[3] == "m";
  struct Line {
    std::string ID;
    int Chip;
    std::string Calls;
  };
  std::vector<Line> lines;
  for (const std::string& f : geno_files)
    for (const auto& r : Rows(ReadFile(dir + "/" + f), true))
      lines.push_back({r[0], std::stoi(r[1]), r[2]});
  // A SNP stays on a chip only where some animal of the chip has a call.
  std::vector<std::vector<bool>> called(snps.size(),
                                        std::vector<bool>(static_cast<size_t>(pop.NoChip) + 1));
  // Example: a SNP with Order {3, 0} and a chip 1 line with calls "0152" looks at Calls[2], which
  // is '5', so that line does not mark the SNP as called on chip 1.
  for (const Line& l : lines)
    for (size_t j = 0; j < snps.size(); ++j) {
      const int o = snps[j].Order[static_cast<size_t>(l.Chip - 1)];
      if (o > 0 && l.Calls[static_cast<size_t>(o - 1)] != '5')
        called[j][static_cast<size_t>(l.Chip)] = true;
    }
  for (size_t j = 0; j < snps.size(); ++j) {
    // A SNP with no call on chip 1 leaves the map. Any other SNP keeps only the chips that have a
    // call for it.
    if (!called[j][1]) continue;
    for (int c = 1; c <= pop.NoChip; ++c)
      if (!called[j][static_cast<size_t>(c)]) snps[j].Order[static_cast<size_t>(c - 1)] = 0;
    pop.Map.push_back(snps[j]);
  }
  // stable_sort keeps the map file order for SNPs that share a chromosome and position.
  std::stable_sort(pop.Map.begin(), pop.Map.end(), [](const SNP& a, const SNP& b) {
    return a.Chr != b.Chr ? a.Chr < b.Chr : a.Pos < b.Pos;
  });
  for (const SNP& s : pop.Map) pop.XSNPs += s.Chr == chr_x;
  for (const Line& l : lines) {
    Animal a;
    a.ID = l.ID;
    a.Chip = l.Chip;
    a.Male = male[l.ID];
    for (const SNP& s : pop.Map) {
      const int o = s.Order[static_cast<size_t>(l.Chip - 1)];
      // A SNP that is not on the animal's chip reads as missing, '5'.
      a.Calls.push_back(o > 0 ? l.Calls[static_cast<size_t>(o - 1)] : '5');
    }
    pop.Animals.push_back(a);
  }
  return pop;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf stops at 511 characters, so longer output is cut off. The format attribute lets the
// compiler check the argument types.
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// '0' is class 0; '1', '3' and '4' are class 1; '2' is class 2. Every other character, '5'
// included, is missing (5).
int ClassOf(char c) {
  return c == '0' ? 0 : c == '1' || c == '3' || c == '4' ? 1 : c == '2' ? 2 : 5;
}

// The header line, then for each animal its ID padded to 30 characters, its chip right-aligned in
// 4 characters, and its calls in map order.
std::string ExpectedGenotypes(const Population& pop) {
  std::string text = Format("%-30s %4s %s\n", "ID", "Chip", "Calls...");
  for (const Animal& a : pop.Animals)
    text += Format("%-30s %4d ", a.ID.c_str(), a.Chip) + a.Calls + "\n";
  return text;
}

// Each chip column renumbers that chip's SNPs 1, 2, … in sorted map order through a running
// counter for each chip. Example: if chip 2 carries map SNPs 1 and 3 only, its column reads 1, 0,
// 2.
std::string ExpectedSNPInfo(const Population& pop) {
  std::string text = Format("%-50s %-3s %10s", "SNPID", "Chr", "BPPos");
  for (int c = 1; c <= pop.NoChip; ++c)
    text += Format(" %7s", ("chip_" + std::to_string(c)).c_str());
  text += "\n";
  std::vector<int> rank(static_cast<size_t>(pop.NoChip) + 1);
  for (const SNP& s : pop.Map) {
    text += Format("%-50s %3d %10d", s.Name.c_str(), s.Chr, s.Pos);
    for (int c = 1; c <= pop.NoChip; ++c)
      text += Format(" %7d",
                     s.Order[static_cast<size_t>(c - 1)] > 0 ? ++rank[static_cast<size_t>(c)] : 0);
    text += "\n";
  }
  return text;
}

// Gives 0 when the denominator is within 1e-12 of zero. An animal or SNP with no calls therefore
// prints zeros instead of dividing by zero.
double Share(double a, double b) { return b < 1e-12 && b > -1e-12 ? 0.0 : a / b; }

// Call0, Call1 and Call2 are shares of the called SNPs; Call5 is a share of the whole map. A
// missing SNP costs one allele for a male on ChrX and two otherwise. Example: m=10 and XSNPs=2, a
// male missing one X SNP and one other SNP: 3 of 18 alleles, 0.166667.
std::string ExpectedAnimStat(const Population& pop) {
  std::string text = "* missing loci ignored.\n";
  text += Format("%-30s %6s  %-8s %-8s %-8s %-8s %-8s %-14s\n", "ID", "Chip", "Call0*", "Call1*",
                 "Call2*", "Call5", "Homo*", "Missing_allele");
  const int m = static_cast<int>(pop.Map.size());
  for (const Animal& a : pop.Animals) {
    int count[6] = {};
    int miss_allele = 0;
    for (size_t j = 0; j < pop.Map.size(); ++j) {
      const int b = ClassOf(a.Calls[j]);
      ++count[b];
      if (b == 5) miss_allele += a.Male && pop.Map[j].Chr == pop.ChrX ? 1 : 2;
    }
    const int n = count[0] + count[1] + count[2];
    const float c0 = static_cast<float>(Share(count[0], n));
    const float c1 = static_cast<float>(Share(count[1], n));
    const float c2 = static_cast<float>(Share(count[2], n));
    // m - n counts exactly the missing calls, because ClassOf puts every call in class 0, 1, 2 or
    // 5.
    const float c5 = static_cast<float>(Share(m - n, m));
    const double alleles = a.Male ? 2.0 * m - pop.XSNPs : 2.0 * m;
    // Homo is the float sum c0 + c2 of the rounded shares, not a share computed again.
    text += Format("%-30s %6d  %8.6f %8.6f %8.6f %8.6f %8.6f %14.6f\n", a.ID.c_str(), a.Chip, c0,
                   c1, c2, c5, c0 + c2, static_cast<float>(Share(miss_allele, alleles)));
  }
  return text;
}

// A male on ChrX weighs 0.5, so he counts one allele. Example: females with '1' and '2' and a male
// with '2' give 4 second alleles of 5, 0.8, which folds to a MAF of 0.2. The Mendelian error
// column always expects 0.
std::string ExpectedSNPStat(const Population& pop) {
  const int animals = static_cast<int>(pop.Animals.size());
  int males = 0;
  for (const Animal& a : pop.Animals) males += a.Male;
  std::string text =
      Format("Stats are calculated on %d individuals. * missing loci ignored.\n", animals);
  text += Format("%-50s %-3s %-10s %-8s %-8s %-8s %-8s %-8s %-8s %s\n", "SNPID", "Chr", "Pos",
                 "Call0*", "Call1*", "Call2*", "Call5", "MAF*", "MissAlle", "MendelianErr");
  for (size_t j = 0; j < pop.Map.size(); ++j) {
    const SNP& s = pop.Map[j];
    const bool x = s.Chr == pop.ChrX;
    int count[6] = {};
    double allele2 = 0, alleles = 0, miss = 0;
    for (const Animal& a : pop.Animals) {
      const int b = ClassOf(a.Calls[j]);
      ++count[b];
      const double w = x && a.Male ? 0.5 : 1.0;
      if (b == 5) {
        miss += 2 * w;
      } else {
        alleles += 2 * w;
        allele2 += b * w;
      }
    }
    const int n = count[0] + count[1] + count[2];
    float maf = static_cast<float>(Share(allele2, alleles));
    if (maf > 0.5f) maf = 1.0f - maf;
    text += Format("%-50s %-3d %-10d %8.6f %8.6f %8.6f %8.6f %8.6f %8.6f %d\n", s.Name.c_str(),
                   s.Chr, s.Pos, static_cast<float>(Share(count[0], n)),
                   static_cast<float>(Share(count[1], n)), static_cast<float>(Share(count[2], n)),
                   static_cast<float>(Share(animals - n, animals)), maf,
                   static_cast<float>(Share(miss, x ? 2.0 * animals - males : 2.0 * animals)), 0);
  }
  return text;
}

// The animals of a genotypes_imp.txt, with the sexes of pop.
Population FromImputed(const Population& pop, const std::string& text) {
  // Keeps Map, NoChip, ChrX and XSNPs of pop and takes only the animals from the imputed file. An
  // ID that is not in pop reads as female.
  Population out = pop;
  out.Animals.clear();
  std::map<std::string, bool> male;
  for (const Animal& a : pop.Animals) male[a.ID] = a.Male;
  for (const auto& r : Rows(text, true))
    out.Animals.push_back({r[0], std::stoi(r[1]), male[r[0]], r[2]});
  return out;
}

// Counts any character from '5' up as missing, takes the share for each animal and averages over
// the animals. An empty population gives 0.
double MeanMissing(const Population& pop) {
  double sum = 0;
  for (const Animal& a : pop.Animals)
    sum += Share(static_cast<double>(std::count_if(a.Calls.begin(), a.Calls.end(),
                                                   [](char c) { return c >= '5'; })),
                 static_cast<double>(a.Calls.size()));
  return Share(sum, static_cast<double>(pop.Animals.size()));
}

// True if the folder holds any file whose name starts with "tg" or "tig" and ends in ".bin".
bool HasWorkOrResultFile(const std::string& folder) {
  for (const std::string& name : ListDir(folder)) {
    const bool bin = name.size() > 4 && name.substr(name.size() - 4) == ".bin";
    if (bin && (name.rfind("tg", 0) == 0 || name.rfind("tig", 0) == 0)) return true;
  }
  return false;
}

class ImputeRunE2E : public testing::Test {
 protected:
  // Simulates the data and runs the program once for the whole suite. The tests share dir_ and
  // run_ and read the same output folder; the last test writes its own control file and folder
  // there.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const auto sim = RunProgram(std::string(TOLVANE_TOOLS_DIR) + "/tolvane_sim",
                                // Without genotyping errors and wrong sires the Mendelian check,
                                // which the sex chromosome gets even without family
                                // imputation, finds nothing to remove.
                                {"--out", dir_->path(), "--preset", "small", "--seed", "3",
                                 "--sex-chromosome", "--errors", "0", "--wrong-sires", "0"},
                                dir_->path());
    ASSERT_EQ(sim.exit_code, 0) << sim.err;
    std::string ctr = ReadFile(*dir_ / "run.ctr");
    // The two statements are added after the simulated control file's own statements.
    ctr += "turnoff_fam;\nturnoff_pop;\n";
    WriteFile(*dir_ / "run.ctr", ctr);
    run_ = new tolvane_test::RunResult(RunTolvane({"run.ctr", "-o"}, dir_->path()));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
    run_ = nullptr;
    dir_ = nullptr;
  }
  static std::string Out(const std::string& name) {
    return ReadFile(*dir_ / ("run_output/" + name));
  }
  // Reads chromosome 30 as the sex chromosome, as the control files written in this suite do
  // through /chrx = 30.
  static Population Input() {
    return ReadPopulation(dir_->path(), {"genotypes_chip1.txt", "genotypes_chip2.txt"}, 30);
  }

  static TempDir* dir_;
  static tolvane_test::RunResult* run_;
};

TempDir* ImputeRunE2E::dir_ = nullptr;
tolvane_test::RunResult* ImputeRunE2E::run_ = nullptr;

TEST_F(ImputeRunE2E, CompletesAndGivesBackTheCallsInMapOrder) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  EXPECT_NE(run_->out.find("\nCompleted.\n"), std::string::npos);
  const Population pop = Input();
  EXPECT_EQ(Out("genotypes_imp.txt"), ExpectedGenotypes(pop));
  EXPECT_EQ(Out("snp_info.txt"), ExpectedSNPInfo(pop));
  // No tg*.bin or tig*.bin file may be left in the output folder after a completed run.
  EXPECT_FALSE(HasWorkOrResultFile(dir_->path() + "/run_output"));
}

TEST_F(ImputeRunE2E, StatisticsEqualAnIndependentCount) {
  const Population pop = Input();
  // Without ChrX SNPs the male weighting in both statistics would go untested.
  ASSERT_GT(pop.XSNPs, 0);
  EXPECT_EQ(Out("stat_anim.txt"), ExpectedAnimStat(pop));
  EXPECT_EQ(Out("stat_snp.txt"), ExpectedSNPStat(pop));
  // The imputed statistics are checked against a count taken from the imputed genotypes file
  // itself.
  const Population imputed = FromImputed(pop, Out("genotypes_imp.txt"));
  EXPECT_EQ(Out("stat_anim_imp.txt"), ExpectedAnimStat(imputed));
  EXPECT_EQ(Out("stat_snp_imp.txt"), ExpectedSNPStat(imputed));
}

TEST_F(ImputeRunE2E, ReportAndComparisonAgreeWithTheImputedGenotypes) {
  const Population pop = Input();
  const Population imputed = FromImputed(pop, Out("genotypes_imp.txt"));
  const double before = MeanMissing(pop);
  const double after = MeanMissing(imputed);
  // The simulated control file has add_ungen; without family imputation no
  // animal is added.
  const int n = static_cast<int>(pop.Animals.size());
  // "(n+0)" means n genotyped animals plus none added. Infered is the drop in mean missing share,
  // printed as a percentage, like the other two lines.
  const std::string block =
      Format("No. genotyped individuals           : %d (%d+0)\n", n, n) +
      Format("No. SNP                             : %d\n", static_cast<int>(pop.Map.size())) +
      "No. chromosomes                     : 3\n" +
      Format("Missing                             : %7.4f%%\n", 100 * before) +
      Format("Infered                             : %7.4f%%\n", 100 * (before - after)) +
      Format("Missing remaining                   : %7.4f%%\n", 100 * after);
  const std::string report = Out("report.txt");
  EXPECT_NE(report.find(block), std::string::npos) << report;
  EXPECT_NE(run_->out.find(block), std::string::npos);
  // Every call as read is kept: no animal has an altered call, none became
  // missing or another genotype; every genotyped animal has its line.
  const auto rows = Rows(Out("org_vs_imp.txt"), false);
  ASSERT_EQ(rows.size(), pop.Animals.size() + 4);
  std::map<std::string, std::string> chip_of;
  for (const Animal& a : pop.Animals) chip_of[a.ID] = std::to_string(a.Chip);
  // Each animal row has ID, chip, then three count and percentage pairs at fields 2-3, 4-5 and
  // 6-7, and every pair must be zero.
  for (size_t i = 4; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 8u);
    EXPECT_EQ(chip_of[rows[i][0]], rows[i][1]) << rows[i][0];
    // Erasing makes a repeated ID fail: operator[] then inserts an empty chip that does not match
    // the row.
    chip_of.erase(rows[i][0]);
    for (size_t k = 2; k < 8; k += 2) {
      EXPECT_EQ(rows[i][k], "0") << rows[i][0];
      EXPECT_EQ(rows[i][k + 1], "0.0000") << rows[i][0];
    }
  }
  // An empty map means every genotyped animal had a row.
  EXPECT_TRUE(chip_of.empty());
}

// The "Chromosome" block's line of chromosome 30 in a run's standard output.
std::string SexChrLine(const std::string& out) {
  // Looks for a line that starts with "30  (Sex) " after a newline and returns it without its
  // newline; returns "" when there is none.
  const size_t at = out.find("\n30  (Sex) ");
  if (at == std::string::npos) return "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// Without a pedigree the sexes are unknown: no animal is hemizygous on the
// sex chromosome, so its heterozygous calls as read are all kept, the
// statistics count two alleles there for every animal, and the report's
// sex-chromosome line says why.
TEST_F(ImputeRunE2E, WithoutPedigreeNoAnimalIsHemizygousOnTheSexChromosome) {
  // This control file has no ped_file and keeps family imputation on; only population imputation
  // is turned off.
  WriteFile(*dir_ / "no_ped.ctr",
            "genotype_file = \"genotypes_chip1.txt\" \"genotypes_chip2.txt\";\n"
            "snp_info_file = \"snp_map.txt\" /chrx = 30;\noutput_folder = \"no_ped\";\n"
            "turnoff_pop;\n");
  const auto r = RunTolvane({"no_ped.ctr", "-o"}, dir_->path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Population pop = Input();
  int x_het = 0;
  // Counts the females' heterozygous ChrX calls before the loop sets every animal to not male, so
  // that all statistics count two alleles there.
  for (Animal& a : pop.Animals) {
    for (size_t j = 0; j < pop.Map.size(); ++j)
      x_het += !a.Male && pop.Map[j].Chr == 30 && ClassOf(a.Calls[j]) == 1;
    a.Male = false;
  }
  // The check needs enough heterozygous calls to show that none of them was dropped.
  ASSERT_GT(x_het, 100) << "the females' heterozygous calls on the sex chromosome";
  const auto out = [&](const std::string& name) { return ReadFile(*dir_ / ("no_ped/" + name)); };
  EXPECT_EQ(out("genotypes_imp.txt"), ExpectedGenotypes(pop));
  EXPECT_EQ(out("stat_anim.txt"), ExpectedAnimStat(pop));
  EXPECT_EQ(out("stat_snp.txt"), ExpectedSNPStat(pop));
  EXPECT_EQ(out("stat_snp_imp.txt"), ExpectedSNPStat(pop));
  const std::string line = SexChrLine(r.out);
  ASSERT_FALSE(line.empty()) << r.out;
  // The note "  (sexes unknown: no pedigree)" is exactly 30 characters, so this compares the end
  // of the line with it.
  EXPECT_EQ(line.substr(line.size() - 30), "  (sexes unknown: no pedigree)");
  EXPECT_NE(out("report.txt").find(line + "\n"), std::string::npos);
  const std::string with_ped = SexChrLine(run_->out);
  // With a pedigree the line is the same except that the note is missing.
  EXPECT_EQ(with_ped, line.substr(0, line.size() - 30)) << "with a pedigree the line has no note";
}

// The outputs of a run are inputs of the next: the same genotypes again.
TEST_F(ImputeRunE2E, OutputsAreAcceptedAsInputs) {
  // Runs again in a fresh folder on the first run's outputs, with an output folder name that
  // contains a space.
  TempDir second;
  WriteFile(second / "snp_info.txt", Out("snp_info.txt"));
  WriteFile(second / "genotypes.txt", Out("genotypes_imp.txt"));
  WriteFile(second / "pedigree.txt", ReadFile(*dir_ / "pedigree.txt"));
  WriteFile(second / "again.ctr",
            "ped_file = \"pedigree.txt\";\ngenotype_file = \"genotypes.txt\";\n"
            "snp_info_file = \"snp_info.txt\" /chrx = 30;\noutput_folder = \"again out\";\n"
            "turnoff_fam;\nturnoff_pop;\n");
  const auto again = RunTolvane({"again.ctr", "-o"}, second.path());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  // Giving back the same files shows that the output formats read in again with no change.
  EXPECT_EQ(ReadFile(second / "again out/genotypes_imp.txt"), Out("genotypes_imp.txt"));
  EXPECT_EQ(ReadFile(second / "again out/snp_info.txt"), Out("snp_info.txt"));
  EXPECT_EQ(ReadFile(second / "again out/stat_snp.txt"), Out("stat_snp.txt"));
}

}  // namespace
