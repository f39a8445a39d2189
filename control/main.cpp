/*
 * Entry point: calls MapLargeBlocksApart before any other work, then returns TolvaneMain's result
 * as the exit status.
 */
#include "control/Tolvane_main.h"
#include "support/func_heap.h"

int main(int argc, char** argv) {
  MapLargeBlocksApart();
  return TolvaneMain(argc, argv);
}
