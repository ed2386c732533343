#!/usr/bin/env python3
"""Writes data/ueb-symbols.tsv: the characters beyond the UEB table's 8-bit
set (and its cp1252 places: the euro, bullet and trade mark signs have
theirs) that UEB has a sign for, each with its Unicode name, its UEB braille
(six-dot braille ASCII), the British code's sign where it has one, and the
rule of The Rules of Unified English Braille (2013) behind it.

    python3 data/tools/make_ueb_symbols.py > data/ueb-symbols.tsv

The UTF-8 reader (translator/utf8_source.cpp, kUebSymbols) brings each of
these characters into a table that has the escape byte 0x81 as that byte
and two characters that number it in this file's order; make_ueb.py gives
each number its rule. Accented letters are built by Unicode decomposition:
the base letter and its combining marks, each mark UEB's modifier before
the letter (4.2.1), so any Latin letter with those marks is covered.
"""
import sys
import unicodedata

# Modifiers (4.2.1): the combining mark and UEB's sign, written before the
# letter it modifies.
MODIFIERS = {
    0x0301: '^/',   # acute
    0x0306: '^+',   # breve
    0x030C: '^V',   # caron
    0x0327: '^&',   # cedilla
    0x0302: '^%',   # circumflex
    0x0308: '^3',   # diaeresis
    0x0300: '^*',   # grave
    0x0304: '^-',   # macron
    0x030A: '^$',   # ring
    0x0303: '^]',   # tilde
}
# Letters with a stroke have no decomposition: the stroke modifier (4.2.1).
STROKED = {0x0110: 'D', 0x0111: 'D', 0x0126: 'H', 0x0127: 'H', 0x0141: 'L', 0x0142: 'L',
           0x0166: 'T', 0x0167: 'T', 0x0180: 'B', 0x01B5: 'Z', 0x01B6: 'Z'}

# Greek letters (4.5.1): dot 46 before the letter's sign.
GREEK = {'ALPHA': 'A', 'BETA': 'B', 'GAMMA': 'G', 'DELTA': 'D', 'EPSILON': 'E', 'ZETA': 'Z',
         'ETA': ':', 'THETA': '?', 'IOTA': 'I', 'KAPPA': 'K', 'LAMDA': 'L', 'MU': 'M',
         'NU': 'N', 'XI': 'X', 'OMICRON': 'O', 'PI': 'P', 'RHO': 'R', 'SIGMA': 'S',
         'FINAL SIGMA': 'S', 'TAU': 'T', 'UPSILON': 'U', 'PHI': 'F', 'CHI': '&', 'PSI': 'Y',
         'OMEGA': 'W'}

# Other signs: code point, UEB sign, British sign ('' if it has none), rule.
SIGNS = [
    (0x2013, ',-', '-', '7.2'),        # en dash: the dash
    (0x2014, ',-', '--', '7.2'),       # em dash: the dash
    (0x2015, ',-', '--', '7.2'),       # horizontal bar
    (0x2E3A, '",-', '', '7.2'),        # two-em dash: the long dash
    (0x2212, '"-', '-', '3.17'),       # minus
    (0x2236, '3', '3', '3.17'),        # ratio
    (0x2237, '33', '', '3.17'),        # proportion
    (0x2264, '@<"7', '', 'GTM comparison'),     # less-than or equal to
    (0x2265, '@>"7', '', 'GTM comparison'),     # greater-than or equal to
    (0x2260, '"7@*', '', 'GTM comparison'),     # not equal: equals with a stroke
    (0x2248, '@9@9', '', 'GTM comparison'),     # almost equal
    (0x221A, '%', '', 'GTM roots'),        # square root
    (0x221E, '=', '', 'GTM comparison'),        # infinity
    (0x2032, '7', "'", '3.11'),        # prime: feet, minutes
    (0x2033, '77', '"', '3.11'),       # double prime: inches, seconds
    (0x2034, '777', '', '3.11'),       # triple prime
    (0x2020, '@,?', '', '3.3'),        # dagger
    (0x2021, '@,]', '', '3.3'),        # double dagger
    (0x2023, '_4', '99', '3.5'),       # triangular bullet
    (0x2117, '^P', '', '3.8'),         # sound recording copyright
    (0x2190, '\\[', '', '3.2'),        # arrows: the arrow indicator and its direction
    (0x2191, '\\+', '', '3.2'),
    (0x2192, '\\O', '', '3.2'),
    (0x2193, '\\%', '', '3.2'),
    (0x20A3, '@F', '', '3.10'),        # franc
    (0x20A6, '@N', '', '3.10'),        # naira
    (0x2030, '.00', '', '3.21'),       # per mille
    (0x2640, '^X', '', '3.16'),        # female
    (0x2642, '^Y', '', '3.16'),        # male
    (0x266D, '#<', '', '3.18'),        # flat
    (0x266E, '#*', '', '3.18'),        # natural
    (0x266F, '#%', '', '3.18'),        # sharp
    (0x3003, '"1', '', '3.12'),        # ditto mark
    (0x25CB, '$=', '', '3.22'),        # circle: the shape indicator and its shape
    (0x25A1, '$#D', '', '3.22'),       # square
    (0x25B3, '$#C', '', '3.22'),       # triangle
    (0x2713, '@?', '', '3.26'),        # check mark, a sign the UEB lists as transcriber-defined
]
# Superscript and subscript digits (3.24): the level indicator, then the
# number with its numeric indicator.
SUPER = {0x00B9: 1, 0x00B2: 2, 0x00B3: 3, **{0x2070 + d: d for d in (0, 4, 5, 6, 7, 8, 9)}}
SUB = {0x2080 + d: d for d in range(10)}
DIGIT = 'JABCDEFGHI'


def fraction_sign(num, den):
    # Simple numeric fractions (section 6 and the technical guidelines): the
    # numeric indicator, numerator, fraction line, denominator, one number.
    return '#' + ''.join(DIGIT[int(c)] for c in str(num)) + '/' + \
        ''.join(DIGIT[int(c)] for c in str(den))


def letter_with_marks(cp):
    d = unicodedata.normalize('NFD', chr(cp))
    base, marks = d[0], d[1:]
    if not ('A' <= base.upper() <= 'Z') or not marks or any(ord(m) not in MODIFIERS for m in marks):
        return None
    sign = ''.join(MODIFIERS[ord(m)] for m in marks) + base.upper()
    return (',' if base.isupper() else '') + sign


def rows():
    out = []
    # accented and modified Latin letters outside Latin-1
    for cp in list(range(0x0100, 0x0250)) + list(range(0x1E00, 0x1F00)):
        if cp in STROKED:
            up = unicodedata.name(chr(cp)).startswith('LATIN CAPITAL')
            out.append((cp, (',' if up else '') + '@*' + STROKED[cp], '', '4.2.1'))
            continue
        sign = letter_with_marks(cp)
        if sign and len(sign) <= 7:
            out.append((cp, sign, '', '4.2.1'))
    # Greek
    for cp in range(0x0391, 0x03CA):
        name = unicodedata.name(chr(cp), '')
        for cap, prefix in (('GREEK CAPITAL LETTER ', ',.'), ('GREEK SMALL LETTER ', '.')):
            if name.startswith(cap) and name[len(cap):] in GREEK:
                out.append((cp, prefix + GREEK[name[len(cap):]], '.' + GREEK[name[len(cap):]],
                            '4.5.1'))
    for cp, d in sorted(SUPER.items()):
        out.append((cp, '9#' + DIGIT[d], '', '3.24'))
    for cp, d in sorted(SUB.items()):
        out.append((cp, '5#' + DIGIT[d], '', '3.24'))
    for cp in range(0x2150, 0x2160):
        v = unicodedata.numeric(chr(cp), None)
        name = unicodedata.name(chr(cp))
        if v is None or 'FRACTION' not in name:
            continue
        parts = unicodedata.normalize('NFKD', chr(cp)).split('\u2044')
        if len(parts) != 2 or not parts[0].isdigit() or not parts[1].isdigit():
            continue   # the numerator one alone
        num, den = int(parts[0]), int(parts[1])
        out.append((cp, fraction_sign(num, den), '', 'sec. 6, fractions'))
    for cp, u, b, r in SIGNS:
        out.append((cp, u, b, r))
    out.sort()
    assert len({r[0] for r in out}) == len(out), 'a code point twice'
    assert len(out) <= 1024, 'more symbols than two escape digits number'
    return out


def cpp_array():
    """The code points in file order, as utf8_source.cpp holds them."""
    cps = ['0x%04X,' % r[0] for r in rows()]
    lines = []
    for i in range(0, len(cps), 10):
        lines.append('    ' + ' '.join(cps[i:i + 10]))
    return '\n'.join(lines) + '\n'


def main():
    if sys.argv[1:] == ['--cpp']:
        sys.stdout.write(cpp_array())
        return
    print('# code\tname\tUEB\tBritish\trule')
    for cp, u, b, r in rows():
        print('U+%04X\t%s\t%s\t%s\t%s' % (cp, unicodedata.name(chr(cp)), u, b, r))


if __name__ == '__main__':
    main()
