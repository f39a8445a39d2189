// Steps of the imputation whose work is still to come. Each keeps its place
// in the chromosome step and does nothing yet, so that every chromosome is
// still read, checked and written.
#include <cstdint>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/func_impute.h"
