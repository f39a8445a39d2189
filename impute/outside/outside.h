// What the three exchanges with the outside imputation programs share: the
// exchange files are written with checked streams, the program runs through
// the shell in the output folder, and every result file is read back line by
// line, each line split into blank-separated tokens whose count is checked.
// Used by CImpute::RunBeagle, RunImpute2 and RunPedImpute only.
#ifndef TOLVANE_IMPUTE_OUTSIDE_OUTSIDE_H
#define TOLVANE_IMPUTE_OUTSIDE_OUTSIDE_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/func_geno_codes.h"

namespace outside {

// An exchange file opened for writing (Myfopen "w"); a failed write, and a
// Close that finds a byte did not reach the file, stop the run naming it.
class CExchangeFile {
 public:
  explicit CExchangeFile(const std::string& path);
  ~CExchangeFile();
  CExchangeFile(const CExchangeFile&) = delete;
  CExchangeFile& operator=(const CExchangeFile&) = delete;
  void Put(const std::string& text);
  void Close();

 private:
  std::string path_;
  FILE* f_ = nullptr;
};

// Runs the outside program `program` (its name in messages) of chromosome
// chr_no: commands[0] starts it, later commands only unpack its results. Each
// runs through the shell with `folder` as working directory, under a umask
// that lets no file get more than the chmod permission, and the run returns
// to the directory it was started from, whatever the commands do. A working
// directory that cannot be found, entered or re-entered stops the run with a
// message naming it. The program killed by a signal stops the run; its
// non-zero exit status is a warning, and the result files then decide.
// Returns what system() reported for each command, in order, so that the
// caller can judge the later ones.
std::vector<int> RunInFolder(const std::string& folder, const char* program, int chr_no,
                             const std::vector<std::string>& commands);
// How a program that system() reported with `status` ended: a signal stops
// the run, a non-zero exit status gives a warning, and so does no start at
// all (status -1, start_errno the reason).
void JudgeProgramEnd(const char* program, int chr_no, int status, int start_errno);

// A result file of an outside program, read line by line (blank lines are
// skipped); the current line is split into tokens. Opening requires the file
// to exist and to end with a line feed (Myfopen "r").
class CResultFile {
 public:
  explicit CResultFile(const std::string& path);
  ~CResultFile();
  CResultFile(const CResultFile&) = delete;
  CResultFile& operator=(const CResultFile&) = delete;

  // Next non-blank line into Tokens(), which point into the line and hold
  // until the next call; false at end of file.
  bool NextLine();
  const std::vector<std::string_view>& Tokens() const { return tokens_; }
  const std::string& Path() const { return path_; }
  // Aborts with "Incorrect format" unless the current line holds n tokens.
  void RequireTokens(size_t n) const;
  [[noreturn]] void FormatError() const;
  // Aborts with "Line N of result file "path" " and then `what` (a whole
  // sentence without its line end) about the current line.
  [[noreturn]] void LineError(const std::string& what) const;
  // Aborts with "Line N of "path": animal "id" " and then `what` (as above)
  // about the current line, the record of animal `id`.
  [[noreturn]] void AnimalError(const char* id, const std::string& what) const;
  // Aborts unless `got` of the `sent` items (SNP lines or animals, named by
  // `what`) came back.
  void RequireComplete(int got, int sent, const char* what) const;
  // The number of the current line in the file, blank lines counted.
  int LineNo() const { return line_no_; }
  // Removes the file (after it is read); the stream is closed first.
  void Remove();

 private:
  std::string path_;
  FILE* f_ = nullptr;
  std::string line_;
  int line_no_ = 0;
  std::vector<std::string_view> tokens_;
};

// Genotype codes as each program gets them and gives them back. Phase is
// never handed over; half-known codes (6..9, from phased input) go as
// missing; a code above 9 stops the run ("Unknown call").
constexpr int kNoCode = 10;  // genotype codes 0..9
// table[code]; a code above 9 stops the run ("Unknown call").
const char* TextOfCode(const char* const (&table)[kNoCode], unsigned char code);
const char* BeagleAlleles(unsigned char code);
// True for the alleles the exchange hands over: 1, 2 and the missing 5.
bool IsBeagleAllele(std::string_view allele);
// 1 1 -> 0, 1 2 -> 3, 2 1 -> 4, 2 2 -> 2, any other pair -> 5.
unsigned char BeagleCode(std::string_view first, std::string_view second);
const char* Impute2Triple(unsigned char code);
// The strictly most probable genotype, 5 when none is.
unsigned char Impute2Code(float p0, float p1, float p2);
// An unphased heterozygote takes the phase of haplotype alleles 0 1 (3) or
// 1 0 (4); every other code stays.
unsigned char Impute2PhaseCode(unsigned char code, int h1, int h2);
char PedImputeChar(unsigned char code);
// '0'/'7' -> 0, '1'/'8' -> 1, '2'/'9' -> 2, anything else -> 5.
unsigned char PedImputeCode(char c);
// The characters a PedImpute result may hold: those handed over (0, 1, 2 and
// the missing 5) and the filled 7, 8 and 9.
bool IsPedImputeChar(char c);

// What became of the calls (codes 0..4) handed to a program, counted over
// the cells read back: a call returned missing, or as another genotype (a
// heterozygote that only got or lost its phase is the same genotype).
struct SCallsBack {
  long long NoSent = 0;     // calls handed over and read back
  long long NoMissing = 0;  // of those, returned missing
  long long NoOther = 0;    // of those, returned as another genotype
  // One cell: `before` what was handed over, `after` what came back.
  void Count(unsigned char before, unsigned char after) {
    if (!geno::IsCall(before)) return;
    ++NoSent;
    if (!geno::IsCall(after)) {
      ++NoMissing;
    } else if (geno::DropPhase(after) != geno::DropPhase(before)) {
      ++NoOther;
    }
  }
  SCallsBack& operator+=(const SCallsBack& more);
};
// Judges what came back of the calls that `program` got for chromosome
// chr_no: a warning with the counts when any call came back missing or as
// another genotype, a stop naming the program and chromosome when more than
// half did (such a result replaces the data rather than imputing it).
void JudgeCallsBack(const char* program, int chr_no, const SCallsBack& back);

// Whole-token conversions: false unless the entire token is the number.
bool ParseInt(std::string_view token, int& value);
bool ParseFloat(std::string_view token, float& value);

}  // namespace outside

#endif  // TOLVANE_IMPUTE_OUTSIDE_OUTSIDE_H
