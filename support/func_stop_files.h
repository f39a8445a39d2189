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

// Lists a file that a stop removes.
void RemoveAtStop(const std::string& path);
// Empties the list: a later stop removes none of the files listed so far.
void KeepAtStop();
// Removes the listed files and empties the list; called by StopRun. Nothing
// in a process other than the one that listed them. Allocates nothing, so the
// out-of-memory stop may call it.
void RemoveStopFiles();

#endif  // TOLVANE_SUPPORT_FUNC_STOP_FILES_H
