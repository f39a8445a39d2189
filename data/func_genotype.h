// The genotype store (CGenotype): the SNP map and chips, the chromosome table
// and the list of genotyped animals; also writes the per-chromosome work files.
#ifndef TOLVANE_DATA_FUNC_GENOTYPE_H
#define TOLVANE_DATA_FUNC_GENOTYPE_H

class CMO;

// The SNP list with its per-chip counters (chips 1..10; entry 0 unused).
class CLLSNP {
 public:
  int NoChip = 0;           // number of chips of the SNP info file, 1..10
  int NoChipGtyp = 0;       // chips with genotyped animals
  char ChipGtyp[11] = {};   // 1 when the chip has genotyped animals
};

class CGenotype {
 public:
  void Initialize(CMO* cmo);
  void ReadSNPInfo();
  void FilterSNPByUser();
  void FilterSNP();
  void SortSNPChrPos();
  void GetChrInfo();
  void ReadGenotype();
  void GetNoPrg();
  void FreeMem();

  CMO* MO = nullptr;
  CLLSNP SNPList;
  int ChrX = 0;           // sex chromosome (0: none)
  double MapScale = -1.0;  // map_scale (-1: not given)
};

#endif  // TOLVANE_DATA_FUNC_GENOTYPE_H
