#ifndef TOLVANE_CONTROL_TOLVANE_MAIN_H
#define TOLVANE_CONTROL_TOLVANE_MAIN_H

// The whole run: command line, control file, output folder, report, the data
// steps and the end of the run. Returns the exit status.
int TolvaneMain(int argc, char** argv);

#endif  // TOLVANE_CONTROL_TOLVANE_MAIN_H
