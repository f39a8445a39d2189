/*
 * Names the per-chromosome files and writes and reads a chromosome work file. CreateWorkFile
 * writes the magic, then WriteWorkRecord or WriteWorkAddedRecord appends one record per line;
 * OpenWorkFile checks the magic before ReadWorkCode and ReadWorkBlock take the records back in the
 * same order. The phased flag picks the packing, so a reader must pass the value the writer used.
 */
#include "data/func_genotype_workfile.h"

#include "support/func_format_errors.h"
#include "support/func_stop_files.h"
#include "support/func_utilities.h"

namespace {
constexpr size_t kReadBuffer = 1 << 20;
}  // namespace

// The literal must be exactly the 7 magic bytes plus its NUL, and its last byte must be the
// version digit the reader compares.
static_assert(sizeof kWorkFileMagic == kWorkFileMagicSize + 1, "magic size");
static_assert(kWorkFileMagic[kWorkFileMagicSize - 1] == kWorkFileVersion, "version digit");

std::string ChrFileName(const std::string& folder, const char* stem, int chr_no) {
  char number[16];
  // %02d pads to two digits at least: 3 gives "03", 123 stays "123"; 16 bytes hold any int.
  snprintf(number, sizeof number, "%02d", chr_no);
  return folder + stem + number + ".bin";
}

std::string WorkFileName(const std::string& folder, int chr_no) {
  return ChrFileName(folder, "tg", chr_no);
}

std::string ChrResultFileName(const std::string& folder, int chr_no) {
  return ChrFileName(folder, "tig", chr_no);
}

FILE* CreateWorkFile(const std::string& path) {
  FILE* f = Myfopen(path.c_str(), "wb");
  // Registered right after opening, so a stop during the magic write or any later record still
  // removes the partial file.
  RemoveAtStop(path);
  Myfwrite(kWorkFileMagic, 1, kWorkFileMagicSize, f, path.c_str());
  return f;
}

bool ReadWorkFileHeader(FILE* f) {
  char magic[kWorkFileMagicSize] = {};
  // Only the version byte is compared; the first six bytes are read but not checked.
  return fread(magic, 1, kWorkFileMagicSize, f) == static_cast<size_t>(kWorkFileMagicSize) &&
         magic[kWorkFileMagicSize - 1] == kWorkFileVersion;
}

FILE* OpenWorkFile(const std::string& path, EFormatError err) {
  FILE* f = Myfopen(path.c_str(), "rb");
  // setvbuf has to come before the header read, since the standard allows it only before any other
  // operation on the stream.
  setvbuf(f, nullptr, _IOFBF, kReadBuffer);  // read front to back, in few large reads
  if (!ReadWorkFileHeader(f)) AbortBadFormat(path.c_str(), err);
  return f;
}

void WriteWorkRecord(FILE* f, const char* name, std::int32_t code, const unsigned char* row, int n,
                     bool phased) {
  const CGCompress codec;
  // The code goes out raw in native byte order, and a block follows only for a genotyped record.
  Myfwrite(&code, sizeof code, 1, f, name);
  if (phased) {
    codec.WriteCompressedG_6_3(row, n, f, name);
  } else {
    codec.WriteCompressedG_3_5(row, n, f, name);
  }
}

void WriteWorkAddedRecord(FILE* f, const char* name, std::int32_t code) {
  Myfwrite(&code, sizeof code, 1, f, name);
}

bool ReadWorkCode(FILE* f, std::int32_t& code) { return fread(&code, sizeof code, 1, f) == 1; }

SGBlockRead ReadWorkBlock(FILE* f, bool phased, unsigned char* dst, int size) {
  const CGCompress codec;
  return phased ? codec.ReadCompressedG_6_3(dst, size, f) : codec.ReadCompressedG_3_5(dst, size, f);
}
