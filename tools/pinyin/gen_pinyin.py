#!/usr/bin/env python3
"""Writes foundation/PinYinData.cpp, the constant tables behind GetPinyinInitials.

Run by hand when the tables need to change; the normal build only compiles the committed output and needs no ICU:

    python3 tools/pinyin/gen_pinyin.py            # rewrites foundation/PinYinData.cpp
    python3 tools/pinyin/gen_pinyin.py --check    # fails when the committed file differs from a fresh run

Needs Python 3 and ICU's command line tool `uconv` (Debian: icu-devtools).

LetterTable: one letter per cell of the GB2312 hanzi area (rows 16 to 87, 94 cells each, 6768 cells).
  Level 1 (rows 16 to 55) is ordered by reading, so its letters follow from the code where each initial
  letter begins. Level 2 (rows 56 to 87) is ordered by radical: each character's letter comes from ICU's
  Han-Latin reading. The five empty cells at the end of row 55 hold "?".
SimplifiedChars: the level-1 hanzi in code order, without 妓 and 恰 (3753 characters).
TraditionalChars: position by position the traditional form (ICU Hans-Hant) of SimplifiedChars, or the character
  itself where the traditional form is the same, is no GBK character, or would collide with another character of
  the list. Four forms are meant to occur twice (沈, 矽, 三, 著), see FORCED below.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUTPUT = os.path.join(ROOT, "foundation", "PinYinData.cpp")

# First code of each initial letter in level 1 of GB2312 (which is sorted by reading). I, U and V begin no reading.
LEVEL1_BOUNDARIES = [
    (0xB0A1, "A"), (0xB0C5, "B"), (0xB2C1, "C"), (0xB4EE, "D"), (0xB6EA, "E"), (0xB7A2, "F"), (0xB8C1, "G"),
    (0xB9FE, "H"), (0xBBF7, "J"), (0xBFA6, "K"), (0xC0AC, "L"), (0xC2E8, "M"), (0xC4C3, "N"), (0xC5B6, "O"),
    (0xC5BE, "P"), (0xC6DA, "Q"), (0xC8BB, "R"), (0xC8F6, "S"), (0xCBFA, "T"), (0xCDDA, "W"), (0xCEF4, "X"),
    (0xD1B9, "Y"), (0xD4D1, "Z"),
]
LEVEL1_LAST = 0xD7F9

# Traditional forms fixed by hand: each of these is a character of the list itself as well.
FORCED = {"沉": "沈", "硅": "矽", "叁": "三", "着": "著"}
OMITTED = {"妓", "恰"}


def gbk_code(ch):
    b = ch.encode("gbk")
    return b[0] * 256 + b[1] if len(b) == 2 else -1


def uconv(transform, chars):
    text = "\n".join(chars) + "\n"
    out = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", transform], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8")
    lines = out.split("\n")[: len(chars)]
    if len(lines) != len(chars):
        sys.exit("uconv answered %d lines for %d characters" % (len(lines), len(chars)))
    return lines


def level1_letter(code):
    letter = None
    for start, l in LEVEL1_BOUNDARIES:
        if code >= start:
            letter = l
    return letter


def build():
    cells = []  # (code, char or None)
    for b1 in range(0xB0, 0xF8):
        for b2 in range(0xA1, 0xFF):
            code = b1 * 256 + b2
            try:
                cells.append((code, bytes([b1, b2]).decode("gb2312")))
            except UnicodeDecodeError:
                cells.append((code, None))
    assert len(cells) == 6768

    readings = uconv("Han-Latin; Latin-ASCII; Upper", [c or "?" for _, c in cells])
    letters = []
    level1_disagree = 0
    level2_missing = []
    for (code, ch), reading in zip(cells, readings):
        icu_letter = reading[:1] if reading[:1].isascii() and reading[:1].isalpha() else None
        if ch is None:
            letters.append("?")
        elif code <= LEVEL1_LAST:
            letter = level1_letter(code)
            if icu_letter != letter:
                level1_disagree += 1
            letters.append(letter)
        else:
            letter = icu_letter
            if letter is None or letter in "IUV":
                level2_missing.append(ch)
                letter = "?"
            letters.append(letter)
    if level2_missing:
        sys.exit("no reading for level-2 characters: " + "".join(level2_missing) + "")
    letter_table = "".join(letters)

    simplified = [ch for code, ch in cells if ch is not None and code <= LEVEL1_LAST and ch not in OMITTED]
    assert len(simplified) == 3753, len(simplified)
    traditional_icu = uconv("Hans-Hant", simplified)
    simplified_set = set(simplified)
    traditional = []
    for s, t in zip(simplified, traditional_icu):
        if s in FORCED:
            t = FORCED[s]
        elif len(t) != 1 or gbk_code(t) < 0 or t in simplified_set:
            t = s
        traditional.append(t)
    # Every form but the four forced ones must be unique, so that a traditional form reads as one character:
    # where two simplified characters share one traditional form, the later one keeps its own form.
    first_at = {}
    for i, t in enumerate(traditional):
        if t in first_at and t not in FORCED.values():
            traditional[i] = simplified[i]
        first_at.setdefault(traditional[i], i)
    counts = {}
    for t in traditional:
        counts[t] = counts.get(t, 0) + 1
    dups = sorted(t for t, n in counts.items() if n > 1)
    if dups != sorted(FORCED.values()) or any(counts[t] != 2 for t in dups):
        sys.exit("unexpected repeated traditional forms: " + "".join(dups))
    same = sum(1 for s, t in zip(simplified, traditional) if s == t)
    stats = "level 1: %d cells where ICU's reading starts differently (polyphones); traditional = simplified at %d of 3753" % (
        level1_disagree, same)
    return letter_table, simplified, traditional, stats


def cpp_string(chars, per_line):
    lines = []
    for i in range(0, len(chars), per_line):
        lines.append('    "' + "".join(chars[i:i + per_line]) + '"')
    return "\n".join(lines)


def render(letter_table, simplified, traditional):
    return """// Generated by tools/pinyin/gen_pinyin.py. Do not edit by hand: change the generator and run it again.
#include "PinYinData.h"

namespace pinyin_data {

// clang-format off
// 6768 letters, one per cell of the GB2312 hanzi area: index (b1 - 0xB0) * 94 + (b2 - 0xA1).
const char LetterTable[] =
%s;

// The GB2312 level-1 hanzi in code order (without two characters), 3753 UTF-8 characters.
const char SimplifiedChars[] =
%s;

// Position by position the traditional form of SimplifiedChars, 3753 UTF-8 characters.
const char TraditionalChars[] =
%s;
// clang-format on

} // namespace pinyin_data
""" % (cpp_string(letter_table, 94), cpp_string(simplified, 40), cpp_string(traditional, 40))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed file instead of writing")
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()
    letter_table, simplified, traditional, stats = build()
    text = render(letter_table, simplified, traditional)
    print(stats)
    if args.check:
        with open(args.output, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("%s differs from a fresh run of the generator" % args.output)
        print("%s is up to date" % args.output)
        return
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print("wrote %s" % args.output)


if __name__ == "__main__":
    main()
