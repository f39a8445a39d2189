/*
 * Fills a table of numbered messages when the object is built and finds each message by code with
 * a linear scan. The codes have gaps, so a code that is not set here, such as 15 to 22, makes
 * GetErrMsg abort.
 */
#include "control/func_errmsg.h"

#include <utility>

#include "support/func_utilities.h"

CErrMsg::CErrMsg() {
  SetErrMsg(1, "Parse error");
  SetErrMsg(2, "Expecting a string");
  SetErrMsg(3, "Out of range");
  SetErrMsg(4, "The specified value is not an integer or it is out of range");
  SetErrMsg(5, "Expecting '='");
  SetErrMsg(6, "Invalid file name");
  SetErrMsg(7, "Invalid folder name");
  SetErrMsg(8, "Too many values!");
  SetErrMsg(9, "Repeated chip number!");
  SetErrMsg(10, "Repeated chromosome number!");
  SetErrMsg(11, "Invalid value");
  SetErrMsg(12, "Maximum window size cannot be <4");
  SetErrMsg(13, "Minimum window size cannot be <2");
  SetErrMsg(14, "Repeated file name");
  SetErrMsg(23, "The specified value is not numeric or it is out of range");
  SetErrMsg(24, "Statement is not valid or it is used out of proper order");
  SetErrMsg(25, "Illegal statement");
  SetErrMsg(34, "Group number is out of range");
  SetErrMsg(37, "Path is too long");
  SetErrMsg(38, "Input string is too long");
  SetErrMsg(45, "Title is too long. It cannot be longer than 1000 characters");
  SetErrMsg(46, "Trait name should not be longer than");
  SetErrMsg(47, "Maximum number of chromosomes must not be larger than 100");
}

void CErrMsg::SetErrMsg(int code, const char* text) {
  SErrMsgNode node;
  node.MsgText = text;
  node.MsgCode = code;
  Msgs.push_back(std::move(node));
}

// Scans the 23 entries from the front. The returned pointer stays valid only until the table is
// changed or freed.
const char* CErrMsg::GetErrMsg(int code) const {
  for (const SErrMsgNode& node : Msgs) {
    if (node.MsgCode == code) return node.MsgText.c_str();
  }
  Abort("Error message is not fonud!\n");
}

void CErrMsg::FreeMem() {
  Msgs.clear();
  // clear keeps the vector's capacity, so shrink_to_fit asks for that memory back.
  Msgs.shrink_to_fit();
}
