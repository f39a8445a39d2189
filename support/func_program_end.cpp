// Wording of a program's end as system() reports it.
#include "support/func_program_end.h"

#include <sys/wait.h>

#include <cstring>

#include "support/func_utilities.h"

std::string BySignal(int sig) { return Format("by signal %d (%s)", sig, strsignal(sig)); }

std::string KilledBySignal(int sig) { return "killed " + BySignal(sig); }

// Status -1 means system() could not start the program, so WIFSIGNALED is never applied to it.
bool EndedBySignal(int status) { return status != -1 && WIFSIGNALED(status); }

// The cases are checked in order: start failure, then signal, then nonzero exit. For example, exit
// code 3 with where " on chromosome 2" gives "ended with exit status 3 on chromosome 2".
std::string ProgramEndText(int status, int start_errno, const std::string& where) {
  if (status == -1) return "could not be started" + where + "; " + strerror(start_errno);
  if (EndedBySignal(status)) return "was " + KilledBySignal(WTERMSIG(status)) + where;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return Format("ended with exit status %d", WEXITSTATUS(status)) + where;
  // An exit with status 0, and any status none of the checks above match, give empty text.
  return "";
}
