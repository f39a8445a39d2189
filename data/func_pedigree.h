// The recoded pedigree (CPed): read, checked and recoded parents first, with
// the list of genotyped animals. Filled by the pedigree step of the run.
#ifndef TOLVANE_DATA_FUNC_PEDIGREE_H
#define TOLVANE_DATA_FUNC_PEDIGREE_H

#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "control/func_mytime.h"

class CPed {
 public:
  // Returns at once when no pedigree file is in force.
  void ReadPedigreeAndRecode(int no_ped_file, const std::vector<std::string>& ped_files,
                             EDataFormat data_format);
  void Get_LGI_rPed(int no_genotyped, const bool* remove_parent_chip);
  void FreePed();

  CMyTime Timer;
};

#endif  // TOLVANE_DATA_FUNC_PEDIGREE_H
