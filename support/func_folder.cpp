// The output folder: its default name, its levels, and the emptying of a
// folder left from an earlier run. Emptying removes files, so it refuses every
// folder where that could take the user's own data with it.
#include "support/func_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "support/func_utilities.h"

namespace {

std::string WithoutFinalSlash(const std::string& folder) {
  if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
  return folder;
}

void CollapseSlashRuns(std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  path.swap(out);
}

// A level that exists: false, after a message, when it cannot hold the run.
bool CheckLevel(const std::string& level, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) {
    Warn("Error - Output destination [%s] exists, but is not a directory!\n", level.c_str());
    return false;
  }
  if ((st.st_mode & S_IWUSR) == 0 || (st.st_mode & S_IXUSR) == 0) {
    Warn("Error - Do not have permission to create files in [%s]\n", level.c_str());
    return false;
  }
  return true;
}

// Checks one existing level, or makes it; false after a message.
bool MakeOrCheckLevel(const std::string& level, int folder_perm) {
  struct stat st;
  if (stat(level.c_str(), &st) == 0) return CheckLevel(level, st);
  int err = errno;
  if (err == ENOENT) {
    // mkdir honours the umask, so the exact permission is set afterwards.
    const mode_t perm = static_cast<mode_t>(folder_perm);
    if (mkdir(level.c_str(), perm) == 0) {
      if (chmod(level.c_str(), perm) == 0) return true;
      err = errno;
    } else {
      err = errno;
      // Another run made it since the check: it is an existing level, and
      // the folder's lock then tells which run has it.
      if (err == EEXIST && stat(level.c_str(), &st) == 0) return CheckLevel(level, st);
    }
  }
  Warn("Error - There is a problem with creating directory [%s]; %s.\n", level.c_str(),
       strerror(err));
  return false;
}

// Every prefix ending before a '/' (a leading '/' excepted), shortest first.
bool MakeLevels(const std::string& path, int folder_perm) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    if (!MakeOrCheckLevel(path.substr(0, i), folder_perm)) return false;
  }
  return true;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameEntryAs(const std::string& path, const struct stat& target) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && SameEntry(st, target);
}

// The working directory and each folder above it, up to "/".
bool IsWorkingDirOrAncestor(const struct stat& folder_st) {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return true;  // cannot tell: keep the files
  std::string dir = buf;
  for (;;) {
    if (SameEntryAs(dir, folder_st)) return true;
    if (dir == "/" || dir.empty()) return false;
    const size_t slash = dir.rfind('/');
    dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
  }
}

std::string DirectoryOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// The name itself lives in the folder, or it is a link to a file there.
bool FolderHoldsFile(const struct stat& folder_st, const std::string& name) {
  if (SameEntryAs(DirectoryOf(name), folder_st)) return true;
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) == nullptr) return false;
  return SameEntryAs(DirectoryOf(resolved), folder_st);
}

// False, after a message, when emptying the folder could remove user data.
bool SafeToEmpty(const std::string& path, const std::vector<std::string>& keep_files) {
  struct stat folder_st;
  if (stat(path.c_str(), &folder_st) != 0) return true;
  if (IsWorkingDirOrAncestor(folder_st)) {
    Warn(
        "Error - Output destination [%s] is the working directory or a folder above it; "
        "its files are not removed.\n",
        path.c_str());
    return false;
  }
  for (const std::string& name : keep_files) {
    if (name.empty() || !FolderHoldsFile(folder_st, name)) continue;
    Warn(
        "Error - Output destination [%s] holds the input file [%s]; its files are not "
        "removed.\n",
        path.c_str(), name.c_str());
    return false;
  }
  return true;
}

// Words that are neither y nor n are skipped; end of input counts as no.
// A no is said either way, so that the question does not end the run
// without a word.
bool UserAgreesToEmpty(const std::string& path) {
  fprintf(stderr, "WARNING - Output destination [%s] is not empty.\nRemove its contents (Y/N)?",
          path.c_str());
  fflush(stderr);
  std::string word;
  while (std::cin >> word) {
    MyStrLwr(word);
    if (word == "n") {
      Warn("\nNothing was changed: output destination [%s] is left as it is.\n", path.c_str());
      return false;
    }
    if (word == "y") return true;
  }
  Warn("\nNo answer: output destination [%s] is left as it is.\n", path.c_str());
  return false;
}

// The descriptor that holds the lock of the output folder. It stays open to
// the end of the process: forked jobs share it, and it is closed on exec, so
// programs run through the shell do not keep the folder locked.
int folder_lock_fd = -1;

// Takes the advisory lock of the folder; false, after a message, when another
// run holds it. A folder that cannot be opened is left to IsFolderEmpty,
// which names it.
bool LockFolder(const std::string& path) {
  const std::string dir_name = WithoutFinalSlash(path);
  const int fd = open(dir_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) {
      Warn("Error - Output destination [%s] is in use by another run.\n", path.c_str());
    } else {
      Warn("Error - Could not lock output destination [%s]; %s.\n", path.c_str(), strerror(err));
    }
    return false;
  }
  if (folder_lock_fd >= 0) close(folder_lock_fd);
  folder_lock_fd = fd;
  return true;
}

}  // namespace

void GetOutPutFolderName(const char* ctr_file_name, std::string& folder) {
  const char* slash = strrchr(ctr_file_name, '/');
  std::string base = slash != nullptr ? slash + 1 : ctr_file_name;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  folder = "r_" + base;
}

int FolderPermission(int file_permission) {
  int perm = file_permission;
  if ((perm & 0600) != 0) perm |= 0100;
  if ((perm & 060) != 0) perm |= 010;
  if ((perm & 06) != 0) perm |= 01;
  return perm;
}

bool IsFolderEmpty(const std::string& folder) {
  const std::string dir_name = WithoutFinalSlash(folder);
  DIR* dir = opendir(dir_name.c_str());
  if (dir == nullptr) Abort("Could not open [%s].\n", folder.c_str());
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string full = dir_name + "/" + entry->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

void RemoveAllFilesInDir(const std::string& folder) {
  const std::string dir_name = WithoutFinalSlash(folder);
  chmod(dir_name.c_str(), static_cast<mode_t>(FolderPermission(OutputPermission)));
  Info("Removing...\n");
  DIR* dir = opendir(dir_name.c_str());
  if (dir == nullptr) Abort("Could not open [%s].\n", folder.c_str());
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string full = dir_name + "/" + entry->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      Info("\"%s\" is a directory. Cannot remove it.\n", full.c_str());
      continue;
    }
    if (remove(full.c_str()) != 0) Abort("Cannot rmove [%s].\n", full.c_str());
    Info("%s\n", full.c_str());
  }
  closedir(dir);
  Info("\n");
}

void NormaliseFolderName(std::string& path) {
  TrimLeftRight(path);
  if (path.empty() || path.back() != '/') path.push_back('/');
  CollapseSlashRuns(path);
}

bool MyMkTree(std::string& folder, int mode, const std::vector<std::string>& keep_files,
              const std::vector<std::string>& input_files) {
  NormaliseFolderName(folder);
  if (!MakeLevels(folder, FolderPermission(OutputPermission))) return false;
  if (!LockFolder(folder)) return false;
  if (IsFolderEmpty(folder)) return true;
  if (mode == kFolderStopWhenNotEmpty)
    Abort(
        "Output destination [%s] is not empty.\nRun again with -o to empty it first, or name "
        "another output_folder.\n",
        folder.c_str());
  if (!SafeToEmpty(folder, keep_files)) return false;
  if (mode == kFolderAskBeforeEmptying && !UserAgreesToEmpty(folder)) return false;
  // A mistyped input name must cost nothing: the run would stop on it later.
  for (const std::string& name : input_files) CheckInputFile(name.c_str());
  RemoveAllFilesInDir(folder);
  return true;
}
