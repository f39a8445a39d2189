// The output folder of the run: derived from the control-file name when the
// control file names none, made level by level, emptied or refused.
#ifndef TOLVANE_CONTROL_FUNC_FOLDER_H
#define TOLVANE_CONTROL_FUNC_FOLDER_H

#include <string>

// Mode of MyMkTree for an existing folder that is not empty.
enum EFolderMode {
  kFolderEmptyWithoutAsking = 0,
  kFolderAskBeforeEmptying = 1,
  kFolderStopWhenNotEmpty = 2,
};

// "r_<base name of the control file>/" beside the working directory.
void GetOutPutFolderName(const char* ctr_file_name, std::string& folder);
// Makes (or empties) the folder; false after its messages went through Warn.
bool MyMkTree(const std::string& folder, int mode);

#endif  // TOLVANE_CONTROL_FUNC_FOLDER_H
