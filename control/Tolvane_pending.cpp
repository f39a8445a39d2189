// Steps of the run whose readers and checks are still to come; each does
// nothing yet so that the run sequence stays complete and visible.
#include <sys/stat.h>

#include "control/Tolvane.h"
#include "control/func_folder.h"
#include "control/func_lexer.h"

void CMO::ReadCtrFile(CLex* lex) { (void)lex; }
void CMO::CheckParam1() {}
void CMO::CheckParam2() {}
void CMO::CheckParam3() {}
void CMO::CheckParam4() {}

void GetOutPutFolderName(const char* ctr_file_name, std::string& folder) {
  folder = std::string("r_") + ctr_file_name + "/";
}

bool MyMkTree(const std::string& folder, int mode) {
  (void)mode;
  mkdir(folder.c_str(), 0700);
  return true;
}
