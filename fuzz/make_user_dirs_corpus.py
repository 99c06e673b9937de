#!/usr/bin/env python3
"""Writes the seed corpus of the user_dirs target in fuzz/user_dirs_corpus/:
the text of each ParseCase in tests/app/posix/user_dirs_test.cpp, after one
byte that picks the case's home in the target's table (its first entry,
/home/ann, where the table lacks it), plus a few texts at and past the
longest path, shrunk to what the table's homes make of them."""
import pathlib
import re

here = pathlib.Path(__file__).resolve().parent
test = here.parent / "tests/app/posix/user_dirs_test.cpp"
# fuzz_user_dirs.cpp's kHomes, as far as the cases use them.
homes = {"/home/ann": 0, "/home/ann/": 1, "/": 2}

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def c_strings(source, at):
    """The adjacent C++ string literals from `at` on, joined, as bytes, and where they end."""
    out = bytearray()
    literal = re.compile(r'\s*"((?:[^"\\]|\\.)*)"s?')
    while True:
        match = literal.match(source, at)
        if not match:
            return bytes(out), at
        body = match.group(1)
        i = 0
        while i < len(body):
            if body[i] != "\\":
                out += body[i].encode()
                i += 1
            elif body[i + 1] == "x":
                digits = re.match(r"[0-9A-Fa-f]+", body[i + 2:]).group(0)
                out.append(int(digits, 16) & 0xFF)
                i += 2 + len(digits)
            else:
                out += ESCAPES[body[i + 1]].encode()
                i += 2
        at = match.end()


source = test.read_text()
seeds = {}
for case in re.finditer(r'ParseCase\{"(\w+)",', source):
    text, end = c_strings(source, case.end())
    home, _ = c_strings(source, source.index(",", end) + 1)
    seeds[case.group(1)] = bytes([homes.get(home.decode(), 0)]) + text

longest = 4095
seeds["LongestUnderHome"] = b"\x00XDG_DESKTOP_DIR=\"$HOME/" + b"d" * (longest - 10) + b"\"\n"
seeds["OneOverUnderHome"] = b"\x00XDG_DESKTOP_DIR=\"$HOME/" + b"d" * (longest - 9) + b"\"\n"
seeds["TrailingSlashesPastTheLongest"] = b"\x00XDG_DESKTOP_DIR=\"/srv/desk" + b"/" * 5000 + b"\"\n"
seeds["HomeGrownPastTheLongest"] = b"\x00HOME=$HOME/" + b"p" * 5000 + b"\nXDG_DESKTOP_DIR=\"$HOME/desk\"\n"
seeds["LongestHome"] = b"\x06XDG_DESKTOP_DIR=\"$HOME\"\n"
seeds["HomeOneOver"] = b"\x07XDG_DESKTOP_DIR=\"$HOME\"\n"

corpus = here / "user_dirs_corpus"
corpus.mkdir(exist_ok=True)
for old in corpus.iterdir():
    old.unlink()
for name, content in seeds.items():
    (corpus / name).write_bytes(content)
print(f"{len(seeds)} seeds in {corpus}")
