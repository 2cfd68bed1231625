#!/usr/bin/env python3
"""Prints the upper-case table of fileops/WindowsLetterCase.cpp: Unicode's simple (one character for one)
upper-case mappings of the Basic Multilingual Plane, as runs of characters that map by the same distance,
every character or every second one. Windows compares file names by such a table of one character for one
(each volume keeps the one it was formatted with). Left out are the two mappings that reach ASCII from
outside it, dotless i to I and long s to S: of those the check would rather miss a clash than report one
that a volume's table may not make."""
import unicodedata

runs = []

for c in range(0x10000):
    if 0xD800 <= c < 0xE000:
        continue

    upper = chr(c).upper()

    if len(upper) != 1 or ord(upper) == c or ord(upper) >= 0x10000 or (c >= 0x80 and ord(upper) < 0x80):
        continue

    delta = ord(upper) - c

    if runs:
        first, last, runDelta, step = runs[-1]

        if runDelta == delta and c - last in (1, 2) and step in (0, c - last):
            runs[-1] = (first, c, delta, c - last)
            continue

    runs.append((c, c, delta, 0))

print(f"        // Unicode {unicodedata.unidata_version}, {len(runs)} runs: first, last, distance, step (tools/upper-case-table.py)")

for first, last, delta, step in runs:
    print(f"        {{0x{first:04X}, 0x{last:04X}, {delta}, {max(step, 1)}}},")
