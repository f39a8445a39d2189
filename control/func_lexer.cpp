#include "control/func_lexer.h"

#include "control/func_utilities.h"

void CLex::RunLex() { fclose(Myfopen(CtrFileName.c_str(), "r")); }
