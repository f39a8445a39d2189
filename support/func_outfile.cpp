// Result files written under a temporary name and renamed when complete.
#include "support/func_outfile.h"

#include <cerrno>

#include "support/func_utilities.h"

namespace {

constexpr const char* kTmpSuffix = ".tmp";

}  // namespace

// An object that still holds a stream was never committed, so its partial temporary file is
// removed and nothing appears under the result's name.
COutFile::~COutFile() {
  if (F == nullptr) return;
  fclose(F);
  remove(TmpPath.c_str());
}

void COutFile::Open(const std::string& path, size_t buffer_size) {
  Path = path;
  TmpPath = path + kTmpSuffix;
  F = Myfopen(TmpPath.c_str(), "w");
  // setvbuf has to come before any write on the stream.
  if (buffer_size > 0) setvbuf(F, nullptr, _IOFBF, buffer_size);
}

void COutFile::Write(const void* data, size_t n) {
  if (fwrite(data, 1, n, F) != n) Fail(StreamErrno(F, errno));
}

void COutFile::Commit() {
  if (F == nullptr) return;
  int err = CloseWritten(F);
  // F is cleared before any failure, so Fail and the destructor do not close the stream a second
  // time.
  F = nullptr;
  // The rename happens only after a clean close; a failed close or rename keeps its errno for the
  // message.
  if (err == 0 && rename(TmpPath.c_str(), Path.c_str()) != 0) err = errno;
  if (err != 0) Fail(err);
}

void COutFile::Fail(int err) {
  if (F != nullptr) fclose(F);
  F = nullptr;
  remove(TmpPath.c_str());
  AbortWrite(Path.c_str(), err);
}
