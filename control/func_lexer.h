// Placeholder until the control-file reader lands.
#ifndef TOLVANE_CONTROL_FUNC_LEXER_H
#define TOLVANE_CONTROL_FUNC_LEXER_H
#include <string>
class CLex {
 public:
  void SetCtrFileName(const std::string& name) { CtrFileName = name; }
  void RunLex();
  std::string CtrFileName;
};
#endif
