// tolvane_ptscore: how well one run's parentage test found the wrong sires a
// simulated data set holds (see tools/README.md). The last line of its
// output is a list of key=value pairs for scripts.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/score_parentage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(
        "usage: tolvane_ptscore OUTPUT_FOLDER SIMULATION_FOLDER\n"
        "  OUTPUT_FOLDER      the run's folder holding parentage_test.txt\n"
        "  SIMULATION_FOLDER  the folder written by tolvane_sim (truth_pedigree.txt)\n",
        stderr);
    return 1;
  }
  try {
    std::fputs(score::FormatParentageScore(score::ScoreParentage(argv[1], argv[2])).c_str(),
               stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane_ptscore: %s\n", e.what());
    return 1;
  }
}
