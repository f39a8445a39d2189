#include "data/func_genotype.h"

void CGenotype::ReadGenotype() {}
void CGenotype::GetNoPrg() {}
void CGenotype::FreePrgInfo() {}
