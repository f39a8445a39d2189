// The codes and confidences of a chip window's library sources at the
// chip's SNPs only, one contiguous row per source: the chip has a few
// percent of the SNPs, so reading a source's chip codes from its full row
// loads a cache line per code, and the overlapping segments of a window
// read each chip code many times. The rows are copies: whoever writes into
// a source's full row copies the written stretch again (Refresh).
#ifndef TOLVANE_IMPUTE_POP_CHIP_ROWS_H
#define TOLVANE_IMPUTE_POP_CHIP_ROWS_H

#include <cstddef>
#include <vector>

class CChipRows {
 public:
  // no_rows rows over positions (ascending row offsets, place k for the
  // k-th); every code and confidence is 0 until Gather.
  void Reset(std::vector<int> positions, int no_rows);
  // Holds nothing and gives its memory back.
  void Clear();
  // Row r takes codes[p] and gp[p] (0 where gp is null) at each position p.
  void Gather(int r, const unsigned char* codes, const unsigned char* gp);
  // Row r takes them again at the positions in [first, first + n) only.
  void Refresh(int r, const unsigned char* codes, const unsigned char* gp, int first, int n);
  // The place of the first of the n positions offset + at[k] (ascending)
  // when they are places place .. place + n - 1 of the rows, else -1; with
  // n == 0, 0 when there is a row.
  int PlaceOf(const int* at, int n, int offset) const;

  int Rows() const { return NoRows; }
  int Size() const { return static_cast<int>(Pos.size()); }
  const unsigned char* Codes(int r) const { return CodeRows.data() + Start(r); }
  const unsigned char* GP(int r) const { return GPRows.data() + Start(r); }

 private:
  size_t Start(int r) const { return static_cast<size_t>(r) * Pos.size(); }
  // Copies the places [from, to) of row r.
  void Copy(int r, const unsigned char* codes, const unsigned char* gp, size_t from, size_t to);

  std::vector<int> Pos;
  int NoRows = 0;
  std::vector<unsigned char> CodeRows, GPRows;
};

#endif  // TOLVANE_IMPUTE_POP_CHIP_ROWS_H
