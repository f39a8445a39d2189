// The parentage test (CParentTest): recorded parents checked against the
// genotypes, candidate parents searched, the pseudo pedigree built.
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H

#include <string>

class CMO;

class CParentTest {
 public:
  void ParentageTest(CMO* cmo);

  int PTChip = -1;  // -1: chip nearest 50,000 SNPs; 0: SNP list file
  bool PTTargetOn = false;
  int NJobParentage = -1;
  std::string PTSNPListFile;
  double ErtMm = 0.01;
  double ErtM = 0.005;
  double ErtI = 0.001;
  double ErtS = 0.05;
  double ErtPp = 0.002;
  bool FindMatchCnflt = false;
  bool FindMatchMp = false;
  bool FindMatchUgp = false;
  bool FindIdentical = false;
  bool RemoveConflict = false;
  bool ExitAfterTest = false;
};

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H
