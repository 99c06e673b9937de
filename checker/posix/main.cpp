#include "tintwell_check.h"

int main(int argc, char** argv) { return RunChecker(argc, argv); }
