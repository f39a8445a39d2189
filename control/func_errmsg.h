// The numbered error table of the control-file language. The grammar matcher
// records codes in the tokens; the listing and the statement interpreter turn
// them into text with GetErrMsg.
#ifndef TOLVANE_CONTROL_FUNC_ERRMSG_H
#define TOLVANE_CONTROL_FUNC_ERRMSG_H

#include <string>
#include <vector>

struct SErrMsgNode {
  std::string MsgText;
  int MsgCode = 0;
};

class CErrMsg {
 public:
  // Builds the whole table, in code order.
  CErrMsg();
  // Appends one entry; a later entry with a code already present is never found.
  void SetErrMsg(int code, const char* text);
  // Text of the first entry with this code; an unknown code aborts the run.
  const char* GetErrMsg(int code) const;
  // Empties the table; GetErrMsg aborts afterwards.
  void FreeMem();

 private:
  std::vector<SErrMsgNode> Msgs;
};

#endif  // TOLVANE_CONTROL_FUNC_ERRMSG_H
