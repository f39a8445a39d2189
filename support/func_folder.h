// The output folder of the run: derived from the control-file name when the
// control file names none, made level by level, emptied or refused. Called by
// main before the report is opened, so every message reaches the screen only.
#ifndef TOLVANE_SUPPORT_FUNC_FOLDER_H
#define TOLVANE_SUPPORT_FUNC_FOLDER_H

#include <string>
#include <vector>

// Mode of MyMkTree for an existing folder that is not empty.
enum EFolderMode {
  kFolderEmptyWithoutAsking = 0,
  kFolderAskBeforeEmptying = 1,
  kFolderStopWhenNotEmpty = 2,
};

// "r_<base name of the control file without its last extension>"; MyMkTree
// appends the final '/'.
void GetOutPutFolderName(const char* ctr_file_name, std::string& folder);

// Trimmed, one final '/', no run of '/'; in place.
void NormaliseFolderName(std::string& path);

// Normalises `folder` in place (trimmed, one final '/', no "//"), creates its
// missing levels with the folder permission, locks it for the rest of the
// process (one run per folder), and treats a non-empty folder as `mode` says.
// A folder is never emptied when it is the working directory or one of its
// ancestors, or when it holds one of `keep_files` (the control file and the
// input files), and not before every one of `input_files` (the files the run
// will read) opens as a regular file. Returns true when the folder is ready;
// false after its messages went to standard error, or when the user declined.
bool MyMkTree(std::string& folder, int mode, const std::vector<std::string>& keep_files,
              const std::vector<std::string>& input_files);

// The permission of the folders the run makes: OutputPermission plus the
// execute bit of every class that may read or write.
int FolderPermission(int file_permission);

// True when the folder (with or without its final '/') holds nothing but
// subfolders; aborts when it cannot be read.
bool IsFolderEmpty(const std::string& folder);

// Removes every entry of the folder that is not a directory, listing each.
void RemoveAllFilesInDir(const std::string& folder);

#endif  // TOLVANE_SUPPORT_FUNC_FOLDER_H
