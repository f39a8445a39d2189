#include "parentage/func_parentagetest.h"

void CParentTest::ParentageTest(CMO* cmo) { (void)cmo; }
