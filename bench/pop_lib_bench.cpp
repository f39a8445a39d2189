// Library building of population imputation, alone: every segment of the
// default window plan of the HD chip on one chromosome of a simulated data
// set gets its all-SNP haplotype library from the HD animals as reference
// animals (at most 20,000). Prints the segments, the time and the libraries
// per second; with --digest also one hash of every library built (rows,
// counts, masks, order and cutoff), so that a change of the library code can
// be checked to build exactly the same libraries. The time leaves out the
// hashing.
//
// Usage: pop_lib_bench DATA_DIR [CHROMOSOME] [--digest]   (a tolvane_sim output folder)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "impute/pop/lib_rows.h"
#include "tests/unit/pop_support.h"

namespace {

constexpr int kMaxReferences = 20000;

// FNV-1a, 64 bits.
class CDigest {
 public:
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t k = 0; k < n; ++k) {
      Hash ^= p[k];
      Hash *= 0x100000001b3ULL;
    }
  }
  template <typename T>
  void Value(const T& v) {
    Add(&v, sizeof v);
  }
  std::uint64_t Hash = 0xcbf29ce484222325ULL;
};

// Everything the later steps read of a library, in row order.
void AddLibrary(const SHapData& lib, double cutoff, CDigest& d) {
  d.Value(lib.NoHap);
  d.Value(lib.NoCand);
  d.Value(lib.NoHap > 0 ? lib.Len : 0);
  d.Value(cutoff);
  // Each row as Len bytes and a closing 0.
  std::vector<char> row(static_cast<size_t>(lib.Len) + 1, 0);
  for (int h = 0; h < lib.NoHap; ++h) {
    UnpackHapRow(lib.Row(h), row.data());
    d.Add(row.data(), row.size());
  }
  d.Add(lib.Count.data(), lib.Count.size() * sizeof(int));
  d.Add(lib.Mask1.data(), lib.Mask1.size() * sizeof(std::uint64_t));
  d.Add(lib.Mask2.data(), lib.Mask2.size() * sizeof(std::uint64_t));
}

struct MapSNP {
  int Chr = 0;
  long Pos = 0;
  int Place = 0;  // place on chip 1, 0 = not on it
};

}  // namespace

int main(int argc, char** argv) {
  bool digest = false;
  std::vector<std::string> args;
  for (int k = 1; k < argc; ++k) {
    if (strcmp(argv[k], "--digest") == 0)
      digest = true;
    else
      args.emplace_back(argv[k]);
  }
  if (args.empty()) {
    fprintf(stderr, "usage: %s DATA_DIR [CHROMOSOME] [--digest]\n", argv[0]);
    return 2;
  }
  const std::string dir = args[0];
  const int chr = args.size() > 1 ? std::stoi(args[1]) : 1;
  std::ifstream map_in(dir + "/snp_map.txt");
  std::string line;
  std::getline(map_in, line);
  std::vector<MapSNP> snps;
  while (std::getline(map_in, line)) {
    std::istringstream f(line);
    std::string name;
    MapSNP s;
    f >> name >> s.Chr >> s.Pos >> s.Place;
    if (s.Chr == chr) snps.push_back(s);
  }
  const int n = static_cast<int>(snps.size());
  if (n == 0) {
    fprintf(stderr, "no SNP on chromosome %d\n", chr);
    return 1;
  }
  std::string chip(static_cast<size_t>(n), '0');
  for (int k = 0; k < n; ++k)
    if (snps[static_cast<size_t>(k)].Place > 0) chip[static_cast<size_t>(k)] = '1';
  const double step = static_cast<double>(snps.back().Pos) / n;
  pop_test::PopEngine e({chip}, 1, step);
  std::ifstream geno_in(dir + "/genotypes_chip1.txt");
  std::getline(geno_in, line);
  std::vector<int> refs;
  std::string codes(static_cast<size_t>(n), '5');
  while (std::getline(geno_in, line) && static_cast<int>(refs.size()) < kMaxReferences) {
    std::istringstream f(line);
    std::string id, calls;
    int c = 0;
    f >> id >> c >> calls;
    for (int k = 0; k < n; ++k) {
      const int place = snps[static_cast<size_t>(k)].Place;
      codes[static_cast<size_t>(k)] = place > 0 ? calls[static_cast<size_t>(place - 1)] : '5';
    }
    refs.push_back(e.Animal(1, codes));
  }
  e.Wire();
  e.References(refs);
  for (int c = 0; c <= kMaxChip; ++c) {
    e.mo.SwShrinkFactor[c] = 0.15;
    e.mo.SwOverlap[c] = 0.65;
    e.mo.SwSimilarity[c] = 0.9995;
  }
  e.imp.SplitChr2Segm();
  long libraries = 0;
  long haplotypes = 0;
  CDigest all;
  double hashing = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (SSegmInfo& w : e.imp.Pop.ChrSw[1]) {
    e.imp.GetSegmData(&w);
    e.imp.PackRefSources(w);
    for (SSegmData& s : w.SegmData) {
      double cutoff = 0.5;
      e.imp.GetHapLib(s, CImpute::kRefSources, HapLibKind::kSpan, cutoff);
      ++libraries;
      haplotypes += s.HapLib.NoHap;
      if (digest) {
        const auto t0 = std::chrono::steady_clock::now();
        AddLibrary(s.HapLib, cutoff, all);
        hashing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      }
      CImpute::FreeHapData(s.HapLib);
    }
    e.imp.ReleaseRefSources();
    w.SegmData.clear();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - hashing;
  printf("chromosome %d: %d SNPs, %d on the HD chip, %zu reference animals, %zu windows\n", chr, n,
         e.imp.Chr[1].NoSNPChip[1], refs.size(), e.imp.Pop.ChrSw[1].size());
  printf("libraries %ld (mean %.1f haplotypes), %.2f s, %.0f libraries/s\n", libraries,
         static_cast<double>(haplotypes) / (libraries > 0 ? libraries : 1), seconds,
         libraries / seconds);
  if (digest) printf("digest %016llx\n", static_cast<unsigned long long>(all.Hash));
  return 0;
}
