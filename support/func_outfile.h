// Output files that are complete or absent. A result file is written under a
// temporary name in its own folder (its name and ".tmp") and renamed to its
// name only when every byte is written and the stream closed without error,
// so a run that is killed or meets a full disk never leaves a truncated file
// under a result file's name; what it leaves is a ".tmp" file, which the next
// run with -o removes with the rest of the folder. Every result file of a run
// (genotype and statistics files, the SNP file, org_vs_imp.txt,
// hap_library.txt, parentage_test.txt and pedigree.txt of the parentage test,
// the control-file copy) goes through
// it; the report, which grows while the run goes on, and the work and job
// files between processes do not.
//
//   COutFile out(opt.OutputFolder + "genotypes_imp.txt");  // opened, or Abort
//   fprintf(out.Stream(), "...");                          // write as usual
//   out.Write(line.data(), line.size());                   // block write, checked
//   out.Commit();                                          // complete: renamed
//
// Commit flushes and closes the stream and renames the file; a failed write,
// flush, close or rename ends the run through Abort with "Could not write
// [%s]; %s\n" (the file's name and the system's reason) after removing the
// temporary file. A file given up without Commit (the object destroyed first)
// is removed. The object does not open forked children's files: one process
// writes each output.
#ifndef TOLVANE_SUPPORT_FUNC_OUTFILE_H
#define TOLVANE_SUPPORT_FUNC_OUTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

class COutFile {
 public:
  COutFile() = default;
  // Opens the temporary file with Myfopen mode "w" (chmod permission); a
  // buffer_size above 0 gives the stream a buffer of that size.
  explicit COutFile(const std::string& path, size_t buffer_size = 0) { Open(path, buffer_size); }
  COutFile(const COutFile&) = delete;
  COutFile& operator=(const COutFile&) = delete;
  ~COutFile();

  void Open(const std::string& path, size_t buffer_size = 0);
  // The stream to write to; null when the object holds no open file.
  FILE* Stream() const { return F; }
  bool IsOpen() const { return F != nullptr; }
  // fwrite of n bytes; a short write ends the run naming the file.
  void Write(const void* data, size_t n);
  // Makes the file complete under its own name; nothing when not open.
  void Commit();

 private:
  [[noreturn]] void Fail(int err);

  std::string Path;
  std::string TmpPath;
  FILE* F = nullptr;
};

#endif  // TOLVANE_SUPPORT_FUNC_OUTFILE_H
