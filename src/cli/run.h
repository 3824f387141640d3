#pragma once

namespace quorvel {

// The most threads the pass converts on, whatever the machine has.
constexpr unsigned kMostWorkers = 8;

// One run of the tool over its argument list; returns the exit status. The
// pass runs on as many workers as the machine has hardware threads, at most
// most_workers (the tool itself always gives kMostWorkers).
int run_tool(int argc, char** argv, unsigned most_workers = kMostWorkers);

}  // namespace quorvel
