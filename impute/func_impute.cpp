/*
 * Defines an Impute entry that ignores its control object and returns at once.
 */
#include "impute/func_impute.h"

void CImpute::Impute(CMO* cmo) { (void)cmo; }
