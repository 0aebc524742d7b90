#pragma once
// The window, its sound and its pictures (SDL and the codecs it loads) live in a program of their
// own, dumpling-window, so that the headless player, the simulator, the save commands and the
// server start without loading any of it. `dumpling` hands a run that draws over to it with the
// same command line, in the same process (exec), so exit codes, signals and the process id are
// the ones the caller started.
#include <string>
#include <vector>

// Where the window program is looked for: beside this program (a build tree), then in
// <prefix>/lib/dumpling for <prefix>/bin/dumpling (an installed tree, wherever it was moved).
std::vector<std::string> WindowProgramPaths();

// Replaces this process by the window program with these arguments (argv[0] kept). Returns only
// when it cannot be started: the reason is on stderr and the exit code is 1.
int StartWindowProgram(char** argv);
