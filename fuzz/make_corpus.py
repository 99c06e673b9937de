#!/usr/bin/env python3
"""Writes the seed corpus in fuzz/corpus/: small palette files, each one
accepted or refused for a single reason, plus bare records for the writer,
and small files of each of the other formats the format table reads."""
import pathlib
import struct

VERSION = 0x0300


def record(entries, version=VERSION, count=None):
    body = struct.pack("<HH", version, len(entries) if count is None else count)
    return body + b"".join(bytes((r, g, b, 0)) for r, g, b in entries)


def palette_file(data, riff_size=None, data_size=None, form=b"PAL ", chunk=b"data", tail=b""):
    d = len(data) if data_size is None else data_size
    payload = form + chunk + struct.pack("<I", d) + data + tail
    size = len(payload) if riff_size is None else riff_size
    return b"RIFF" + struct.pack("<I", size) + payload


def grey(n):
    return [(255 - i % 256,) * 3 for i in range(n)]


three = [(1, 2, 3), (250, 128, 7), (0, 0, 255)]
seeds = {
    "grey_ramp.pal": palette_file(record(grey(256))),
    "zero_entries.pal": palette_file(record([])),
    "three_entries.pal": palette_file(record(three)),
    "index_past_999.pal": palette_file(record(grey(1001))),
    "surplus_1.pal": palette_file(record(three) + b"\x01"),
    "surplus_3.pal": palette_file(record(three) + b"\x01\x02\x03"),
    "riff_size_larger.pal": palette_file(record(three), tail=b"LIST\x00\x00\x00\x00"),
    "bytes_after_payload.pal": palette_file(record(three)) + b"\xff" * 9,
    "empty.pal": b"",
    "riff_only.pal": b"RIFF",
    "riff_size_zero.pal": b"RIFF\x00\x00\x00\x00",
    "riff_size_11.pal": palette_file(record([]), riff_size=11),
    "truncated.pal": palette_file(record(grey(8)))[:40],
    "claims_4gib.pal": b"RIFF\xff\xff\xff\xffPAL ",
    "form_lower_case.pal": palette_file(record(three), form=b"pal "),
    "form_no_blank.pal": palette_file(record(three), form=b"PALX"),
    "chunk_before_data.pal": palette_file(b"\x00" * 4 + b"data" + struct.pack("<I", 16) + record(three),
                                          data_size=4, chunk=b"JUNK"),
    "data_size_zero.pal": palette_file(b"", data_size=0),
    "data_size_1.pal": palette_file(b"\x00", tail=b"\x03\x00\x00"),
    "data_size_3.pal": palette_file(b"\x00\x03\x00"),
    "data_size_past_riff.pal": palette_file(record(three), data_size=len(record(three)) + 4),
    "version_0301.pal": palette_file(record(three, version=0x0301)),
    "count_255_of_256.pal": palette_file(record(grey(256), count=255)),
    # The longest record a 16-bit count admits, and one byte more, claimed
    # under a 4 GiB RIFF size (whole files that long would make libFuzzer's
    # inputs as long, and slow every run).
    "chunk_claims_largest.bin": b"PAL data" + struct.pack("<II", 4 + 4 * 65535 + 3, 0xFFFFFFFF),
    "chunk_claims_past_largest.bin": b"PAL data" + struct.pack("<II", 4 + 4 * 65535 + 4, 0xFFFFFFFF),
    "record_bare.bin": record(three),
    "record_bad_version.bin": record([(9, 8, 7)], version=0x0200),
    # The text formats and the Adobe colour table, as their writers write
    # them, and a few that are refused.
    "jasc_crlf.pal": b"JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n250 128 7\r\n0 0 255\r\n",
    "jasc_alpha_lf.pal": b"JASC-PAL\n0100\n2\n1 2 3 255\n4 5 6 0",
    "jasc_count_mismatch.pal": b"JASC-PAL\n0100\n4\n1 2 3\n",
    "gimp_named.gpl": b"GIMP Palette\nName: Three\nColumns: 3\n#\n  1   2   3\tRed\n250 128   7\tGr\xc3\xbcn\n"
                      b"  0   0 255\n",
    "gimp_crlf_comments.gpl": b"GIMP Palette\r\n# hand made\r\n\r\n1 2 3 one\r\n4\t5\t6",
    "gimp_header_only.gpl": b"GIMP Palette",
    "gimp_bad_utf8.gpl": b"GIMP Palette\n1 2 3 caf\xe9\n",
    "hex_lines.hex": b"010203\nfa8007\r\n0000FF",
    "hex_with_hash.hex": b"#010203\n",
    "paint_net.txt": b";paint.net Palette File\r\n;Palette Name: Three\r\nFF010203\r\n80FA8007\r\nFF0000FF\r\n",
    "paint_net_comment.txt": b";" + b"x" * 80 + b"\nff010203",
    # A name one byte past the longest a text palette holds, on a line of
    # its own that is not yet past the longest line.
    "gimp_name_too_long.gpl": b"GIMP Palette\n1 2 3 " + b"n" * 4081 + b"\n",
    "act_768.act": bytes(range(256)) * 3,
    "act_772_transparent.act": bytes(b"\x10\x20\x30" * 256) + b"\x00\x03\x00\x01",
    "act_772_count_zero.act": bytes(768) + b"\x00\x00\xff\xff",
    # What the repair of RIFF palettes takes and refuses: chunks before and
    # after the data, with pad bytes, and a second data chunk.
    "list_before_data.pal": b"RIFF" + struct.pack("<I", 4 + 13 + 1 + 8 + 16) + b"PAL LIST" + struct.pack("<I", 5)
                            + b"INFOx\x00" + b"data" + struct.pack("<I", 16) + record(three),
    "plth_junk_before_data.pal": b"RIFF" + struct.pack("<I", 0) + b"PAL plth" + struct.pack("<I", 4) + b"\x01" * 4
                                 + b"JUNK" + struct.pack("<I", 0) + b"data" + struct.pack("<I", 16)
                                 + record(three, count=7) + b"JUNK" + struct.pack("<I", 3) + b"abc",
    "two_data_chunks.pal": palette_file(record(three), tail=b"data" + struct.pack("<I", 16) + record(three)),
}

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)
for name, content in seeds.items():
    (corpus / name).write_bytes(content)
