// Test support: temporary folders, small files, and running the built binary
// with given arguments, standard input and working directory.
#ifndef TOLVANE_TESTS_SUPPORT_RUN_BINARY_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_RUN_BINARY_SUPPORT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane_test {

// A fresh folder under /tmp, removed with everything in it at scope end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tolvane_test_XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    const std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0) perror("rm");
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Permission bits (e.g. 0600) of a file or folder, -1 when it is missing.
inline int FileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> ListDir(const std::string& path);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `cwd`, feeding `input` on standard input
// (closed afterwards, so a prompt sees end of input once it is used up).
// in_child, when given, runs in the new process just before the program
// starts (resource limits, signal dispositions).
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& input = "",
                            const std::function<void()>& in_child = {}) {
  TempDir io;
  const std::string in_path = io / "stdin";
  const std::string out_path = io / "stdout";
  const std::string err_path = io / "stderr";
  WriteFile(in_path, input);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int in_fd = open(in_path.c_str(), O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (in_child) in_child();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  return r;
}

// Standard error of a run on simulated data, less the warning its wrongly
// recorded sires bring: the Mendelian checks set many calls of such progeny
// missing, and the run says how many of an animal's calls changed at most.
inline std::string ErrBesideChangeWarning(const std::string& err) {
  static const std::regex line("Warning: Maximum change in original genotypes : [0-9.e+-]+%\n\n");
  return std::regex_replace(err, line, "");
}

#ifdef TOLVANE_BIN
inline RunResult RunTolvane(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& input = "") {
  return RunProgram(TOLVANE_BIN, args, cwd, input);
}
#endif

}  // namespace tolvane_test

#include <dirent.h>

#include <algorithm>

inline std::vector<std::string> tolvane_test::ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

#endif  // TOLVANE_TESTS_SUPPORT_RUN_BINARY_SUPPORT_H
