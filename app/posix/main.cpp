// The process entry on POSIX systems. A successful run writes nothing but its
// two files, through the library, which holds SIGXFSZ back while it writes;
// only a failed run, which writes its line to stderr, sets SIGPIPE and
// SIGXFSZ aside (failure_report.cpp), so a good run makes no such call.
#include "platform.h"

int main() { return RunTintwell(); }
