// Atomic replacement of a whole file, shared by the writer and the listing.
#pragma once

#include <span>

#include "palette_bytes.h"

// Writes `parts` one after another to "<path>.tmp" and renames it over
// `path`. False on any failure, with the temporary file removed and an
// existing `path` left exactly as it was. Never throws.
bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts);
