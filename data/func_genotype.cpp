#include "data/func_genotype.h"
