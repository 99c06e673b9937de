// The checker's whole run over its arguments; each platform's main calls it.
#pragma once

// The exit status: 0 when every file passed, 1 when any was refused, 2 on a
// usage error.
int RunChecker(int argc, char** argv);
