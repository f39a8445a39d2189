// The parentage test (CParentTest): recorded parents checked against the
// genotypes, candidate parents searched, the pseudo pedigree built.
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H

#include <string>

class CMO;

// Option members start empty; their defaults are set with the run's other
// defaults (SetOptionDefaults).
class CParentTest {
 public:
  void ParentageTest(CMO* cmo);

  int PTChip = 0;  // -1: chip nearest 50,000 SNPs; 0: SNP list file
  bool PTTargetOn = false;
  int NJobParentage = 0;
  std::string PTSNPListFile;
  double ErtMm = 0.0;
  double ErtM = 0.0;
  double ErtI = 0.0;
  double ErtS = 0.0;
  double ErtPp = 0.0;
  bool FindMatchCnflt = false;
  bool FindMatchMp = false;
  bool FindMatchUgp = false;
  bool FindIdentical = false;
  bool RemoveConflict = false;
  bool ExitAfterTest = false;
};

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_H
