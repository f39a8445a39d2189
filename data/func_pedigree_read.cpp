// Reading the pedigree files into the entry list: layouts, line checks and
// repeats of an identifier, then the run of the recoding steps.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "data/func_pedigree.h"
#include "support/func_utilities.h"

namespace {

constexpr int kPedFields = 4;

// Field separators: every character from code 1 to 32.
bool IsSeparator(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

// The first kPedFields fields of line (views into it); returns how many were
// found. Fields after the fourth are ignored.
int SplitPedLine(const char* line, std::string_view* fields) {
  int found = 0;
  const char* p = line;
  while (found < kPedFields) {
    while (IsSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    fields[found++] = std::string_view(start, static_cast<size_t>(p - start));
  }
  return found;
}

// Copies one identifier field; longer than kMaxIDLen stops the run, naming
// the file and line.
void CopyIDField(std::string_view field, char* out, const char* name, int line_no) {
  if (field.size() > static_cast<size_t>(kMaxIDLen))
    AbortLongID(std::string(field).c_str(), WhereInFile(name, line_no));
  memcpy(out, field.data(), field.size());
  out[field.size()] = '\0';
}

// 'm' or 'f' from the first letter of the sex field in either case; 0 for
// anything else.
char SexLetter(std::string_view field) {
  const char c = static_cast<char>(tolower(static_cast<unsigned char>(field[0])));
  return c == 'm' || c == 'f' ? c : '\0';
}

bool IsUnknownParent(std::string_view field) { return field == "0"; }

// True when field is the entry's animal or one of its known parents.
bool NamesAnimal(const SPSDNode& entry, std::string_view field) {
  return field == entry.ID ||
         (!IsUnknownParent(field) && (field == entry.Sire || field == entry.Dam));
}

std::string FirstWord(const std::string& line) {
  std::string_view fields[kPedFields];
  return SplitPedLine(line.c_str(), fields) > 0 ? std::string(fields[0]) : std::string();
}

[[noreturn]] void AbortHeaderIsRecord(const std::string& file_name, const std::string& id) {
  AbortFirstLineNotHeader("pedigree file", file_name.c_str(), "the pedigree of individual " + id);
}

}  // namespace

void CPed::ReadPedigreeAndRecode(int no_ped_file, const std::vector<std::string>& ped_files,
                                 EDataFormat data_format) {
  if (no_ped_file < 1) return;
  Timer.Start();
  FreePed();
  PSD.FreeLS();
  ReadIDs.clear();
  NoAnim = 0;
  NoFounder = 0;
  Headers.clear();
  for (int i = 0; i < no_ped_file && i < static_cast<int>(ped_files.size()); ++i)
    ReadPedFile(ped_files[static_cast<size_t>(i)], data_format);
  ReadIDs.clear();
  StopOnHeaderReadAsRecord();
  NoAnim = PSD.Count;
  RebuildPSDIdx();

  FindFounders();
  MakeRecords();
  CodeByGeneration();
  StopOnPedigreeLoop();
  QSortCode(Rec, 1, NoAnim);
  LinkParents();
  FreeWork();
  CheckParentSex();
  MakeIDOrder();
  for (int k = 1; k <= NoAnim; ++k) {
    Rec[k].PseudoSire = Rec[k].Sire;
    Rec[k].PseudoDam = Rec[k].Dam;
  }
  Timer.End();
  PrintPedStat();
}

void CPed::ReadSexes(const std::vector<std::string>& ped_files, EDataFormat data_format) {
  if (ped_files.empty()) return;
  PSD.FreeLS();
  ReadIDs.clear();
  Headers.clear();
  for (const std::string& name : ped_files) ReadPedFile(name, data_format);
  ReadIDs.clear();
  StopOnHeaderReadAsRecord();
  StopOnHeaderNamingARecord();
  for (int k = 1; k <= NoAnim; ++k) Rec[k].Sex = 'u';
  for (const SPSDNode* entry = PSD.Head; entry != nullptr; entry = entry->Next) {
    const int code = BinarySearchID(entry->ID);
    if (code > 0) Rec[code].Sex = entry->Sex;
  }
  PSD.FreeLS();
  int no_unknown = 0;
  for (int k = 1; k <= NoAnim; ++k) no_unknown += Rec[k].Sex == 'u';
  if (no_unknown > 0)
    Warn(
        "Warning: %d genotyped individuals are not in the pedigree file(s); their sex is "
        "unknown and their sex-chromosome calls are kept as read.\n",
        no_unknown);
}

// Every data line of the file becomes an entry unless it repeats one read
// before; a file without data lines stops the run.
void CPed::ReadPedFile(const std::string& name, EDataFormat data_format) {
  FILE* f = Myfopen(name.c_str(), "r");
  int line_no = 0;
  if (data_format != aipl_format) {
    std::string header;
    line_no = SkipFirstNonEmptyLine(f, &header);
    Headers.push_back({name, header});
  }
  int no_line = 0;
  for (;;) {
    Myfgets(Line, static_cast<int>(sizeof Line), f, &line_no);
    if (feof(f)) break;
    AddPedLine(name.c_str(), line_no, Line, data_format);
    ++no_line;
  }
  fclose(f);
  if (no_line == 0) Abort("No data in pedigree file! (\"%s\")\n", name.c_str());
}

// One trimmed, non-blank data line (line line_no) of file name. A repeat of
// an identifier read before (in this file or an earlier one) must agree with
// it and is dropped.
void CPed::AddPedLine(const char* name, int line_no, char* line, EDataFormat data_format) {
  std::string_view fields[kPedFields];
  if (SplitPedLine(line, fields) < kPedFields)
    Abort("Missing field in pedigree file (\"%s\"): %s\n%s", name, line,
          WhereInFile(name, line_no).c_str());
  const bool sex_first = data_format == aipl_format;
  const std::string_view sex_field = fields[sex_first ? 0 : 3];
  char id[kIDField];
  char sire[kIDField];
  char dam[kIDField];
  CopyIDField(fields[sex_first ? 1 : 0], id, name, line_no);
  CopyIDField(fields[sex_first ? 2 : 1], sire, name, line_no);
  CopyIDField(fields[sex_first ? 3 : 2], dam, name, line_no);
  const char sex = SexLetter(sex_field);
  if (sex == '\0')
    Abort("Pedigree file: Only M or F is expected in sex column.\n%s",
          WhereInFile(name, line_no, id).c_str());
  if (strcmp(id, "0") == 0) Abort("Error in pedigree file (%s)\n", name);

  const auto seen = ReadIDs.find(std::string_view(id));
  if (seen == ReadIDs.end()) {
    const SPSDNode* node = PSD.AddAtEnd(id, sire, dam, sex);
    ReadIDs.emplace(std::string_view(node->ID), PSD.Tail);
    return;
  }
  const SPSDNode* before = seen->second;
  if (strcmp(before->Sire, sire) != 0 || strcmp(before->Dam, dam) != 0)
    Abort("%s appeared in at least two pedigree with different pedigree information.\n", id);
  if (before->Sex != sex) Abort("%s appeared in at least two pedigree with defferent sex.\n", id);
}

// A header line that reads as a record: its first word is named as a parent
// by an entry, or both its parent fields are "0" or an animal of the entries
// (with a line of its own or named as a parent). A header's words are names
// ("ID Sire Dam Sex") that no entry uses.
bool CPed::HeaderReadsAsRecord(const std::string& header) const {
  std::string_view fields[kPedFields];
  const int found = SplitPedLine(header.c_str(), fields);
  if (found == 0) return false;
  const std::string_view id = fields[0];
  const bool has_parents = found >= 3;
  bool sire_known = has_parents && IsUnknownParent(fields[1]);
  bool dam_known = has_parents && IsUnknownParent(fields[2]);
  for (const SPSDNode* entry = PSD.Head; entry != nullptr; entry = entry->Next) {
    if (!IsUnknownParent(id) && (id == entry->Sire || id == entry->Dam)) return true;
    if (!has_parents) continue;
    sire_known = sire_known || NamesAnimal(*entry, fields[1]);
    dam_known = dam_known || NamesAnimal(*entry, fields[2]);
  }
  return sire_known && dam_known;
}

// After the files are read into the entries.
void CPed::StopOnHeaderReadAsRecord() const {
  for (const SPedHeader& header : Headers)
    if (HeaderReadsAsRecord(header.Line)) AbortHeaderIsRecord(header.File, FirstWord(header.Line));
}

// When the records are the genotyped animals (sexes read alone), a header
// naming one of them first is a record too.
void CPed::StopOnHeaderNamingARecord() const {
  for (const SPedHeader& header : Headers) {
    const std::string id = FirstWord(header.Line);
    if (BinarySearchID(id.c_str()) > 0) AbortHeaderIsRecord(header.File, id);
  }
}

void CPed::StopOnHeaderAnimal(const char* id) const {
  for (const SPedHeader& header : Headers)
    if (FirstWord(header.Line) == id) AbortHeaderIsRecord(header.File, id);
}
