// Format error numbers of the program's own binary and job files: the number
// in "Format of \"...\" is invalid. (N)" tells which reader found the damage
// and where. All in one table, so no two places pick a number apart.
#ifndef TOLVANE_SUPPORT_FUNC_FORMAT_ERRORS_H
#define TOLVANE_SUPPORT_FUNC_FORMAT_ERRORS_H

#include "support/func_utilities.h"

enum EFormatError : int {
  // The parentage test's job files (the merge of the jobs).
  kFmtJobNoIdentical = 100,
  kFmtJobNoSex = 101,
  kFmtJobNoSexEnd = 102,
  kFmtJobNoSurrogate = 103,
  // The parentage test's read of the chromosome work files.
  kFmtPTWorkHeader = 104,
  kFmtPTWorkRow = 105,
  kFmtJobBadLine = 106,  // a cut or malformed line, or a section without "FINISHED"
  // The chromosome step's read of its work file.
  kFmtLibTrailer = 106,  // the haplotype-library section's trailer
  kFmtLibSection = 107,  // the haplotype-library section's blocks
  kFmtChrWorkHeader = 109,
  kFmtChrWorkRowLength = 110,
  kFmtChrWorkRow = 111,
  kFmtChrWorkAnimCode = 126,
  kFmtChrWorkAnimOrder = 127,
  // The comparison with the calls as read (imp_vs_org).
  kFmtCheckWorkHeader = 112,
  kFmtCheckWorkRowLength = 113,
  kFmtCheckWorkRow = 114,
  kFmtCheckWorkAnimCode = 126,
  // The merge of the result files, by the pass that reads the block.
  kFmtAnimStatAsRead = 115,
  kFmtSNPStatAsRead = 116,
  kFmtSNPErrBefore = 117,
  kFmtSNPErrAfter = 118,
  kFmtEHIStat = 119,
  kFmtAnimStatImp = 120,
  kFmtSNPStatImp = 121,
  kFmtGAStat = 122,
  // The output's read of the result files.
  kFmtResultMagic = 123,
  kFmtResultAnimCode = 124,
  kFmtResultRow = 125,
};

// Stops the run: "Format of \"path\" is invalid. (number)".
[[noreturn]] inline void AbortBadFormat(const char* path, EFormatError number) {
  Abort("Format of \"%s\" is invalid. (%d)\n", path, static_cast<int>(number));
}

#endif  // TOLVANE_SUPPORT_FUNC_FORMAT_ERRORS_H
