// Reads the haplotype-library section of the chromosome's work file into the
// library rows (LibMat): one row per block, in section order, 5 at the SNPs
// a library file does not name. The rows are counted from the blocks, never
// from the trailer's haplotype count, and a section without blocks leaves
// the library empty.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_haplib_section.h"
#include "impute/func_impute.h"
#include "support/func_format_errors.h"
#include "support/func_gcompress.h"
#include "support/func_utilities.h"

namespace {

bool ReadTagAt(FILE* f) {
  char tag[kHapLibTagSize + 1] = {};
  if (fread(tag, 1, kHapLibTagSize, f) != static_cast<size_t>(kHapLibTagSize)) return false;
  return strcmp(tag, kHapLibTag) == 0;
}

}  // namespace

// Walks the section after its tag; with rows null only counts the blocks.
int CImpute::WalkLibSection(FILE* f, const char* fname, unsigned char** rows) {
  const CGCompress& codec = Opt->GCompress;
  std::vector<unsigned char> codes(static_cast<size_t>(NoSNPChr));
  std::vector<std::int32_t> offsets;
  int row = 0;
  for (int fno = 0; fno < Opt->NoHapLibFile; ++fno) {
    std::int32_t k = 0;
    if (fread(&k, sizeof k, 1, f) != 1 || k < 0 || k > NoSNPChr)
      AbortBadFormat(fname, kFmtLibSection);
    offsets.resize(static_cast<size_t>(k));
    if (k > 0 && fread(offsets.data(), sizeof(std::int32_t), offsets.size(), f) != offsets.size())
      AbortBadFormat(fname, kFmtLibSection);
    for (std::int32_t o : offsets)
      if (o < 0 || o >= NoSNPChr) AbortBadFormat(fname, kFmtLibSection);
    for (;;) {
      const SGBlockRead got = codec.ReadCompressedG_6_3(codes.data(), k, f);
      if (got.IsEnd()) break;
      if (!got.IsRow() || got.NoCode != k) AbortBadFormat(fname, kFmtLibSection);
      if (rows != nullptr) {
        unsigned char* dst = rows[row];
        if (k == NoSNPChr)
          memcpy(dst, codes.data(), static_cast<size_t>(k));
        else
          for (int j = 0; j < k; ++j)
            dst[offsets[static_cast<size_t>(j)]] = codes[static_cast<size_t>(j)];
      }
      ++row;
    }
  }
  return row;
}

void CImpute::ReadLibSection() {
  LibMat.Free();
  LibGtyp = nullptr;
  const std::string name = WorkFileName(CurChr);
  const char* fname = name.c_str();
  FILE* f = Myfopen(fname, "rb");
  std::int64_t start = 0;
  std::int32_t no_hap = 0;
  if (fseeko(f, -kHapLibTrailerSize, SEEK_END) != 0 || !ReadTagAt(f) ||
      fread(&start, sizeof start, 1, f) != 1 || fread(&no_hap, sizeof no_hap, 1, f) != 1)
    AbortBadFormat(fname, kFmtLibTrailer);
  if (start < 0 || fseeko(f, start, SEEK_SET) != 0 || !ReadTagAt(f))
    AbortBadFormat(fname, kFmtLibSection);
  const int no_row = WalkLibSection(f, fname, nullptr);
  if (no_row > 0) {
    LibMat.Allocate(no_row, NoSNPChr, SlabRows(NoSNPChr));
    LibGtyp = LibMat.Row;
    for (int r = 0; r < no_row; ++r) memset(LibGtyp[r], 5, static_cast<size_t>(NoSNPChr));
    fseeko(f, start + kHapLibTagSize, SEEK_SET);
    WalkLibSection(f, fname, LibGtyp);
  }
  fclose(f);
}
