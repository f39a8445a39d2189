// What the exchanges with the outside imputation programs share: checked
// exchange files, the shell commands run in the output folder, the result
// files read line by line with checked token counts, the study animals and
// the SNP lookup of result lines.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/outside/outside.h"
#include "support/func_folder.h"
#include "support/func_geno_codes.h"
#include "support/func_program_end.h"
#include "support/func_stop_signal.h"
#include "support/func_utilities.h"

namespace outside {

CExchangeFile::CExchangeFile(const std::string& path)
    : path_(path), f_(Myfopen(path.c_str(), "w")) {}

CExchangeFile::~CExchangeFile() {
  if (f_ != nullptr) fclose(f_);
}

void CExchangeFile::Put(const std::string& text) {
  Myfwrite(text.data(), 1, text.size(), f_, path_.c_str());
}

void CExchangeFile::Close() {
  FILE* f = f_;
  f_ = nullptr;
  MyfcloseWritten(f, path_.c_str());
}

namespace {

// The current working directory, or a stop naming the reason.
std::string WorkingDirectory() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE) Abort("Could not get the working directory; %s\n", strerror(errno));
    buf.resize(buf.size() * 2);
  }
}

void ChangeDirectory(const std::string& dir) {
  if (chdir(dir.c_str()) != 0)
    Abort("Could not change the working directory to [%s]; %s\n", dir.c_str(), strerror(errno));
}

}  // namespace

void JudgeProgramEnd(const char* program, int chr_no, int status, int start_errno) {
  const std::string end = ProgramEndText(status, start_errno, Format(" on chromosome %d", chr_no));
  if (end.empty()) return;
  if (EndedBySignal(status)) Abort("%s %s.\n", program, end.c_str());
  Warn("Warning: %s %s.\n", program, end.c_str());
}

std::vector<int> RunInFolder(const std::string& folder, const char* program, int chr_no,
                             const std::vector<std::string>& commands) {
  std::vector<int> statuses;
  int program_errno = 0;
  {
    // In the main process a stop signal ends the run once the commands have
    // ended and the working directory is back (a job's programs end with
    // the job's process group).
    const CStopSignalWatch watch;
    const std::string start = WorkingDirectory();
    ChangeDirectory(folder);
    // The commands share the inherited screen streams: nothing buffered may
    // be written twice or out of order.
    MyFlush();
    fflush(stderr);
    // Whatever the programs create in the folder is as private as the run's
    // own files; folders they make keep the execute bits they need.
    const mode_t user_mask = umask(static_cast<mode_t>(0777 & ~FolderPermission(OutputPermission)));
    for (size_t i = 0; i < commands.size(); ++i) {
      // exec: the shell becomes the program, so that its own end (a signal
      // above all) is what system() reports, not the shell's.
      const std::string command = i == 0 ? "exec " + commands[i] : commands[i];
      const int status = system(command.c_str());
      // The reason of a failed start, before any other call can change errno.
      if (i == 0) program_errno = errno;
      statuses.push_back(status);
    }
    umask(user_mask);
    ChangeDirectory(start);
  }
  if (!commands.empty()) JudgeProgramEnd(program, chr_no, statuses[0], program_errno);
  return statuses;
}

CResultFile::CResultFile(const std::string& path) : path_(path), f_(Myfopen(path.c_str(), "r")) {}

CResultFile::~CResultFile() {
  if (f_ != nullptr) fclose(f_);
}

bool CResultFile::NextLine() {
  tokens_.clear();
  if (!Myfgets(line_, f_, &line_no_)) return false;
  size_t at = 0;
  const size_t n = line_.size();
  while (at < n) {
    while (at < n && (line_[at] == ' ' || line_[at] == '\t' || line_[at] == '\r')) ++at;
    const size_t begin = at;
    while (at < n && line_[at] != ' ' && line_[at] != '\t' && line_[at] != '\r') ++at;
    if (at > begin) tokens_.emplace_back(line_.data() + begin, at - begin);
  }
  return true;
}

void CResultFile::RequireTokens(size_t n) const {
  if (tokens_.size() != n) FormatError();
}

void CResultFile::FormatError() const { Abort("Incorrect format: \"%s\"\n", path_.c_str()); }

void CResultFile::LineError(const std::string& what) const {
  Abort("Line %d of result file \"%s\" %s\n", line_no_, path_.c_str(), what.c_str());
}

void CResultFile::AnimalError(const char* id, const std::string& what) const {
  Abort("Line %d of \"%s\": animal \"%s\" %s\n", line_no_, path_.c_str(), id, what.c_str());
}

void CResultFile::RequireComplete(int got, int sent, const char* what) const {
  if (got < sent)
    Abort("Incomplete result: \"%s\" holds %d of the %d %s sent.\n", path_.c_str(), got, sent,
          what);
}

void CResultFile::Remove() {
  fclose(f_);
  f_ = nullptr;
  remove(path_.c_str());
}

SCallsBack& SCallsBack::operator+=(const SCallsBack& more) {
  NoSent += more.NoSent;
  NoMissing += more.NoMissing;
  NoOther += more.NoOther;
  return *this;
}

void JudgeCallsBack(const char* program, int chr_no, const SCallsBack& back) {
  const long long lost = back.NoMissing + back.NoOther;
  if (lost == 0) return;
  const std::string counts = Format(
      "%lld of the %lld calls sent to %s on chromosome %d came back missing (%lld) or as "
      "another genotype (%lld)",
      lost, back.NoSent, program, chr_no, back.NoMissing, back.NoOther);
  if (2 * lost > back.NoSent) Abort("%s: more than half; the result is refused.\n", counts.c_str());
  Warn("Warning: %s.\n", counts.c_str());
}

const char* TextOfCode(const char* const (&table)[kNoCode], unsigned char code) {
  if (code >= kNoCode) Abort("Unknown call %d\n", code);
  return table[code];
}

bool ParseInt(std::string_view token, int& value) {
  const char* end = token.data() + token.size();
  const auto got = std::from_chars(token.data(), end, value);
  return !token.empty() && got.ec == std::errc() && got.ptr == end;
}

bool ParseFloat(std::string_view token, float& value) {
  const char* end = token.data() + token.size();
  float v = 0.0f;
  const auto got = std::from_chars(token.data(), end, v);
  if (token.empty() || got.ec != std::errc() || got.ptr != end || std::isnan(v)) return false;
  value = v;
  return true;
}

}  // namespace outside

std::vector<int> CImpute::OutsideStudyAnimals() const {
  std::vector<int> study;
  for (int a = 1; a <= NoLGI; ++a)
    if (LGI[a].Rec->Chip != HDChip && (LGI[a].PopRole == 2 || LGI[a].PopRole == 3))
      study.push_back(a);
  return study;
}

std::vector<int> CImpute::OutsideReferenceAnimals() const {
  const size_t n = std::min(RefList.size(), static_cast<size_t>(std::max(NoRef, 0)));
  return std::vector<int>(RefList.begin(), RefList.begin() + static_cast<std::ptrdiff_t>(n));
}

bool CImpute::OutsideHasStudy(const std::vector<int>& study, const char* program) const {
  if (!study.empty()) return true;
  Info("Chromosome %2d: no study individuals; %s is not run.\n", Opt->Genotype->ChrNo[CurChr],
       program);
  return false;
}

std::string CImpute::OutsidePath(const char* name_fmt) const {
  return Opt->OutputFolder + Format(name_fmt, Opt->Genotype->ChrNo[CurChr]);
}

bool CImpute::OutsideAnyCalled(const std::vector<int>& rows, int k) const {
  for (int a : rows)
    if (geno::IsCall(Gtyp[a][k])) return true;
  return false;
}

int CImpute::OutsideSNPColumn(std::string_view name_token) const {
  const std::string name(name_token);
  const SChrInfo& chr = Chr[CurChr];
  const int snp_idx = Opt->Genotype->BinarySearchSNPID_Idx(name.c_str());
  // A SNP of another chromosome has no column in these rows.
  if (snp_idx < chr.FirstSNP || snp_idx > chr.LastSNP)
    Abort("SNP \"%s\" not found!\n", name.c_str());
  return snp_idx - chr.FirstSNP;
}
