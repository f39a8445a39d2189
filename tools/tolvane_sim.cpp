// tolvane_sim: writes a simulated cattle-like population, deterministically
// from a seed, in the program's input formats together with the truth
// (see tools/README.md).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/sim_config.h"
#include "tools/sim_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments the usage goes to stderr with exit code 1. An explicit help request prints
  // it to stdout with exit code 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(sim::SimUsage(), args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  try {
    // The time covers parsing, simulation and writing, but not the report.
    const auto start = std::chrono::steady_clock::now();
    const sim::SimConfig cfg = sim::ParseSimArgs(args);
    const sim::SimPopulation pop = sim::Simulate(cfg);
    const sim::DataSetSummary summary = sim::WriteDataSet(cfg, pop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fputs(sim::DescribeDataSet(cfg, pop, summary).c_str(), stdout);
    std::printf("Time        : %.1f s\n", seconds);
    return 0;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "tolvane_sim: %s\n%s", e.what(), sim::SimUsage());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane_sim: %s\n", e.what());
    return 1;
  }
}
