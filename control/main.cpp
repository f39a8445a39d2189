#include "control/Tolvane_main.h"

int main(int argc, char** argv) { return TolvaneMain(argc, argv); }
