// The chromosome table and its report block.
#include "data/func_genotype.h"

void CGenotype::GetChrInfo() {}
