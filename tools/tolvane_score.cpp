// tolvane_score: imputation accuracy of one run on a simulated data set, per
// group of animals (see tools/README.md). The last line of its output is a
// list of key=value pairs for scripts.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/score_run.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(
        "usage: tolvane_score OUTPUT_FOLDER SIMULATION_FOLDER\n"
        "  OUTPUT_FOLDER      the run's folder holding genotypes_imp.txt and snp_info.txt\n"
        "  SIMULATION_FOLDER  the folder written by tolvane_sim (snp_map.txt and the truth "
        "files)\n",
        stderr);
    return 1;
  }
  try {
    std::fputs(score::FormatScores(score::ScoreRun(argv[1], argv[2])).c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane_score: %s\n", e.what());
    return 1;
  }
}
