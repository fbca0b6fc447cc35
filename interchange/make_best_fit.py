#!/usr/bin/env python3
"""Writes interchange/best_fit.tsv: the nearest ASCII text of each character
that a spreadsheet or a word processor puts in a text and a code page may
lack. Two sources, and nothing typed row by row:

- the typographic characters that editors substitute as one types (quotes,
  dashes, the ellipsis, spaces), the letters that have no decomposition
  (oe, ss, o with a stroke...) and a few signs, each by the ASCII text that
  was typed before the substitution or that the letter is written as
  without it (the list below);
- Unicode's compatibility decomposition (NFKD) with its combining marks
  taken off, where that leaves ASCII letters or digits: accented letters,
  ligatures, fractions, superscripts.

Run: python3 interchange/make_best_fit.py > interchange/best_fit.tsv
"""
import unicodedata

TYPED = {
    # Quotes and primes, as typed before an editor curled them.
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'", 0x2032: "'", 0x2035: "'",
    0x201C: '"', 0x201D: '"', 0x201E: '"', 0x201F: '"', 0x2033: '"', 0x2036: '"',
    0x00AB: '"', 0x00BB: '"', 0x2039: "'", 0x203A: "'",
    # Hyphens, dashes and the minus sign.
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2015: "-",
    0x2212: "-", 0x00AD: "",
    # The ellipsis and the bullets.
    0x2026: "...", 0x2022: "*", 0x2023: "*", 0x2043: "-", 0x00B7: ".",
    # Spaces, and the characters of no width.
    0x00A0: " ", 0x2002: " ", 0x2003: " ", 0x2004: " ", 0x2005: " ", 0x2006: " ",
    0x2007: " ", 0x2008: " ", 0x2009: " ", 0x200A: " ", 0x202F: " ", 0x205F: " ",
    0x3000: " ", 0x200B: "", 0x200C: "", 0x200D: "", 0x2060: "", 0xFEFF: "",
    # Letters without a decomposition, as they are written without them.
    0x00C6: "AE", 0x00E6: "ae", 0x0152: "OE", 0x0153: "oe", 0x00DF: "ss", 0x1E9E: "SS",
    0x00D8: "O", 0x00F8: "o", 0x0110: "D", 0x0111: "d", 0x00D0: "D", 0x00F0: "d",
    0x0141: "L", 0x0142: "l", 0x00DE: "TH", 0x00FE: "th", 0x0131: "i", 0x0126: "H",
    0x0127: "h", 0x0166: "T", 0x0167: "t", 0x014A: "N", 0x014B: "n", 0x0138: "q",
    # Signs, by their ISO 4217 code or as typed.
    0x20AC: "EUR", 0x00A3: "GBP", 0x20BD: "RUB", 0x20B9: "INR", 0x00A9: "(C)",
    0x00AE: "(R)", 0x00D7: "x", 0x00F7: "/", 0x00B1: "+/-", 0x2044: "/",
    0x2190: "<-", 0x2192: "->", 0x2264: "<=", 0x2265: ">=", 0x2260: "/=",
}

RANGES = [(0x00A0, 0x024F), (0x1E00, 0x1EFF), (0x2000, 0x215F), (0xFB00, 0xFB06)]


def decomposed(c):
    text = "".join(ch for ch in unicodedata.normalize("NFKD", chr(c))
                   if not unicodedata.combining(ch))
    text = text.replace("\u2044", "/")
    if text == chr(c) or not text.isascii() or not any(ch.isalnum() for ch in text):
        return None
    return text


rows = dict(TYPED)
for first, last in RANGES:
    for c in range(first, last + 1):
        if c in rows or unicodedata.category(chr(c)) == "Cn":
            continue
        text = decomposed(c)
        if text is not None:
            rows[c] = text

print("# The nearest ASCII text of a character, for ornimport --best-fit. Made by")
print("# interchange/make_best_fit.py from Unicode " + unicodedata.unidata_version +
      " (Python's unicodedata): its decompositions, and the")
print("# characters editors substitute as one types, by what was typed. Never edited by hand.")
print("unicode\tbest_fit\tname")
for c in sorted(rows):
    print("U+%04X\t%s\t%s" % (c, rows[c], unicodedata.name(chr(c))))
