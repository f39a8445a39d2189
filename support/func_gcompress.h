// Genotype packing codec: the only way rows of genotype codes enter and
// leave the binary work files (chromosome work files and result files).
//
// Block layout (native little-endian):
//   int32 B      number of packed bytes that follow; 0 for an empty row
//   B bytes      packed bytes
// A bare int32 -1 in the place of B ends a section; the file's writer, not
// the codec, writes it. The number of codes is not stored; it follows from
// the bytes. A byte below 10 is a raw code; a byte of 10 or more packs a group.
//
// 3_5 packing (unphased rows of codes 0, 1, 2 and 5): groups of five codes,
// then a tail of n mod 5 raw codes. A group of codes 0..2 is one byte
//   10 + 81 c0 + 27 c1 + 9 c2 + 3 c3 + c4   (10..252);
// five codes 5 are the byte 253; any other group is stored as five raw bytes
// (so codes 3, 4 and 6..9 survive unchanged, never read back as another code).
//
// 6_3 packing (rows that may hold phased or one-allele codes 0..9): groups of
// three codes, then a tail of n mod 3 raw codes. A group of codes 0..5 is one
// byte 10 + 36 c0 + 6 c1 + c2 (10..225); a group holding a code 6..9 is
// stored as three raw bytes.
//
// Bytes of 10 or more (codes carrying phase-score bits) cannot be packed:
// the writers stop the run on them.
#ifndef TOLVANE_SUPPORT_FUNC_GCOMPRESS_H
#define TOLVANE_SUPPORT_FUNC_GCOMPRESS_H

#include <cstdio>

// What reading one block found.
enum class EGBlock {
  Row,      // a block; NoCode codes were written to the caller's row
  End,      // the section end mark -1; 4 bytes consumed, nothing written
  Invalid,  // a damaged block: the caller reports its own format error
};

struct [[nodiscard]] SGBlockRead {
  EGBlock Status;
  int NoCode;  // codes written to the row when Status is Row, else 0

  bool IsRow() const { return Status == EGBlock::Row; }
  bool IsEnd() const { return Status == EGBlock::End; }
  bool IsInvalid() const { return Status == EGBlock::Invalid; }
};

// Stateless; the run options object holds the instance every caller uses.
class CGCompress {
 public:
  // Packs codes[0..n-1] and writes one block into f, the file called name.
  // n <= 0 writes the empty block. A write error stops the run (Myfwrite).
  void WriteCompressedG_3_5(const unsigned char* codes, int n, FILE* f, const char* name) const;
  void WriteCompressedG_6_3(const unsigned char* codes, int n, FILE* f, const char* name) const;

  // Reads one block and unpacks it into dst, which holds size codes; never
  // writes past dst[size - 1], though cells past the codes read may change. Invalid: a count below
  // -1 or above size, a byte outside the packing's table, more than size codes, or a block cut
  // short by the end of the file; dst may then be partly written.
  // A read error stops the run (Myfread).
  [[nodiscard]] SGBlockRead ReadCompressedG_3_5(unsigned char* dst, int size, FILE* f) const;
  [[nodiscard]] SGBlockRead ReadCompressedG_6_3(unsigned char* dst, int size, FILE* f) const;

  // Reads a count and skips that many bytes. Row (NoCode 0), End, or
  // Invalid for a count below -1 or a block cut short.
  [[nodiscard]] SGBlockRead ReadSkipCompressed(FILE* f) const;
};

#endif  // TOLVANE_SUPPORT_FUNC_GCOMPRESS_H
