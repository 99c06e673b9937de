// The palette files' I/O through the platform's own calls. The shared code
// here names the temporary file; each platform's file_io.cpp does the rest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "palette_bytes.h"

// Writes `parts` one after another to a new file of its own beside `path`,
// flushes it to the disk and renames it over `path`. False on any failure,
// with that file removed and an existing `path` left exactly as it was.
// Nothing but the file it created is ever written, renamed or removed; a
// link at `path` is replaced, what it points to is left alone. Never throws.
bool ReplaceFileContents(const char* path, std::span<const ByteSpan> parts);

// The temporary name for `path`: ".<name>.<suffix>" in the same folder, the
// suffix drawn from `random`. `separators` are the platform's folder separators.
std::string TemporaryNameBeside(std::string_view path, std::string_view separators, std::uint64_t random);
