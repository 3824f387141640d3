// The benchmark's build of the tool with its pass on one worker: the same run
// as the tool's, from the same sources, on one thread whatever the machine
// has, so that the benchmark can set the pass on all cores beside it.
#include "run.h"

int main(int argc, char** argv) { return quorvel::run_tool(argc, argv, 1); }
