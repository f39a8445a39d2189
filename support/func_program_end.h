// How a program run through system() ended, in the words of the run's
// messages: the outside imputation programs and the system command say it
// alike.
#ifndef TOLVANE_SUPPORT_FUNC_PROGRAM_END_H
#define TOLVANE_SUPPORT_FUNC_PROGRAM_END_H

#include <string>

// The end of a program that system() reported with `status`, followed by
// `where` (" on chromosome 2", or empty): "could not be started<where>;
// <reason>" for status -1 (start_errno the reason), "was killed by signal 9
// (Killed)<where>", or "ended with exit status 3<where>". Empty when the
// program exited with status 0.
std::string ProgramEndText(int status, int start_errno, const std::string& where);

// A signal as messages name it: "by signal %d (%s)" with its number and the
// system's description of it.
std::string BySignal(int sig);
// How a process ended by signal `sig` is named in messages: "killed " and
// BySignal(sig).
std::string KilledBySignal(int sig);

// True when system() reported `status` for a program killed by a signal.
bool EndedBySignal(int status);

#endif  // TOLVANE_SUPPORT_FUNC_PROGRAM_END_H
