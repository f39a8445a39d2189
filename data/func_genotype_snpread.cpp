// Reading the SNP info file into the SNP list and the map, and renumbering the
// chromosomes that have SNPs in use to consecutive indices.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "data/func_genotype.h"
#include "support/func_utilities.h"

namespace {

constexpr int kLineBufSize = 2000;
constexpr char kBadFormat[] = "Format of SNP info file is not valid!\n";

// A decimal integer in full (an optional sign and digits, nothing else),
// saturating instead of overflowing; false for anything else ("4.28e5",
// "123.9", "1abc", "abc"), which a reader of the leading digits would take
// silently for another number.
bool ReadInteger(const char* s, long long& value) {
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  if (*s == '\0') return false;
  constexpr long long kCap = 1000000000000000000LL;
  value = 0;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    value = value >= kCap / 10 ? kCap : value * 10 + (*s - '0');
  }
  if (negative) value = -value;
  return true;
}

int ClampToInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Cleans the line in place and splits it at its blanks; the fields point into
// the line. An empty line has no fields.
std::vector<const char*> SplitFields(char* line) {
  MakeCleanString(line);
  std::vector<const char*> fields;
  if (*line == '\0') return fields;
  fields.push_back(line);
  for (char* p = line; *p != '\0'; ++p) {
    if (*p != ' ') continue;
    *p = '\0';
    fields.push_back(p + 1);
  }
  return fields;
}

// Field layout of one data line: where the position and the first chip
// column stand (0-based).
struct SSNPInfoLayout {
  int pos_field;
  int first_chip_field;
};

SSNPInfoLayout LayoutOf(EDataFormat format) {
  if (format == aipl_format) return {4, 6};
  return {2, 3};
}

// The format message with the file and the line (line_no < 1: no data line).
[[noreturn]] void AbortBadFormat(const char* path, int line_no) {
  Abort("%s%s", kBadFormat, WhereInFile(path, line_no).c_str());
}

// A first line that reads as a SNP: its chromosome, its position and each
// field from the first chip column on are numbers, where a header has names
// ("SNP Chr Pos chip_1"). Stops the run naming the file and that SNP.
void CheckHeaderIsNoSNP(std::string header, const SSNPInfoLayout& layout, const char* path) {
  const std::vector<const char*> fields = SplitFields(header.data());
  if (static_cast<int>(fields.size()) <= layout.first_chip_field) return;
  long long value = 0;
  for (size_t k = 1; k < fields.size(); ++k) {
    const bool number_field = k == 1 || static_cast<int>(k) == layout.pos_field ||
                              static_cast<int>(k) >= layout.first_chip_field;
    if (number_field && !ReadInteger(fields[k], value)) return;
  }
  AbortFirstLineNotHeader("SNP info file", path,
                          std::string("the information of SNP ") + fields[0]);
}

}  // namespace

int CGenotype::GetNoChip(FILE* f) {
  const char* path = Opt->SNPInfoFile.c_str();
  std::string header;
  int line_no = SkipFirstNonEmptyLine(f, &header);
  CheckHeaderIsNoSNP(header, LayoutOf(Opt->DataFormat), path);
  char line[kLineBufSize];
  Myfgets(line, kLineBufSize, f, &line_no);
  if (feof(f)) AbortBadFormat(path, 0);
  MakeCleanString(line);
  if (line[0] == '\0') AbortBadFormat(path, line_no);
  const int blanks = MyNoChar(line, ' ');
  const int chips = blanks + 1 - LayoutOf(Opt->DataFormat).first_chip_field;
  if (chips <= 0) AbortBadFormat(path, line_no);
  if (chips > kMaxChip)
    Abort("No. chips detected is %d. The no. chips should not exceed %d.\n", chips, kMaxChip);
  return chips;
}

namespace {

// The cleaned line again, for a message: its fields, one blank between two.
std::string JoinFields(const std::vector<const char*>& fields) {
  std::string text;
  for (const char* field : fields) {
    if (!text.empty()) text += ' ';
    text += field;
  }
  return text;
}

// One data line: its fields, its number among the data lines (1 for the
// first) and its line number in the file.
struct SSNPInfoLine {
  std::vector<const char*> Fields;
  int DataLineNo;
  int FileLineNo;
};

// A number field of the line; not an integer in full: the format message with
// the file, the line number and the line.
long long IntegerField(const SSNPInfoLine& line, size_t k, const char* path) {
  long long value = 0;
  if (!ReadInteger(line.Fields[k], value))
    Abort("%s%sLine: %s\n", kBadFormat, WhereInFile(path, line.FileLineNo).c_str(),
          JoinFields(line.Fields).c_str());
  return value;
}

// Fills one node from a data line. min_fields is the field count of the
// first data line; shorter lines are refused so that every chip column of
// chips 1..NoChip has a value.
void ParseDataLine(const SSNPInfoLine& line, size_t min_fields, const SSNPInfoLayout& layout,
                   const char* path, SSNPInfo* snp, CLLSNP& list) {
  const std::vector<const char*>& fields = line.Fields;
  if (fields.size() < min_fields) AbortBadFormat(path, line.FileLineNo);
  if (strlen(fields[0]) > static_cast<size_t>(kMaxSNPNameLen))
    Abort("SNP name %s has more than %d characters in \"%s\"\n", fields[0], kMaxSNPNameLen, path);
  strcpy(snp->Name, fields[0]);
  snp->InfoLine = line.FileLineNo;
  for (size_t k = static_cast<size_t>(layout.first_chip_field); k < fields.size(); ++k) {
    const int chip = static_cast<int>(k) - layout.first_chip_field + 1;
    if (chip > kMaxChip) AbortBadFormat(path, line.FileLineNo);
    snp->ChipOrder[chip] = ClampToInt(IntegerField(line, k, path));
    if (snp->ChipOrder[chip] > 0) {
      snp->FileLine[chip] = line.DataLineNo;
      ++list.NoSNPChipFile[chip];
    }
  }
  const long long chr = IntegerField(line, 1, path);
  if (chr < 1 || chr > kMaxChrNo)
    Abort("Chromosome number must be in range of 1 - %d\n", kMaxChrNo);
  snp->Chr = static_cast<int>(chr);
  const long long pos = IntegerField(line, static_cast<size_t>(layout.pos_field), path);
  if (pos < 0) Abort("SNP position must be in range of 0 - 5000000000.\n");
  // Positions are kept in 32 bits; anything larger is refused, never wrapped.
  if (pos > INT_MAX)
    Abort("Position of SNP %s is larger than %d in \"%s\"\n", snp->Name, INT_MAX, path);
  snp->Pos = static_cast<int>(pos);
}

}  // namespace

void CGenotype::ReadSNPInfo() {
  const char* path = Opt->SNPInfoFile.c_str();
  FILE* f = Myfopen(path, "r");
  SNPList.NoChip = GetNoChip(f);
  const SSNPInfoLayout layout = LayoutOf(Opt->DataFormat);
  const size_t min_fields = static_cast<size_t>(layout.first_chip_field + SNPList.NoChip);

  rewind(f);
  int file_line_no = SkipFirstNonEmptyLine(f);
  char line[kLineBufSize];
  for (int data_line_no = 1;; ++data_line_no) {
    Myfgets(line, kLineBufSize, f, &file_line_no);
    if (feof(f)) break;
    // Refused before the node is made, so a huge file cannot exhaust memory first.
    if (SNPList.Count >= kMaxNoSNP) Abort("Cannot read more than %d SNP!\n", kMaxNoSNP);
    SSNPInfo* snp = SNPList.AddAtEnd();
    ParseDataLine({SplitFields(line), data_line_no, file_line_no}, min_fields, layout, path, snp,
                  SNPList);
  }
  fclose(f);

  NoSNPFile = NoSNP = SNPList.Count;
  SNPMap.assign(static_cast<size_t>(NoSNPFile), nullptr);
  int k = 0;
  for (SSNPInfo* snp = SNPList.Head; snp != nullptr; snp = snp->Next) SNPMap[k++] = snp;
  SNPNameIdx.assign(static_cast<size_t>(NoSNPFile), 0);

  CheckChipPlaces();
  CheckUniqueSNPNames();
  for (int i = 0; i < kNoChrEntry; ++i) ChrNo[i] = i;
  RecodeChr();
}

// For every chip 1..NoChip the places above 0 must be exactly 1..n, each once,
// n being the chip's SNP count: the genotype readers index call strings by them.
void CGenotype::CheckChipPlaces() const {
  for (int c = 1; c <= SNPList.NoChip; ++c) {
    const int n = SNPList.NoSNPChipFile[c];
    std::vector<const SSNPInfo*> holder(static_cast<size_t>(n) + 1, nullptr);
    for (int i = 0; i < NoSNPFile; ++i) {
      const SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
      const int place = snp->ChipOrder[c];
      if (place <= 0) continue;
      if (place > n)
        Abort("Chip %d: SNP %s has place %d, but the chip has %d SNP in \"%s\"\n", c, snp->Name,
              place, n, Opt->SNPInfoFile.c_str());
      const SSNPInfo*& first = holder[static_cast<size_t>(place)];
      if (first != nullptr)
        Abort("Chip %d: SNP %s and SNP %s have the same place (%d) in \"%s\"\n", c, first->Name,
              snp->Name, place, Opt->SNPInfoFile.c_str());
      first = snp;
    }
  }
}

// Names must be unique: every lookup by name (exclusion list, haplotype
// libraries, outside programs) has to find one SNP.
void CGenotype::CheckUniqueSNPNames() {
  for (int i = 0; i < NoSNP; ++i) SNPNameIdx[static_cast<size_t>(i)] = i;
  SortSNPID_Idx(0, NoSNP - 1);
  for (int i = 1; i < NoSNP; ++i) {
    const char* name = SNPMap[static_cast<size_t>(SNPNameIdx[static_cast<size_t>(i)])]->Name;
    const char* prev = SNPMap[static_cast<size_t>(SNPNameIdx[static_cast<size_t>(i - 1)])]->Name;
    if (strcmp(name, prev) == 0)
      Abort("SNP %s appeared more than once in \"%s\"\n", name, Opt->SNPInfoFile.c_str());
  }
}

void CGenotype::RecodeChr() {
  int old_no[kNoChrEntry];
  memcpy(old_no, ChrNo, sizeof old_no);
  int new_index[kNoChrEntry] = {};  // by chromosome number: 1 when in use, then its index
  for (int i = 0; i < NoSNP; ++i) new_index[old_no[SNPMap[static_cast<size_t>(i)]->Chr]] = 1;
  NoChr = 0;
  for (int no = 1; no <= kMaxChrNo; ++no) NoChr += new_index[no];

  if (ChrX > 0) {
    const int x_no = ChrX <= kMaxChrNo ? old_no[ChrX] : ChrX;
    if (x_no > kMaxChrNo || new_index[x_no] == 0)
      Abort("Chromosome %d cannot be found in \"%s\"\n", x_no, Opt->SNPInfoFile.c_str());
  }

  ChrNo[0] = 0;
  int next = 0;
  for (int no = 1; no <= kMaxChrNo; ++no) {
    if (new_index[no] == 0) continue;
    new_index[no] = ++next;
    ChrNo[next] = no;
  }
  for (int i = 0; i < NoSNP; ++i) {
    SSNPInfo* snp = SNPMap[static_cast<size_t>(i)];
    snp->Chr = new_index[old_no[snp->Chr]];
  }
  if (ChrX > 0) ChrX = new_index[old_no[ChrX]];
}
