// The process entry on Windows: a GUI program, so no console opens with it.
#include <windows.h>

#include "platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunTintwell(); }
