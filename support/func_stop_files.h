// Files that a step of the run makes and hands on only when it ends (the
// chromosome work files of the genotype reading): a fatal stop before that
// removes them, so that a run that stops leaves none of them behind. Only
// files the run has just created are listed, never an input, and only the
// process that listed them removes them (a forked job never does).
//
//   RemoveAtStop(path);  // right after the file was created
//   ...                  // an Abort here removes it
//   KeepAtStop();        // the step is done: the files are handed on
#ifndef TOLVANE_SUPPORT_FUNC_STOP_FILES_H
#define TOLVANE_SUPPORT_FUNC_STOP_FILES_H

#include <string>
#include <vector>

// Lists a file that a stop removes.
void RemoveAtStop(const std::string& path);
// Empties the list: a later stop removes none of the files listed so far.
void KeepAtStop();
// Removes the listed files and empties the list; called by StopRun. Nothing
// in a process other than the one that listed them. Allocates nothing, so the
// out-of-memory stop may call it.
void RemoveStopFiles();

// A second list, for a stop by a signal to the main process
// (func_stop_signal.h): the files of the run's work that such a stop removes
// whenever it comes (the chromosome work and result files, the parentage
// job files), named before they exist. A path that is not whole is taken
// from the working directory at the call, since the run may be in another
// one when it stops.
void RemoveAtSignalStop(const std::vector<std::string>& paths);
// Removes the files of that list that exist. Only unlink, on paths stored
// before: safe in a signal handler.
void RemoveSignalStopFiles();

#endif  // TOLVANE_SUPPORT_FUNC_STOP_FILES_H
