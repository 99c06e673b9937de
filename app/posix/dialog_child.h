// The failure's dialog shown by a child process, which alone loads GTK: the
// run has said why on stderr already, and however the child ends (a lost
// display, a limit, a broken library, an assertion) the run still ends
// with 0. The child tells the run once its box is up; a display that does
// not let the box come up within a deadline (one that accepts and never
// answers, or a stalled window manager) costs the run no more than that,
// while the user's own time with a box that is up is never limited. The
// processes and their timeline are drawn in docs/design.md.
#pragma once

#include <string_view>

// Whether a display is named (DISPLAY or WAYLAND_DISPLAY), so that a box
// may be shown at all.
bool HasDisplay();

// Shows the box from a child and returns once it is closed, or once it is
// clear that none will come up.
void ShowDialogInChild(const char* caption, const char* text, std::string_view detail);
