// The imputation engine (CImpute): family imputation, then population
// imputation, chromosome by chromosome.
#ifndef TOLVANE_IMPUTE_FUNC_IMPUTE_H
#define TOLVANE_IMPUTE_FUNC_IMPUTE_H

class CMO;

class CImpute {
 public:
  void Impute(CMO* cmo);

  int Ne = 100;
  int PedDepth = 10;
  int MinNprgImp = 4;
  int MinNprgHap = 2;
  int MinNsibImp = 1;
  int PhaseIter = 7;
  double TrimSegmFam = 0.05;
  double TrimSegmPop = -1.0;
  double GPThresh = 0.0;
  bool SkipChip[11] = {};
  int Subsegm[11] = {};
  int NoSubsegm = 0;
  bool TargetOn = false;
  bool ResetUHapOn = false;
};

#endif  // TOLVANE_IMPUTE_FUNC_IMPUTE_H
