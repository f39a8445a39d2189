// Haplotype library input (CGenotype::ReadHapLib), appended to the
// chromosome work files after the genotype reading. The reader itself is
// still to come; until then a run with hap_lib_file writes no library section.
#include "data/func_genotype.h"

void CGenotype::ReadHapLib() {}
