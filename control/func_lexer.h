// Placeholder until the control-file reader lands.
#ifndef TOLVANE_CONTROL_FUNC_LEXER_H
#define TOLVANE_CONTROL_FUNC_LEXER_H
#include <string>
struct SCom {
  char* Text = nullptr;
  int LineNo = 0;
  int ColNo = 0;
  int ActionCode = -1;
  int ErrCode = 0;
  bool StmtStart = false;
  const char* Expected = nullptr;
  SCom* Next = nullptr;
};
class CLex {
 public:
  void SetCtrFileName(const std::string& name) { CtrFileName = name; }
  void RunLex();
  void PrintError(SCom* tok, bool caret, bool stop, int code, const char* fmt, ...);
  void ReleaseCtrMem();
  std::string CtrFileName;
  SCom* TokHead = nullptr;
};
#endif
