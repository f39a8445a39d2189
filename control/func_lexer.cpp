/*
 * RunLex here only checks that the control file opens, and PrintError reports the line and code,
 * then exits with status 1.
 */
#include "control/func_lexer.h"

#include <cstdlib>

#include "control/func_utilities.h"

void CLex::RunLex() { fclose(Myfopen(CtrFileName.c_str(), "r")); }
void CLex::PrintError(SCom* tok, bool, bool, int code, const char*, ...) {
  Warn("Line %d : error %d\n", tok->LineNo, code);
  exit(1);
}
void CLex::ReleaseCtrMem() {}
