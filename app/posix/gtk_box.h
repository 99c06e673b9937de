// The error box itself: GTK 3 loaded by name, the reason made showable,
// and the dialog run until the user closes it. Only the dialog child calls
// it (dialog_child.h), so whatever GTK does ends that process alone.
#pragma once

#include <string_view>

// Shows a modal error box titled `caption` with `text` and, beneath it,
// `detail` (bytes in the file system's encoding, shown as valid UTF-8 with
// what cannot be shown escaped). Writes one byte to `upFd` once the box is
// on the screen. False when no box could be shown.
bool ShowGtkBox(const char* caption, const char* text, std::string_view detail, int upFd);
