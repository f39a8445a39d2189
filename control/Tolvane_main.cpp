// Start-up and end of a run: the command line, the control file, the output
// folder, the report header, the data steps (CMO::Run) and the closing lines.
#include "control/Tolvane_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/func_lexer.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "support/func_folder.h"
#include "support/func_jobs.h"
#include "support/func_program_end.h"
#include "support/func_stop_signal.h"
#include "support/func_utilities.h"

namespace {

constexpr const char* kBanner =
    "tolvane 0.1.0\n"
    "\n"
    "Phasing and imputation of SNP genotypes\n"
    "from pedigree and population information,\n"
    "with parentage verification and discovery\n";

constexpr const char* kUsage = "Usage: tolvane [control file] [-o]\n";

void OnFileSizeSignal(int) {}

// Past a file-size limit a write then fails with its own reason, which the
// writers report, instead of the signal ending the process without a word.
// A handler that does nothing rather than SIG_IGN, so that the programs the
// run starts through the shell get the default back.
void IgnoreFileSizeSignal() {
  struct sigaction action = {};
  action.sa_handler = OnFileSizeSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

struct CommandLine {
  std::string ctr_file_name;
  bool overwrite = false;
  bool ask_for_name = false;
  int folder_mode = kFolderStopWhenNotEmpty;
};

// Aborts on the refused forms; the name may still be empty when it is to be
// asked for.
CommandLine ReadCommandLine(int argc, char** argv) {
  if (argc > 3) Abort("Too many arguments.\n");
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.empty() && arg[0] == '-') {
      if (arg == "-o" || arg == "-O") {
        cl.overwrite = true;
      } else {
        Abort("Unknown option: %s\n%s", argv[i], kUsage);
      }
    } else {
      cl.ctr_file_name = arg;
    }
  }
  if (argc == 3 && !cl.overwrite)
    Abort("At least one of the argument in the command line is unknown.\n");
  cl.ask_for_name = argc == 1 || (argc == 2 && cl.overwrite);
  if (cl.overwrite) {
    cl.folder_mode = kFolderEmptyWithoutAsking;
  } else if (argc == 1) {
    cl.folder_mode = kFolderAskBeforeEmptying;
  }
  return cl;
}

// One word from standard input; false at end of input.
bool AskForControlFileName(std::string& name) {
  fputs("Enter control file name:", stdout);
  fflush(stdout);
  return static_cast<bool>(std::cin >> name);
}

void CreateWorkingObjects(CMO& mo) {
  mo.ParentTest = new CParentTest();
  mo.Ped = new CPed();
  mo.Genotype = new CGenotype();
  mo.Imp = new CImpute();
}

void OpenReport(CMO& mo, const std::string& ctr_file_name) {
  mo.RunTimer.Start();
  const std::string path = mo.OutputFolder + "report.txt";
  rptfp = Myfopen(path.c_str(), "w");
  SetReportName(path);
  SetStopSignalReport(fileno(rptfp));
  PrintDateTime(rptfp);
  PrintTextInBox(0, kBanner, rptfp);
  if (mo.TitleOn) {
    PrintTextInBox_Max40(0, rptfp, mo.Title.c_str());
    PrintTextInBox_Max40(0, stdout, mo.Title.c_str());
  }
  fprintf(rptfp, "\nControl file name : %s\n", ctr_file_name.c_str());
  fprintf(rptfp, "Output folder        : %s\n\n", mo.OutputFolder.c_str());
}

void EndRun(CMO& mo) {
  if (mo.SystemOn) {
    MyFlush();
    int status = 0;
    int start_errno = 0;
    {
      // A stop signal meanwhile ends the run once the command has ended.
      const CStopSignalWatch watch;
      status = system(mo.SystemCmd.c_str());
      start_errno = errno;
    }
    Info("System command: %s\n", mo.SystemCmd.c_str());
    // The run's results are complete whatever the command does: its failure
    // is said, not fatal.
    const std::string end = ProgramEndText(status, start_errno, "");
    if (!end.empty()) Warn("Warning: System command %s.\n", end.c_str());
  }
  mo.RunTimer.PrintTime(rptfp, stdout, "Overall time : ");
  // "Completed." reaches the screen only once the report is safely closed: a
  // report that could not be written fails the run instead.
  fputs("Completed.\n", rptfp);
  CloseReport();
  fputs("Completed.\n", stdout);
  mo.FreeMem();
}

}  // namespace

int TolvaneMain(int argc, char** argv) {
  std::set_new_handler(MemoryAllocationFailed);
  ResetChildSignal();
  IgnoreFileSizeSignal();
  CatchStopSignals();
  rptfp = nullptr;
  PrintTextInBox(0, kBanner, stdout);

  CMO mo;
  CLex lex;
  CommandLine cl = ReadCommandLine(argc, argv);
  if (cl.ask_for_name && !AskForControlFileName(cl.ctr_file_name)) {
    Info("\n");
    return 0;
  }
  lex.CtrFileName = cl.ctr_file_name;
  lex.RunLex();

  CreateWorkingObjects(mo);
  mo.ReadCtrFile(&lex);
  NoteControlFileFolder(cl.ctr_file_name, mo.CtrInputFiles);

  if (mo.OutputFolder.empty()) GetOutPutFolderName(cl.ctr_file_name.c_str(), mo.OutputFolder);
  std::vector<std::string> keep_files = mo.CtrInputFiles;
  keep_files.push_back(cl.ctr_file_name);
  mo.CheckOutsideProgramFile();
  if (!MyMkTree(mo.OutputFolder, cl.folder_mode, keep_files, mo.InputFilesInForce())) {
    mo.FreeMem();
    return 1;
  }

  OpenReport(mo, cl.ctr_file_name);
  mo.BackupCtrFile(cl.ctr_file_name.c_str());
  mo.Run();
  EndRun(mo);
  return 0;
}
