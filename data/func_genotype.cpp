#include "data/func_genotype.h"

void CGenotype::Initialize(CMO* cmo) { MO = cmo; }
void CGenotype::ReadSNPInfo() {}
void CGenotype::FilterSNPByUser() {}
void CGenotype::FilterSNP() {}
void CGenotype::SortSNPChrPos() {}
void CGenotype::GetChrInfo() {}
void CGenotype::ReadGenotype() {}
void CGenotype::GetNoPrg() {}
void CGenotype::FreeMem() {}
