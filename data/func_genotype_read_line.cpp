// Taking genotype lines apart: the line reader, the field cursor, the call
// conversion and the place lists of the chips.
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "data/func_genotype_read.h"
#include "data/func_pedigree.h"
#include "support/func_utilities.h"

namespace {

// The last %s of these is the line saying where (WhereInFile).
constexpr const char* kMissingFieldMsg = "Missing field in genotype file (\"%s\").\n%s";
constexpr const char* kChipRangeMsg =
    "Chip number must be between 1 and %d in order they appear in SNP info file.\n"
    "Check the genotype file.\n%s";
constexpr const char* kUnknownCallMsg = "Unknown call (%c) in genotype file!!!\n%s";
constexpr const char* kCallCountMsg =
    "For individual %s, %d or %d SNP expected but %d SNP observed.\n%s"
    "SNP info file (\"%s\") has %d SNP on chip %d and %d SNP in all.\n";

inline bool IsSeparator(unsigned char c) { return c <= ' '; }

// A chip number field: an integer of 1..10 in full.
bool ReadChipNumber(const char* field, int len, int& chip) {
  const auto [end, ec] = std::from_chars(field, field + len, chip);
  return ec == std::errc() && end == field + len && chip >= 1 && chip <= kMaxChip;
}

// The where-line of a message about a genotype line.
std::string WhereOf(const SGenoLinePlace& place) {
  return WhereInFile(place.File, place.LineNo, place.ID);
}

// Call character -> code; kSeparator ends the string, kRefused stops the run.
constexpr unsigned char kRefused = 0xFF;
constexpr unsigned char kSeparator = 0xFE;

using CallTable = std::array<unsigned char, 256>;

constexpr CallTable MakeCallTable(bool phased) {
  CallTable t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = c <= ' ' ? kSeparator : kRefused;
  for (char c : {'0', '1', '2', '5'})
    t[static_cast<unsigned char>(c)] = static_cast<unsigned char>(c - '0');
  if (phased) {
    for (char c = '0'; c <= '9'; ++c)
      t[static_cast<unsigned char>(c)] = static_cast<unsigned char>(c - '0');
  } else {
    t['3'] = 1;
    t['4'] = 1;
  }
  return t;
}

constexpr CallTable kUnphasedCalls = MakeCallTable(false);
constexpr CallTable kPhasedCalls = MakeCallTable(true);

}  // namespace

// ---------------------------------------------------------------- reader

CGenoLineReader::~CGenoLineReader() { free(Buf); }

bool CGenoLineReader::Next(FILE* f) {
  errno = 0;
  const ssize_t got = getline(&Buf, &Cap, f);
  if (got < 0) {
    if (ferror(f)) Abort("fread: Error reading from file.\n");
    if (errno == ENOMEM) MemoryAllocationFailed();
    Len = 0;
    return false;
  }
  Len = static_cast<size_t>(got);
  if (Len > 0 && Buf[Len - 1] == '\n') --Len;
  return true;
}

void CheckLineEnds(FILE* f, const char* file_name, const char* kind) {
  bool visible = false;  // the line holds a visible character
  bool cr = false;       // a carriage return came on this line
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
    if (c == '\n') {
      if (visible) break;
      cr = false;
    } else if (c == '\r') {
      cr = true;
    } else if (static_cast<signed char>(c) > ' ') {
      if (cr)
        Abort("Carriage return inside a line of %s (\"%s\"); lines must end with a line feed.\n",
              kind, file_name);
      visible = true;
    }
  }
  rewind(f);
}

// ---------------------------------------------------------------- cursor

bool CGenoLineCursor::IsBlank() const {
  for (const char* p = Pos; p < End; ++p)
    if (!IsSeparator(static_cast<unsigned char>(*p))) return false;
  return true;
}

char* CGenoLineCursor::NextField(int& len) {
  len = 0;
  while (Pos < End && IsSeparator(static_cast<unsigned char>(*Pos))) ++Pos;
  if (Pos >= End) return nullptr;
  char* field = Pos;
  while (Pos < End && !IsSeparator(static_cast<unsigned char>(*Pos))) ++Pos;
  len = static_cast<int>(Pos - field);
  // Every line buffer has room for one byte past its end (the dropped line
  // feed, or the string's own terminator).
  *Pos = '\0';
  if (Pos < End) ++Pos;
  return field;
}

char* CGenoLineCursor::TakeID() {
  char* id = NextField();
  // A line without its first field holds nothing: say which one it is.
  if (id == nullptr)
    Abort(kMissingFieldMsg, Place.File, Format("Line %d is blank.\n", Place.LineNo).c_str());
  if (strlen(id) > static_cast<size_t>(kMaxIDLen))
    AbortLongID(id, WhereInFile(Place.File, Place.LineNo));
  Place.ID = id;
  return id;
}

int CGenoLineCursor::TakeChip(int no_chip) {
  int len = 0;
  const char* field = NextField(len);
  if (field == nullptr) Abort(kMissingFieldMsg, Place.File, WhereOf(Place).c_str());
  int chip = 0;
  const bool in_range = ReadChipNumber(field, len, chip);
  // A chip the SNP info file has no column for has no SNPs to read.
  if (!in_range || chip > no_chip)
    Abort(kChipRangeMsg, in_range ? no_chip : kMaxChip, WhereOf(Place).c_str());
  return chip;
}

bool CGenoLineCursor::ReadsAsRecord(int no_chip, const CPed& ped) {
  int len = 0;
  char* id = NextField(len);
  if (id == nullptr) return false;
  Place.ID = id;
  if (ped.BinarySearchID(id) > 0) return true;
  const char* chip_field = NextField(len);
  int chip = 0;
  if (chip_field == nullptr || !ReadChipNumber(chip_field, len, chip) || chip > no_chip)
    return false;
  const char* calls = NextField(len);
  return calls != nullptr && isdigit(static_cast<unsigned char>(calls[0])) != 0;
}

void CGenoLineCursor::SkipAiplField() {
  if (NextField() == nullptr) Abort(kMissingFieldMsg, Place.File, WhereOf(Place).c_str());
}

unsigned char* CGenoLineCursor::TakeCalls(bool phased, int& n) {
  while (Pos < End && IsSeparator(static_cast<unsigned char>(*Pos))) ++Pos;
  unsigned char* calls = reinterpret_cast<unsigned char*>(Pos);
  n = Pos < End ? ConvertGenoCalls(calls, reinterpret_cast<unsigned char*>(End), phased, Place) : 0;
  Pos += n;
  return calls;
}

int ConvertGenoCalls(unsigned char* s, const unsigned char* end, bool phased,
                     const SGenoLinePlace& place) {
  const CallTable& table = phased ? kPhasedCalls : kUnphasedCalls;
  unsigned char* p = s;
  for (; p < end; ++p) {
    const unsigned char code = table[*p];
    if (code < 10) {
      *p = code;
      continue;
    }
    if (code == kSeparator) break;
    Abort(kUnknownCallMsg, static_cast<char>(*p), WhereOf(place).c_str());
  }
  return static_cast<int>(p - s);
}

// ---------------------------------------------------------------- places

void CChipPlaces::Reset(const std::string& map_name, int no_snp_file, const int* no_snp_chip_file) {
  MapName = map_name;
  NoSNPFile = no_snp_file;
  for (int c = 0; c < kNoChipEntry; ++c) {
    Chip[c].clear();
    File[c].clear();
    NoSNPChipFile[c] = no_snp_chip_file[c];
    ChipPlaceEnd[c] = 0;
    FilePlaceEnd[c] = 0;
  }
}

void CChipPlaces::AddSNP(const int* chip_order, const int* file_line, int no_chip) {
  for (int c = 1; c <= no_chip; ++c) {
    if (chip_order[c] <= 0) continue;
    const int chip_place = chip_order[c] - 1;
    const int file_place = file_line[c] - 1;
    Chip[c].push_back(chip_place);
    File[c].push_back(file_place);
    ChipPlaceEnd[c] = MyMax(ChipPlaceEnd[c], chip_place + 1);
    FilePlaceEnd[c] = MyMax(FilePlaceEnd[c], file_place + 1);
  }
}

const std::vector<int>& CChipPlaces::For(int chip, int n, const SGenoLinePlace& place) const {
  const char* id = place.ID;
  const bool chip_length = n == NoSNPChipFile[chip];
  // The message names the animal already; the place adds the file and line,
  // and the last line where the two expected counts come from, as the map
  // may be the file at fault.
  if (!IsCallCount(chip, n))
    Abort(kCallCountMsg, id, NoSNPChipFile[chip], NoSNPFile, n,
          WhereInFile(place.File, place.LineNo).c_str(), MapName.c_str(), NoSNPChipFile[chip], chip,
          NoSNPFile);
  const int place_end = chip_length ? ChipPlaceEnd[chip] : FilePlaceEnd[chip];
  // The SNP info file's chip columns are meant to be the places 1..n of the
  // chip's n SNPs; a larger one would point past the string.
  if (place_end > n)
    Abort("SNP info file places a SNP of chip %d at %d, beyond the %d calls of individual %s.\n",
          chip, place_end, n, id);
  return chip_length ? Chip[chip] : File[chip];
}
