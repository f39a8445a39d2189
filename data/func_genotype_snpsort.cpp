// Map order and the name index.
#include "data/func_genotype.h"

void CGenotype::SortSNPChrPos() {}
void CGenotype::QSortChr(int, int) {}
void CGenotype::QSortBPPos(int, int) {}
void CGenotype::SortSNPID_Idx(int, int) {}
int CGenotype::BinarySearchSNPID_Idx(const char*) const { return -1; }
