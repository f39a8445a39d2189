// Fuzz target: the control-file reader (tokenizer, grammar matcher, error
// listing and the statement interpreter with its checks).
#include <cstddef>
#include <cstdint>

#include "control/Tolvane.h"
#include "control/func_lexer.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "parentage/func_parentagetest.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_support::WriteInput("run.ctr", data, size);
  CMO mo;
  fuzz_support::RunReader([&] {
    CLex lex;
    lex.CtrFileName = path;
    lex.RunLex();
    mo.ParentTest = new CParentTest();
    mo.Ped = new CPed();
    mo.Genotype = new CGenotype();
    mo.Imp = new CImpute();
    mo.ReadCtrFile(&lex);
  });
  mo.FreeMem();
  return 0;
}
