// Scores one run of the program: reads its "snp_info.txt" (the SNP order of
// its output), "genotypes_imp.txt" and, when the run wrote the added
// ungenotyped animals apart, "genotypes_imp_chip0.txt" from the output folder,
// and the truth from the simulator's folder, one animal at a time.
#ifndef TOLVANE_TOOLS_SCORE_RUN_H
#define TOLVANE_TOOLS_SCORE_RUN_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/score_stats.h"
#include "tools/score_truth.h"
#include "tools/sim_files.h"

namespace score {

constexpr const char* kImputedGenotypesFile = "genotypes_imp.txt";
constexpr const char* kAddedGenotypesFile = "genotypes_imp_chip0.txt";
constexpr const char* kOutputSnpFile = "snp_info.txt";

// truth_snp_idx of each SNP line of the output's SNP file, in line order.
// A SNP listed twice would be scored twice, so it is refused.
inline std::vector<size_t> ReadOutputSnpOrder(const std::string& path, const TruthMap& map) {
  std::ifstream in = OpenInput(path);
  std::string line;
  std::vector<std::string> fields;
  if (!NextFields(in, line, fields)) throw std::runtime_error(path + ": empty file");
  std::vector<size_t> order;
  std::vector<char> listed(map.name.size(), 0);
  while (NextFields(in, line, fields)) {
    const auto it = map.index.find(fields[0]);
    if (it == map.index.end())
      throw std::runtime_error(path + ": SNP " + fields[0] + " is not in the truth");
    if (listed[it->second]) throw std::runtime_error(path + ": SNP " + fields[0] + " twice");
    listed[it->second] = 1;
    order.push_back(it->second);
  }
  return order;
}

// First and last field of a line and the number of fields, without copying
// the (long) call string.
struct LineEnds {
  std::string_view first, last;
  int field_ct = 0;
};

inline LineEnds FindLineEnds(const std::string& line) {
  LineEnds ends;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    const size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
    if (i == start) break;
    const std::string_view field(line.data() + start, i - start);
    if (ends.field_ct++ == 0) ends.first = field;
    ends.last = field;
  }
  return ends;
}

// Reads every line of the imputed genotype file: identifier first, calls last
// (a header line starting with "ID" is skipped), and feeds the scorer.
inline void FeedImputedGenotypes(const std::string& path, const TruthPedigree& ped,
                                 TruthHaplotypes& truth, Scorer& scorer) {
  std::ifstream in = OpenInput(path);
  std::string line, truth_codes;
  bool first = true;
  while (std::getline(in, line)) {
    const LineEnds ends = FindLineEnds(line);
    if (ends.field_ct == 0) continue;
    const std::string id(ends.first);
    const bool header = first && id == "ID";
    first = false;
    if (header) continue;
    if (ends.field_ct < 3) throw std::runtime_error(path + ": line of " + id + " has no calls");
    const auto it = ped.index.find(id);
    if (it == ped.index.end())
      throw std::runtime_error(path + ": animal " + id + " is not in the truth");
    truth.Read(id, truth_codes);
    scorer.AddAnimal(it->second, truth_codes, ends.last);
  }
}

// Scores the program's output folder against the simulator's folder.
inline RunScores ScoreRun(const std::string& output_dir, const std::string& truth_dir) {
  const TruthMap map = ReadTruthMap(sim::JoinPath(truth_dir, sim::kSnpMapFile));
  const TruthPedigree ped = ReadTruthPedigree(sim::JoinPath(truth_dir, sim::kTruthPedigreeFile));
  TruthHaplotypes truth(sim::JoinPath(truth_dir, sim::kTruthHaplotypesFile));
  if (truth.CodeCount() != map.name.size())
    throw std::runtime_error("truth haplotypes do not match the SNP info file");
  Scorer scorer(map, ped, ReadOutputSnpOrder(sim::JoinPath(output_dir, kOutputSnpFile), map));
  FeedImputedGenotypes(sim::JoinPath(output_dir, kImputedGenotypesFile), ped, truth, scorer);
  // With add_ungen /save_sep the added animals have a file of their own;
  // left unread, they would count as missing throughout.
  const std::string added = sim::JoinPath(output_dir, kAddedGenotypesFile);
  if (std::filesystem::exists(added)) FeedImputedGenotypes(added, ped, truth, scorer);
  return scorer.Finish();
}

}  // namespace score

#endif  // TOLVANE_TOOLS_SCORE_RUN_H
