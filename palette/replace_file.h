// Atomic replacement of a whole file, shared by the writer and the listing.
#pragma once

#include <span>

#include "palette_bytes.h"

// Writes `parts` one after another to "<path>.tmp" and renames it over
// `path`. False on any failure, with the temporary file removed and an
// existing `path` left exactly as it was. Never throws.
bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts);

// Renames `from` over `to`, replacing an existing file in one step; the
// names are read as the platform's file streams read them.
bool RenameOver(const char* from, const char* to);
