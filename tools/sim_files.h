// File names of a simulated data set and a checked output file, shared by the
// simulator and the scorer.
#ifndef TOLVANE_TOOLS_SIM_FILES_H
#define TOLVANE_TOOLS_SIM_FILES_H

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim {

constexpr const char* kSnpMapFile = "snp_map.txt";
constexpr const char* kPedigreeFile = "pedigree.txt";
constexpr const char* kTruthPedigreeFile = "truth_pedigree.txt";
constexpr const char* kTruthHaplotypesFile = "truth_haplotypes.txt";

inline std::string GenotypeFileName(int chip) {
  return "genotypes_chip" + std::to_string(chip) + ".txt";
}

inline std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A text file written through one large buffer. Every write error, including
// one that only shows when the file is closed, throws std::runtime_error, so
// a full disk never leaves a silently cut file.
class OutFile {
 public:
  explicit OutFile(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {
    if (f_ == nullptr) throw std::runtime_error("cannot create " + path);
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~OutFile() {
    if (f_ != nullptr) std::fclose(f_);
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  void Write(const char* data, size_t n) {
    if (std::fwrite(data, 1, n, f_) != n) throw std::runtime_error("cannot write " + path_);
  }
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  void Close() {
    if (f_ == nullptr) return;
    FILE* f = f_;
    f_ = nullptr;
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  FILE* f_;
};

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_FILES_H
