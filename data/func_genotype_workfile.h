// The chromosome work file: one per chromosome, written by the genotype
// reading and read by the chromosome step, by its comparison of the imputed
// calls with the calls as read, and by the tests. Its name, its header and
// its record layout live here and nowhere else.
//
// "<output folder>tg%02d.bin" (chromosome number), native little-endian:
//   7 bytes   "format1" (no NUL); readers check only the version digit '1'
//   per node of GIList, in list order:
//     genotyped line:  int32 Code (>= 1), then one packed block (codec) of the
//                      line's chip codes for the chromosome's SNPs of that
//                      chip in map order (Chr[i].NoSNPChip[chip] codes; the
//                      block is empty when the chip has none there); 3_5
//                      packing, 6_3 with /phased
//     added animal:    int32 -Code, no block
//   [haplotype library section, appended by ReadHapLib]
#ifndef TOLVANE_DATA_FUNC_GENOTYPE_WORKFILE_H
#define TOLVANE_DATA_FUNC_GENOTYPE_WORKFILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/func_format_errors.h"
#include "support/func_gcompress.h"

constexpr char kWorkFileMagic[] = "format1";  // written without its NUL
constexpr int kWorkFileMagicSize = 7;
constexpr char kWorkFileVersion = '1';  // the last byte of the magic

// folder + stem + chromosome number chr_no (not its index) in two digits at
// least + ".bin": the name of every per-chromosome file of the run (the work
// files here, the imputation's result files "tig").
std::string ChrFileName(const std::string& folder, const char* stem, int chr_no);

// folder + "tg%02d.bin" of chromosome number chr_no (not its index).
std::string WorkFileName(const std::string& folder, int chr_no);

// folder + "tig%02d.bin": the imputation's result file of chromosome number
// chr_no.
std::string ChrResultFileName(const std::string& folder, int chr_no);

// Creates the file ("wb", Myfopen) and writes the magic; a write error stops
// the run naming the file. A stop removes the file until the genotype reading
// hands the work files on (KeepAtStop, func_stop_files.h).
FILE* CreateWorkFile(const std::string& path);

// Reads the 7-byte magic; false on a short read or another version digit.
bool ReadWorkFileHeader(FILE* f);

// Opens the file ("rb", Myfopen, which stops the run when it cannot) and
// checks its magic; a bad one stops the run with
// "Format of \"<path>\" is invalid. (<err>)\n", err being the caller's number.
FILE* OpenWorkFile(const std::string& path, EFormatError err);

// One record into f, the work file called name: the code (negative for an
// added animal, which has no block), then for a genotyped animal the n codes
// of row packed 6_3 when phased, else 3_5. A write error stops the run
// naming the file.
void WriteWorkRecord(FILE* f, const char* name, std::int32_t code, const unsigned char* row, int n,
                     bool phased);
void WriteWorkAddedRecord(FILE* f, const char* name, std::int32_t code);

// Reads the next record's code; false at the end of the file or a short read.
bool ReadWorkCode(FILE* f, std::int32_t& code);

// Reads the block of a genotyped record into dst (room for size codes).
SGBlockRead ReadWorkBlock(FILE* f, bool phased, unsigned char* dst, int size);

#endif  // TOLVANE_DATA_FUNC_GENOTYPE_WORKFILE_H
