// Genotype text files: what the two passes over them share (the pre-scan
// CMO::GetNoGtypAnim and CGenotype::ReadGenotype). A line is
//   identifier  chip  [aipl: one more field]  call string  [ignored fields]
// with fields separated by runs of bytes 0..32. The call string holds one
// character per SNP, either for the chip's SNPs (NoSNPChipFile[chip] long,
// each SNP at ChipOrder - 1) or for every SNP of the SNP info file
// (NoSNPFile long, each SNP at FileLine - 1).
//
// Every problem found here stops the run through Abort with the messages of
// the genotype readers.
#ifndef TOLVANE_DATA_FUNC_GENOTYPE_READ_H
#define TOLVANE_DATA_FUNC_GENOTYPE_READ_H

#include <cstdio>
#include <string>
#include <vector>

#include "control/Tolvane.h"

class CGenotype;
class CChipPlaces;
class CPed;

// Reads lines whole, whatever their length, through one reused buffer: the
// line feed is dropped, nothing else is trimmed and blank lines come back as
// they are (the pre-scan refuses them). Bytes 0 inside a line are kept.
class CGenoLineReader {
 public:
  CGenoLineReader() = default;
  CGenoLineReader(const CGenoLineReader&) = delete;
  CGenoLineReader& operator=(const CGenoLineReader&) = delete;
  ~CGenoLineReader();

  // False at end of file; a read error stops the run.
  bool Next(FILE* f);
  char* Begin() { return Buf; }
  char* End() { return Buf + Len; }

 private:
  char* Buf = nullptr;
  size_t Cap = 0;
  size_t Len = 0;
};

// Where a genotype line stands, for the messages of its errors: the file,
// the line number in it (the header counted) and, once read, the animal.
struct SGenoLinePlace {
  const char* File = "";
  int LineNo = 0;
  const char* ID = nullptr;
};

// Walks the fields of one line held in a writable buffer; each field taken
// is NUL-terminated in place (its separator is overwritten), so the line
// must not be read as a whole afterwards. Errors name the line's place.
class CGenoLineCursor {
 public:
  CGenoLineCursor(char* begin, char* end, const char* file_name, int line_no)
      : Pos(begin), End(end) {
    Place.File = file_name;
    Place.LineNo = line_no;
  }
  CGenoLineCursor(std::string& line, const char* file_name, int line_no)
      : CGenoLineCursor(line.empty() ? nullptr : &line[0],
                        line.empty() ? nullptr : &line[0] + line.size(), file_name, line_no) {}

  // True when the rest of the line holds no field.
  bool IsBlank() const;

  // Next field as a C string, or null when the line has no more fields.
  char* NextField(int& len);
  char* NextField() {
    int len = 0;
    return NextField(len);
  }

  // Identifier field, kept as the line's animal; a line without one (a blank
  // line) stops the run (missing field, saying the line is blank), as does
  // one longer than kMaxIDLen.
  char* TakeID();
  // Chip field: missing -> missing field; not an integer of 1..10 -> chip
  // message with 10; above no_chip -> chip message with no_chip.
  int TakeChip(int no_chip);
  // True when the line reads as a genotype record, faulty or not: its first
  // field is an animal of ped (none before the records are made), or its
  // second field is a chip number 1..no_chip and its third begins with a
  // digit, as a call string does. A header's words are names ("ID 1 Calls"
  // stays a header). Stops nothing and converts nothing; the first field,
  // when found, is kept as the line's animal.
  bool ReadsAsRecord(int no_chip, const CPed& ped);
  // The field that aipl lines hold before the call string.
  void SkipAiplField();
  // Call string, converted in place to genotype codes (see ConvertGenoCalls);
  // n is its length (0 when the line has no more fields).
  unsigned char* TakeCalls(bool phased, int& n);
  const SGenoLinePlace& LinePlace() const { return Place; }

 private:
  char* Pos;
  char* End;
  SGenoLinePlace Place;
};

// Reads the first line of f that holds a visible character (the header, or
// the first data line of aipl) and rewinds f. A carriage return followed by
// more text on that line stops the run naming the file: with old Mac line
// ends the whole file is one line, which would be taken as a header alone or
// as one animal. `kind` names the sort of file in the message ("genotype
// file").
void CheckLineEnds(FILE* f, const char* file_name, const char* kind);

// Converts the call characters at s up to the first separator (or end) into
// genotype codes and returns their number. Default: '0', '1', '2', '5' give
// the digit, '3' and '4' give 1 (the phase is dropped); phased: '0'..'9'
// give the digit. Any other character stops the run ("Unknown call", with
// the line's place).
int ConvertGenoCalls(unsigned char* s, const unsigned char* end, bool phased,
                     const SGenoLinePlace& place);

// Where each SNP of a chip sits in a call string: for every chip with SNPs
// in the map, the SNPs in map order with their place in a chip-length string
// and in a full-length string. Built from the map as it stands when built.
class CChipPlaces {
 public:
  void Build(const CGenotype& g);
  // The same in steps: Reset, then AddSNP for each SNP in map order with its
  // ChipOrder and FileLine arrays (chips 1..no_chip are looked at). map_name
  // is the SNP info file, named by the message of a wrong call count.
  void Reset(const std::string& map_name, int no_snp_file, const int* no_snp_chip_file);
  void AddSNP(const int* chip_order, const int* file_line, int no_chip);
  // Both place lists of the chip, in map order; chip 1..10.
  const std::vector<int>& ChipPlace(int chip) const { return Chip[chip]; }
  const std::vector<int>& FilePlace(int chip) const { return File[chip]; }
  // The list that reads a call string of n codes: the chip-place list when n
  // is the chip's length in the SNP info file, the file-place list when n is
  // the number of data lines; any other n stops the run naming the animal,
  // the line, and the SNP info file with its two counts.
  const std::vector<int>& For(int chip, int n, const SGenoLinePlace& place) const;
  // True when a call string of n codes fits chip: n is the chip's length in
  // the SNP info file or the number of its data lines.
  bool IsCallCount(int chip, int n) const { return n == NoSNPChipFile[chip] || n == NoSNPFile; }

 private:
  std::vector<int> Chip[kNoChipEntry];
  std::vector<int> File[kNoChipEntry];
  std::string MapName;
  int NoSNPChipFile[kNoChipEntry] = {};
  int NoSNPFile = 0;
  // 1 + the largest place in each list, so a list is known to fit a string.
  int ChipPlaceEnd[kNoChipEntry] = {};
  int FilePlaceEnd[kNoChipEntry] = {};
};

#endif  // TOLVANE_DATA_FUNC_GENOTYPE_READ_H
