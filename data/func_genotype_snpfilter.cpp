// The SNP filters: user exclusions and SNPs without genotyped chips.
#include "data/func_genotype.h"

void CGenotype::FilterSNPByUser() {}
void CGenotype::FilterSNP() {}
