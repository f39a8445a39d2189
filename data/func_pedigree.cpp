/*
 * Defines three CPed members, the reader and recoder, the genotyped list and the release step,
 * whose bodies leave their arguments and fields untouched.
 */
#include "data/func_pedigree.h"

void CPed::ReadPedigreeAndRecode(int no_ped_file, const std::vector<std::string>& ped_files,
                                 EDataFormat data_format) {
  (void)no_ped_file;
  (void)ped_files;
  (void)data_format;
}

void CPed::Get_LGI_rPed(int no_genotyped, const bool* remove_parent_chip) {
  (void)no_genotyped;
  (void)remove_parent_chip;
}

void CPed::FreePed() {}
