// What tintwell-check and tintwell-convert take from the system, the same
// calls on every platform, each platform's files under posix/ and win32/
// filling them in: the arguments as text and as the names files are opened
// by, standard input as a palette's bytes, standard output and error. Not
// installed: the programs' own seam, not the library's. Everything here
// lives in static storage; nothing allocates or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tintwell/palette.h>
#include <tintwell/palette_formats.h>

namespace cli {

// Keeps the entry's arguments for the calls below; the first thing main (or
// wmain) does. Each platform defines the one its entry is given: the bytes
// as they are on POSIX systems; on Windows the UTF-16 of the wide entry,
// spelt in UTF-8 here once.
void KeepArguments(int argc, char** argv) noexcept;
void KeepArguments(int argc, wchar_t** argv) noexcept;

// The arguments after the program's name, as text: bytes on POSIX systems,
// UTF-8 on Windows (as many as a command line holds); each valid for the
// whole run.
std::size_t ArgumentCount() noexcept;
std::string_view Argument(std::size_t index) noexcept;
// Whether argument `index` has the shape of every option: two characters or
// more, the first a '-'. Told without measuring it, as options may be sought
// among thousands of names.
bool IsOptionShaped(std::size_t index) noexcept;
// The file argument `index` names, as the platform opens it: the bytes on
// POSIX systems (where Argument(index).data() is the same, argv's own bytes
// with their terminator), the UTF-16 on Windows, so no code page stands
// between.
tintwell::PaletteInput InputNamed(std::size_t index) noexcept;
tintwell::PaletteOutput OutputNamed(std::size_t index) noexcept;

// Standard input's bytes, for the name "-", a buffer full at a time however
// a pipe parts them.
tintwell::PaletteReader& StandardInput() noexcept;

enum class Stream : std::uint8_t { kOutput, kError };

// Writes all of `bytes`, unbuffered (the callers keep their own buffers):
// 0, or the system's code for why not. A Windows console is given the text
// through the wide call, whatever its code page.
int Write(Stream stream, std::string_view bytes) noexcept;
// Whether a person watches it (a terminal or console), who should see each
// line as soon as it is done.
bool Interactive(Stream stream) noexcept;
// Closes standard output, the last thing before the exit status is decided:
// 0, or the system's code for what was lost.
int CloseOutput() noexcept;
// Writes `line` and the line end to standard error, the last resort: a
// failure there has nowhere to go.
void ErrorLine(std::string_view line) noexcept;

// How lines end: "\n", or "\r\n" on Windows.
std::string_view LineEnd() noexcept;
// The characters that part a path's folders: "/", or "\\/:" on Windows.
std::string_view Separators() noexcept;

}  // namespace cli
