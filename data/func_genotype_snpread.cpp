// Reading the SNP info file and renumbering the chromosomes.
#include "data/func_genotype.h"

void CGenotype::ReadSNPInfo() {}
void CGenotype::RecodeChr() {}
int CGenotype::GetNoChip(FILE*) { return 0; }
