// Parentage scoring of one run on a simulated data set: the run's
// parentage_test.txt against truth_pedigree.txt. Recorded sires that differ
// from the true sire were planted by the simulator; a link is testable when
// the progeny and its recorded parent are both genotyped.
#ifndef TOLVANE_TOOLS_SCORE_PARENTAGE_H
#define TOLVANE_TOOLS_SCORE_PARENTAGE_H

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/score_truth.h"

namespace score {

// One result line of parentage_test.txt: progeny, role, whether D/E are
// given (a mismatch of a genotyped parent), and the candidate ("" when none).
struct ParentageLine {
  std::string id;
  bool sire = true;
  bool mismatch = false;
  std::string candidate;
};

inline std::vector<ParentageLine> ReadParentageLines(const std::string& path) {
  std::ifstream in = OpenInput(path);
  std::vector<ParentageLine> lines;
  std::string line;
  bool in_body = false;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitFields(line);
    if (!in_body) {
      in_body = !f.empty() && f[0] == "ID" && f.size() > 3 && f[3] == "Check";
      continue;
    }
    if (f.empty()) break;
    if (f.size() == 1 && f[0] == "None") break;
    if (f.size() < 10) throw std::runtime_error(path + ": bad line \"" + line + "\"");
    ParentageLine p;
    p.id = f[0];
    p.sire = f[3] == "Sire";
    p.mismatch = f[7] != "-";
    if (f[9] != "No" && f[9] != "Not" && f[9] != "There") p.candidate = f[9];
    lines.push_back(p);
  }
  if (!in_body) throw std::runtime_error(path + ": no result head");
  return lines;
}

struct ParentageScore {
  int planted = 0;           // wrong recorded sires, progeny and recorded sire genotyped
  int detected = 0;          // of those, in the mismatch list
  int true_sire_typed = 0;   // of the detected, true sire genotyped
  int true_sire_found = 0;   // of those, true sire among the candidates
  int correct_links = 0;     // correctly recorded links, both animals genotyped
  int false_mismatches = 0;  // of those, in the mismatch list
};

inline ParentageScore ScoreParentage(const std::string& output_folder,
                                     const std::string& sim_folder) {
  const TruthPedigree ped = ReadTruthPedigree(sim_folder + "/truth_pedigree.txt");
  const std::vector<ParentageLine> lines =
      ReadParentageLines(output_folder + "/parentage_test.txt");
  std::set<std::pair<std::string, bool>> mismatch;
  std::map<std::pair<std::string, bool>, std::set<std::string>> candidates;
  for (const ParentageLine& l : lines) {
    if (l.mismatch) mismatch.insert({l.id, l.sire});
    if (!l.candidate.empty()) candidates[{l.id, l.sire}].insert(l.candidate);
  }
  auto typed = [&ped](const std::string& id) {
    const auto it = ped.index.find(id);
    return it != ped.index.end() && ped.animals[it->second].chip > 0;
  };
  ParentageScore s;
  for (const TruthAnimal& a : ped.animals) {
    if (a.chip == 0) continue;
    for (const bool sire : {true, false}) {
      const std::string& recorded = sire ? a.recorded_sire : a.recorded_dam;
      const std::string& truth = sire ? a.sire : a.dam;
      if (recorded == "0" || !typed(recorded)) continue;
      const bool flagged = mismatch.count({a.id, sire}) != 0;
      if (recorded == truth) {
        ++s.correct_links;
        s.false_mismatches += flagged;
        continue;
      }
      ++s.planted;
      if (!flagged) continue;
      ++s.detected;
      if (!typed(truth)) continue;
      ++s.true_sire_typed;
      const auto it = candidates.find({a.id, sire});
      s.true_sire_found += it != candidates.end() && it->second.count(truth) != 0;
    }
  }
  return s;
}

inline std::string FormatParentageScore(const ParentageScore& s) {
  char buf[1024];
  const double rate =
      s.correct_links > 0 ? static_cast<double>(s.false_mismatches) / s.correct_links : 0.0;
  std::snprintf(buf, sizeof buf,
                "Planted wrong sires (testable) : %d\n"
                "Detected as mismatches         : %d\n"
                "True sire genotyped            : %d\n"
                "True sire among candidates     : %d\n"
                "Correct links tested           : %d\n"
                "False mismatches               : %d (%.4f%%)\n"
                "planted=%d detected=%d true_typed=%d true_found=%d correct_links=%d "
                "false_mismatches=%d\n",
                s.planted, s.detected, s.true_sire_typed, s.true_sire_found, s.correct_links,
                s.false_mismatches, 100.0 * rate, s.planted, s.detected, s.true_sire_typed,
                s.true_sire_found, s.correct_links, s.false_mismatches);
  return buf;
}

}  // namespace score

#endif  // TOLVANE_TOOLS_SCORE_PARENTAGE_H
