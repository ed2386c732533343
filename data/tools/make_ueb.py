#!/usr/bin/env python3
"""Writes data/ueb.txt, the Unified English Braille table (grade 1 and
grade 2, six-dot braille ASCII), in the text table format that tablecomp
reads.

    python3 data/tools/make_ueb.py > data/ueb.txt

The table has the layout of the British one (data/tools/make_english.py):
the same state variables 3, 5 and 10 for grade 1, "$asc" and "$alt", the
same paragraph and format-code rules. What differs is the code: capitals
always shown, by the window's capital feature (flag 0x20: the capital
sign '^' once for a letter, twice for a word, three times for a passage,
byte 1E for the terminator), the numeric indicator with numeric mode, the
grade 1 symbol indicator, UEB punctuation and the UEB contraction set.
data/README.md explains the state variables, classes and sections.
"""
import ast
import os
import sys

# --- state variables (1-based) ---------------------------------------------
NUM, WSB, G1, WORD, ASC, CODE, BEGUN, LFODD, LFSEEN, ALT, AFTERLOW, SQOPEN, AFTERQ, G1NUM = \
    range(1, 15)
NSV = 14
# G1NUM: the grade 1 mode that a numeric indicator sets, which holds for the
# rest of the symbols-sequence, through letters, until a space, hyphen or dash
# (6.1.1, 6.5: grade 1 mode set by a numeric indicator; no contraction
# follows a number: 1st #AST, 4th #DTH).

REAL = {WSB: 'R', CODE: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R', AFTERLOW: 'R', AFTERQ: 'R'}
def real(**kw):
    t = dict(REAL)
    for k, v in kw.items():
        t[globals()[k]] = v
    return t
G2 = {G1: 'N', ASC: 'N', ALT: 'N', G1NUM: 'N'}
# ASC is computer text in grade 1 (addresses, file paths, "$asc" spans): the
# translator marks them (translator/addresses.cpp) and the marks' rules
# toggle ASC. UEB writes such text with its own signs (no computer braille),
# so every rule of text fires there and only the contractions, the grade 1
# symbol indicator and the format codes wait for its end.
TXT = {ALT: 'N'}
def cond(base, **kw):
    c = dict(base)
    for k, v in kw.items():
        c[globals()[k]] = v
    return c

CLASSES = [
    # character classes: the class of a sign written alone, and the classes
    # that right contexts test
    ('NL',       None, {NUM: 'R', WORD: 'R', WSB: 'R', CODE: 'R', BEGUN: 'S',
                        LFODD: 'T', LFSEEN: 'S', AFTERLOW: 'R', AFTERQ: 'R', G1NUM: 'R'}),   # space: a kept line end
    ('LETTER',   None, real(NUM='R', WORD='S')),
    ('DIGIT',    None, real(NUM='S', WORD='S', G1NUM='S')),
    ('CLOSE',    None, real(NUM='R', WORD='S')),    # lower punctuation: . , ; : ! ? " '
    ('OPEN',     None, real(NUM='R', WORD='R')),    # opening marks, hyphen, oblique
    ('NEUTRAL',  None, {}),                         # the soft hyphen
    ('DOLLAR',   None, real(NUM='R', WORD='S')),    # the format start '$'
    ('SIGN',     None, real(NUM='R', WORD='S')),    # closing brackets, other signs
    # the capital indicators and terminator: end numeric mode, keep the word
    ('CAPS',     None, {NUM: 'R', CODE: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R'}),
    # rule classes
    ('SPACE',    None, {NUM: 'R', WORD: 'R', WSB: 'R', CODE: 'R', BEGUN: 'S', AFTERLOW: 'R',
                        AFTERQ: 'R', G1NUM: 'R'}),
    ('G2',       G2, real(NUM='R', WORD='S')),
    ('G2WORD',   cond(G2, WORD='N', WSB='N'), real(NUM='R', WORD='S')),
    ('G2MID',    cond(G2, WORD='Y'), real(NUM='R', WORD='S')),
    ('WSBLOCK',  cond(G2, WORD='N', WSB='N'), {WSB: 'S'}),
    ('G2LOWER',  cond(G2, WORD='N', WSB='N', AFTERLOW='N'), real(NUM='R', WORD='S')),
    ('G2AFTER',  cond(G2, WORD='N', AFTERQ='Y'), real(NUM='R', WORD='S')),
    ('G2START',  cond(G2, WORD='N'), real(NUM='R', WORD='S')),
    ('NUMSTART', cond(TXT, NUM='N'), real(NUM='S', WORD='S', G1NUM='S')),
    ('AFTERNUM', cond(TXT, NUM='Y'), real(NUM='R', WORD='S')),
    ('ALONE',    cond(G2, WORD='N'), real(NUM='R', WORD='S')),
    ('OPENQ',    cond(TXT, WORD='N'), real(NUM='R', WORD='R', AFTERLOW='S', AFTERQ='S')),
    ('INWORD',   cond(TXT, WORD='Y'), real(NUM='R', WORD='S')),
    ('INNUM',    cond(TXT, NUM='Y'), real(NUM='S', WORD='S', G1NUM='S')),
    ('TEXT',     TXT, real(NUM='R', WORD='S')),
    ('TEXTOPEN', TXT, real(NUM='R', WORD='R')),
    ('LOWOPEN',  TXT, real(NUM='R', WORD='R', AFTERLOW='S', G1NUM='R')),   # hyphen, dash: no lower wordsign next
    ('FORMAT',   {ASC: 'N'}, {CODE: 'S', WSB: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R',
                              G1NUM: 'R'}),   # a code ends a symbols-sequence
    ('FORMATP',  {ASC: 'N', LFODD: 'N', LFSEEN: 'Y'},
                 {CODE: 'S', WSB: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R', G1NUM: 'R'}),
    # the marks of computer text: ASC toggled, nothing else (the next
    # character still opens the paragraph or the document)
    ('ASCMODE',  None, {ASC: 'T', WSB: 'R'}),
    ('ALTMODE',  {ASC: 'N'}, {ALT: 'T', BEGUN: 'S'}),
    ('PARA',     {LFODD: 'N', LFSEEN: 'Y'}, {LFODD: 'R', LFSEEN: 'R', BEGUN: 'S', SQOPEN: 'R',
                                          G1NUM: 'R'}),
    ('BEGIN',    {BEGUN: 'N'}, {NUM: 'R', WORD: 'R', BEGUN: 'S'}),
    ('ENDCODE',  {CODE: 'Y'}, real(NUM='R', WORD='R', G1NUM='R')),
    ('OPENSQ',   cond(TXT, WORD='N'), real(NUM='R', WORD='R', AFTERLOW='S', AFTERQ='S',
                                          SQOPEN='S')),
    ('CLOSESQ',  cond(TXT, SQOPEN='Y'), real(NUM='R', WORD='S', SQOPEN='R')),
]
CLS = {name: i + 1 for i, (name, _, _) in enumerate(CLASSES)}

# --- right-context classes --------------------------------------------------
RCC = [
    ('L', 'letter follows', ['LETTER', 'CAPS', 'NEUTRAL', 'DIGIT']),   # or a digit: B2B
    ('D', 'digit follows', ['DIGIT']),
    ('F', 'code follows', ['DOLLAR']),
    ('P', 'lower punctuation', ['CLOSE', 'OPEN']),   # a lower wordsign may not touch it
    ('C', 'closing mark', ['CLOSE']),
]

# --- braille ASCII ------------------------------------------------------------
def digit_letter(d):
    return 'J' if d == '0' else chr(ord('A') + ord(d) - ord('1'))

CAPSIGN = '^'       # inserted by the window: once, twice or three times
CAPSTERM = '\x1e'   # inserted by the window: the capitals terminator
ALNUMSIGN = '\0'    # no alphanumeric sign in UEB: the numeric indicator does its work

ALPHA = [(' ', 'NL', ' ', ' ', ' ')]
for c in 'ABCDEFGHIJKLMNOPQRSTUVWXYZ':
    ALPHA.append((c, 'LETTER', c, c, c))
for d in '1234567890':
    ALPHA.append((d, 'DIGIT', d, digit_letter(d), d))

# UEB punctuation and signs: (symbol, class, sign). A sign of one cell is
# the symbol's single sign; longer ones are rules.
PUNCTUATION = [
    ('.', 'CLOSE', '4'), (',', 'CLOSE', '1'), (';', 'CLOSE', '2'), (':', 'CLOSE', '3'),
    ('?', 'CLOSE', '8'), ('!', 'CLOSE', '6'), ('"', 'CLOSE', '0'), ("'", 'CLOSE', "'"),
    ('-', 'OPEN', '-'),
    ('(', 'OPEN', '"<'), (')', 'SIGN', '">'), ('[', 'OPEN', '.<'), (']', 'SIGN', '.>'),
    ('{', 'OPEN', '_<'), ('}', 'SIGN', '_>'),
    ('/', 'CAPS', '_/'),   # of the letter's right context: him/her, a/b
]
SYMBOLS = [
    ('*', '"9'), ('&', '@&'), ('%', '.0'), ('#', '_?'), ('@', '@A'), ('+', '"6'),
    ('=', '"7'), ('<', '@<'), ('>', '@>'), ('\\', '_*'), ('_', '.-'), ('~', '@9'),
    ('|', '_\\'),   # vertical line, as the symbols list writes it (dots 456, 1256)
    ('\xa3', '@L'), ('\xa2', '@C'), ('\xa5', '@Y'), ('\x80', '@E'),   # pound, cent, yen, euro
    ('\xa9', '^C'), ('\xae', '^R'), ('\xa7', '^S'), ('\xb6', '^P'), ('\xb0', '^J'),
    ('\xd7', '"8'), ('\xf7', '"/'), ('\xb1', '_6'), ('\x95', '_4'),   # times, divide, plus-minus, bullet
    ('\xb5', '.M'),   # micro: Greek mu
    ('\x99', '^T'),   # trade mark
]
for s, k, sg in PUNCTUATION:
    ALPHA.append((s, k, sg[-1], sg[-1], s))
for s, sg in SYMBOLS:
    ALPHA.append((s, 'SIGN', sg[-1], sg[-1], sg[-1] if s >= '\x80' else s))
ALPHA.append((CAPSIGN, 'CAPS', ',', ',', '^'))
ALPHA.append((CAPSTERM, 'CAPS', "'", "'", '\0'))
ALPHA.append(('$', 'DOLLAR', 'S', 'S', '$'))
# cp1252 quotes, dashes and ellipsis
for sym, k, sg in [('\x91', 'OPEN', "'"), ('\x92', 'CLOSE', "'"), ('\x93', 'OPEN', '8'),
                   ('\x94', 'CLOSE', '0'), ('\x96', 'OPEN', '-'), ('\x97', 'OPEN', '-'),
                   ('\x85', 'CLOSE', '4')]:
    ALPHA.append((sym, k, sg, sg, sg))

# Accented letters: the UEB modifier (dots 4 or 45 and a sign) before the
# plain letter; the window puts the capital sign before the modifier. No
# contraction takes in an accented letter.
ACUTE, GRAVE, CIRCUMFLEX, TILDE, DIAERESIS, CEDILLA, RING, STROKE = \
    '^/', '^*', '^%', '^]', '^3', '^&', '^$', '@*'
ACCENTED = {}
for base, marks in [('A', [('\xc0', GRAVE), ('\xc1', ACUTE), ('\xc2', CIRCUMFLEX), ('\xc3', TILDE),
                           ('\xc4', DIAERESIS), ('\xc5', RING)]),
                    ('C', [('\xc7', CEDILLA)]),
                    ('E', [('\xc8', GRAVE), ('\xc9', ACUTE), ('\xca', CIRCUMFLEX), ('\xcb', DIAERESIS)]),
                    ('I', [('\xcc', GRAVE), ('\xcd', ACUTE), ('\xce', CIRCUMFLEX), ('\xcf', DIAERESIS)]),
                    ('N', [('\xd1', TILDE)]),
                    ('O', [('\xd2', GRAVE), ('\xd3', ACUTE), ('\xd4', CIRCUMFLEX), ('\xd5', TILDE),
                           ('\xd6', DIAERESIS), ('\xd8', STROKE)]),
                    ('U', [('\xd9', GRAVE), ('\xda', ACUTE), ('\xdb', CIRCUMFLEX), ('\xdc', DIAERESIS)]),
                    ('Y', [('\xdd', ACUTE)])]:
    for ch, mark in marks:
        ACCENTED[ch] = mark + base
        ACCENTED[chr(ord(ch) + 0x20)] = mark + base
ACCENTED['\xff'] = DIAERESIS + 'Y'
# ligature as two letters with the ligature indicator, sharp s, eth and thorn
for ch, sign in [('\xc6', 'A^6E'), ('\xe6', 'A^6E'), ('\xdf', 'SS'), ('\xd0', '^D'),
                 ('\xf0', '^D'), ('\xde', '^?'), ('\xfe', '^?')]:
    ACCENTED[ch] = sign
for ch in sorted(ACCENTED):
    b = ACCENTED[ch][-1]
    ALPHA.append((ch, 'LETTER', b, b, b))
FRACTIONS = [('\xbc', '#A/D'), ('\xbd', '#A/B'), ('\xbe', '#C/D')]
for ch, sign in FRACTIONS:
    ALPHA.append((ch, 'SIGN', sign[-1], sign[-1], sign[-1]))
ALPHA.append(('\xab', 'OPEN', '8', '8', '8'))
ALPHA.append(('\xbb', 'CLOSE', '0', '0', '0'))
ALPHA.append(('\xa0', 'NL', ' ', ' ', ' '))
ALPHA.append(('\xad', 'NEUTRAL', '\0', '\0', '\0'))
# The characters beyond the 8-bit set (data/ueb-symbols.tsv, by
# make_ueb_symbols.py): the UTF-8 reader gives a table that has the escape
# byte each of them as the byte and its number in the file, in two of
# ESCAPE_DIGITS (translator/utf8_source.cpp). The byte is of the letters'
# class, so that a letter before an accented letter does not stand alone.
ESCAPE = '\x81'
ESCAPE_DIGITS = '0123456789!#%&()*+,-./:;<=>?@[]_'
def escaped_symbols():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ueb-symbols.tsv')
    out = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#'):
                continue
            code, name, ueb, _british, rule_no = line.rstrip('\n').split('\t')
            # A capital letter's capital sign is the window's, as for any
            # capital letter (8.2), so that a capitals word has one: ŁÓDŹ.
            if 'CAPITAL LETTER' in name and ueb.startswith(','):
                ueb = ueb[1:]
            out.append((int(code[2:], 16), ueb, rule_no))
    return out
ESCAPED = escaped_symbols()
# (not the alphabet's last symbol, whose group only the first rule of is read)
ALPHA.insert(next(i for i, a in enumerate(ALPHA) if a[0] == '\xa0'),
             (ESCAPE, 'LETTER', '\0', '\0', '\0'))
TERMINATOR = '\x7f'

# --- rules ------------------------------------------------------------------
RULES = {}
def rule(inp, out, cls, shift=None, rcc=' '):
    if shift is None:
        shift = len(inp)
    RULES.setdefault(inp[0], []).append((inp, rcc, cls, shift, out))

PARA_OUT = '\x01P '
for sym, *_ in ALPHA:
    if sym != '$':
        rule(sym, PARA_OUT, 'PARA', 0)

rule(' ', '', 'BEGIN', 1, rcc='F')
rule(' ', '\x01B2 ', 'BEGIN', 1)
# a spaced dash is a spaced dash, as print uses it; a spaced hyphen stays
# a spaced hyphen (7.2.5)
for d in '\x96\x97':
    rule(' ' + d + ' ', ' ,- ', 'LOWOPEN', 3)
rule(' ', ' ', 'SPACE', 1)

# --- grade 2 ----------------------------------------------------------------
# Alphabetic, strong, initial-letter wordsigns and shortforms: whole words
# only (a letter after them stops them: WSBLOCK).
ALPHABETIC_WORDSIGNS = [
    ('BUT', 'B'), ('CAN', 'C'), ('DO', 'D'), ('EVERY', 'E'), ('FROM', 'F'),
    ('GO', 'G'), ('HAVE', 'H'), ('JUST', 'J'), ('KNOWLEDGE', 'K'),
    ('LIKE', 'L'), ('MORE', 'M'), ('NOT', 'N'), ('PEOPLE', 'P'),
    ('QUITE', 'Q'), ('RATHER', 'R'), ('SO', 'S'), ('THAT', 'T'), ('US', 'U'),
    ('VERY', 'V'), ('WILL', 'W'), ('IT', 'X'), ('YOU', 'Y'), ('AS', 'Z'),
]
STRONG_WORDSIGNS = [
    ('CHILD', '*'), ('SHALL', '%'), ('THIS', '?'), ('WHICH', ':'),
    ('OUT', '\\'), ('STILL', '/'),
]
INITIAL_LETTER_WORDS = [
    ('DAY', '"D'), ('EVER', '"E'), ('FATHER', '"F'), ('HERE', '"H'),
    ('KNOW', '"K'), ('LORD', '"L'), ('MOTHER', '"M'), ('NAME', '"N'),
    ('ONE', '"O'), ('PART', '"P'), ('QUESTION', '"Q'), ('RIGHT', '"R'),
    ('SOME', '"S'), ('TIME', '"T'), ('UNDER', '"U'), ('WORK', '"W'),
    ('YOUNG', '"Y'), ('THERE', '"!'), ('CHARACTER', '"*'),
    ('THROUGH', '"?'), ('WHERE', '":'), ('OUGHT', '"\\'),
    ('UPON', '^U'), ('WORD', '^W'), ('THESE', '^!'), ('THOSE', '^?'),
    ('WHOSE', '^:'), ('CANNOT', '_C'), ('HAD', '_H'), ('MANY', '_M'),
    ('SPIRIT', '_S'), ('THEIR', '_!'), ('WORLD', '_W'),
]
SHORTFORMS = [
    ('ABOUT', 'AB'), ('ABOVE', 'ABV'), ('ACCORDING', 'AC'), ('ACROSS', 'ACR'),
    ('AFTER', 'AF'), ('AFTERNOON', 'AFN'), ('AFTERWARD', 'AFW'),
    ('AGAIN', 'AG'), ('AGAINST', 'AG/'), ('ALMOST', 'ALM'),
    ('ALREADY', 'ALR'), ('ALSO', 'AL'), ('ALTHOUGH', 'AL?'),
    ('ALTOGETHER', 'ALT'), ('ALWAYS', 'ALW'), ('BECAUSE', '2C'),
    ('BEFORE', '2F'), ('BEHIND', '2H'), ('BELOW', '2L'), ('BENEATH', '2N'),
    ('BESIDE', '2S'), ('BETWEEN', '2T'), ('BEYOND', '2Y'), ('BLIND', 'BL'),
    ('BRAILLE', 'BRL'), ('CHILDREN', '*N'), ('CONCEIVE', '3CV'), ('CONCEIVING', '3CVG'),
    ('COULD', 'CD'), ('DECEIVE', 'DCV'), ('DECEIVING', 'DCVG'),
    ('DECLARE', 'DCL'), ('DECLARING', 'DCLG'), ('EITHER', 'EI'), ('FIRST', 'F/'),
    ('FRIEND', 'FR'), ('GOOD', 'GD'), ('GREAT', 'GRT'), ('HERSELF', 'H]F'), ('HIM', 'HM'),
    ('HIMSELF', 'HMF'), ('IMMEDIATE', 'IMM'), ('ITS', 'XS'), ('ITSELF', 'XF'),
    ('LETTER', 'LR'), ('LITTLE', 'LL'), ('MUCH', 'M*'), ('MUST', 'M/'),
    ('MYSELF', 'MYF'), ('NECESSARY', 'NEC'), ('NEITHER', 'NEI'),
    ('ONESELF', '"OF'), ('OURSELVES', '\\RVS'), ('PAID', 'PD'),
    ('PERCEIVE', 'P]CV'), ('PERCEIVING', 'P]CVG'), ('PERHAPS', 'P]H'), ('QUICK', 'QK'),
    ('RECEIVE', 'RCV'), ('RECEIVING', 'RCVG'), ('REJOICE', 'RJC'), ('REJOICING', 'RJCG'),
    ('SAID', 'SD'), ('SHOULD', '%D'),
    ('SUCH', 'S*'), ('THEMSELVES', '!MVS'), ('THYSELF', '?YF'),
    ('TODAY', 'TD'), ('TOGETHER', 'TGR'), ('TOMORROW', 'TM'),
    ('TONIGHT', 'TN'), ('WOULD', 'WD'), ('YOUR', 'YR'), ('YOURSELF', 'YRF'),
    ('YOURSELVES', 'YRVS'),
]
# Shortforms with endings, as whole words (the list of longer words in
# which a shortform is used).
SHORTFORM_WORDS = [
    ('AFTERWARDS', 'AFWS'), ('AFTERNOONS', 'AFNS'), ('YOURS', 'YRS'),
    ('RECEIVED', 'RCVD'), ('RECEIVES', 'RCVS'), ('PERCEIVED', 'P]CVD'), ('PERCEIVES', 'P]CVS'),
    ('FRIENDS', 'FRS'), ('GREATLY', 'GRTLY'), ('GREATER', 'GRT]'), ('GREATEST', 'GRTE/'),
    ('LETTERS', 'LRS'), ('DECLARED', 'DCLD'), ('REJOICED', 'RJCD'), ('WORDS', '^WS'),
    ('BESIDES', '2SS'), ('GOODNESS', 'GD;S'), ('IMMEDIATEL', 'IMML'),
    ('CHILDREN', '*N'), ('FRIENDSHIP', 'FR%IP'), ('DECEIVED', 'DCVD'), ('CONCEIVED', '3CVD'),
]
# Letters that are a shortform, standing alone as a word: the grade 1
# indicator first (cd is no "could": ;CD).
G1_WORDS = [(w, ';' + w) for w in ['AB', 'AC', 'CD', 'PD', 'SD']]
# Groupsigns that are wordsigns standing alone are spelt there: St. is no
# "still.", en route no "enough route".
SPELT_ALONE = [(w, w) for w in ['CH', 'SH', 'TH', 'WH', 'OU', 'ST', 'EN']]
WHOLE_WORDS = ALPHABETIC_WORDSIGNS + STRONG_WORDSIGNS + INITIAL_LETTER_WORDS + \
    SHORTFORMS + SHORTFORM_WORDS + G1_WORDS + SPELT_ALONE
# Lower wordsigns: whole words, not touching lower punctuation, nor after
# an opening quote, hyphen or dash.
LOWER_WORDS = [('BE', '2'), ('ENOUGH', '5'), ('WERE', '7'), ('HIS', '8'),
               ('WAS', '0'), ('IN', '9')]
# Lower groupsigns at the start of a word, before a letter.
FIRST = [('CON', '3'), ('DIS', '4')]
# Strong contractions and groupsigns, anywhere in a word.
STRONG_GROUPSIGNS = [
    ('AND', '&'), ('FOR', '='), ('OF', '('), ('THE', '!'), ('WITH', ')'),
    ('CH', '*'), ('GH', '<'), ('SH', '%'), ('TH', '?'),
    ('WH', ':'), ('ED', '$'), ('ER', ']'), ('OU', '\\'), ('OW', '['),
    ('ST', '/'), ('AR', '>'),
]
LOWER_GROUPSIGNS = [('EN', '5'), ('IN', '9')]
INITIAL_LETTER_GROUPS = [
    ('DAY', '"D'), ('EVER', '"E'), ('FATHER', '"F'), ('HERE', '"H'), ('KNOW', '"K'),
    ('LORD', '"L'), ('MOTHER', '"M'), ('NAME', '"N'), ('ONE', '"O'),
    ('PART', '"P'), ('QUESTION', '"Q'), ('RIGHT', '"R'), ('SOME', '"S'),
    ('TIME', '"T'), ('UNDER', '"U'), ('WORK', '"W'), ('YOUNG', '"Y'),
    ('THERE', '"!'), ('CHARACTER', '"*'), ('THROUGH', '"?'),
    ('WHERE', '":'), ('OUGHT', '"\\'), ('SPIRIT', '_S'), ('THEIR', '_!'),
    ('WORLD', '_W'),
]
ONE_EXCEPTIONS = [
    ('ONER', 'ON]'), ('ONED', 'ON$'), ('ONET', 'ONET'), ('ONEL', 'ONEL'),
    ('ONELY', '"OLY'), ('ONENT', 'ON5T'),
]
ANYWHERE = STRONG_GROUPSIGNS + LOWER_GROUPSIGNS + INITIAL_LETTER_GROUPS + ONE_EXCEPTIONS
# Not first in a word: ing and the final-letter groupsigns (no ation, ally
# or ble in UEB).
FINAL_GROUPSIGNS = [
    ('ING', '+'), ('OUND', '.D'), ('ANCE', '.E'), ('SION', '.N'),
    ('LESS', '.S'), ('OUNT', '.T'), ('ENCE', ';E'), ('ONG', ';G'),
    ('FUL', ';L'), ('TION', ';N'), ('NESS', ';S'), ('MENT', ';T'),
    ('ITY', ';Y'),
]
FINAL_EXCEPTIONS = [
    ('EAR', 'E>'),   # ar, not ea: fear, heart
    ('ENESS', 'E;S'), ('INESS', 'I;S'),   # ness, not en or in: whiteness
    ('NAMENT', 'NA;T'), ('TIMENT', 'TI;T'),   # ornament, sentiment
]
NOT_FIRST = FINAL_GROUPSIGNS + FINAL_EXCEPTIONS
# Lower groupsigns between letters only (no dd in UEB).
INSIDE = [('FFOR', 'F='), ('EA', '1'), ('BB', '2'), ('CC', '3'), ('FF', '6'), ('GG', '7')]

# be at the start of a word where it is a syllable of its own.
BE_PREFIX = [
    'BEATIF', 'BEATIT', 'BECALM', 'BECAME', 'BECLOUD', 'BECOM', 'BEDAUB', 'BEDAZ',
    'BEDECK', 'BEDEVIL', 'BEDEW', 'BEDIM', 'BEDIZ', 'BEDRAGGL', 'BEFALL', 'BEFELL',
    'BEFIT', 'BEFOG', 'BEFOOL', 'BEFOUL', 'BEFRIEND', 'BEFUDDL', 'BEGAN', 'BEGAT',
    'BEGET', 'BEGIN', 'BEGONE', 'BEGONIA', 'BEGOT', 'BEGRIM', 'BEGRUDG', 'BEGUIL', 'BEGUN',
    'BEHALF', 'BEHAV', 'BEHEAD', 'BEHELD', 'BEHEMOTH', 'BEHEST', 'BEHIND', 'BEHOLD', 'BEHOO',
    'BEHOV', 'BEJEWEL', 'BELABO', 'BELATED', 'BELAY', 'BELEAG', 'BELIE', 'BELITTL', 'BELONG',
    'BELOVED', 'BELOW', 'BELY', 'BEMOAN', 'BEMUS', 'BENEATH', 'BENIGH', 'BENIGN',
    'BENUMB', 'BEQUEATH', 'BEQUEST', 'BERATE', 'BEREAV', 'BEREFT', 'BESEECH', 'BESET',
    'BESIDE', 'BESIEG', 'BESMIRCH', 'BESOM', 'BESOT', 'BESOUGHT', 'BESPEAK', 'BESPOKE',
    'BESPECT', 'BESTIR', 'BESTOW', 'BESTREW', 'BESTRID', 'BETAKE', 'BETHINK', 'BETHOUGHT',
    'BETIDE', 'BETIME', 'BETOKEN',
    'BETOOK', 'BETRAY', 'BETROTH', 'BETWEEN', 'BETWIXT', 'BEWAIL', 'BEWARE',
    'BEWILDER', 'BEWITCH', 'BEWRAY', 'BEYOND',
]
# At the start of a word, a letter following: (letters, sign, consumed).
START = [
    ('COULD', 'CD', 5), ('WOULD', 'WD', 5), ('SHOULD', '%D', 6), ('MUSTN', 'M/', 4),
    ('GOOD', 'GD', 4), ('GREAT', 'GRT', 5), ('QUICK', 'QK', 5), ('FIRST', 'F/', 5),
    ('AFTER', 'AF', 5), ('ACCORDINGL', 'ACL', 10), ('BLIND', 'BL', 5),
    ('BEFOREH', '2F', 6), ('BEHINDH', '2H', 6),
    ('CONCEIVING', '3CVG', 10), ('CONCEIVE', '3CV', 8),
] + [('BLIND' + v, 'BL', 2) for v in 'AEIOUY'] + [(p, '2', 2) for p in BE_PREFIX] + [
    (p, 'RE', 2) for p in [
        'REACT', 'READD', 'READJ', 'READMI', 'REAFF', 'REAGENT', 'REALIGN', 'REALLOC',
        'REANIM', 'REAPP', 'REARRAN', 'REASSE', 'REASSI', 'REASSU', 'REATTA', 'REAWAK',
        'REDO', 'REDRAF', 'REDRAW', 'REDIAL', 'REDIREC', 'REDISC', 'REDISTR', 'REDECOR',
        'REDEFIN', 'REDEPLOY', 'REDESIGN', 'REDEVELOP', 'REDRESS', 'RERE', 'RERO', 'RERU']
] + [('REDOL', 'R$', 3)] + [
    (p, 'PRE', 3) for p in ['PREAMB', 'PREARR', 'PRERE']
] + [
    ('MISHAP', 'MIS', 3), ('MISHAND', 'MIS', 3), ('MISHEAR', 'MIS', 3), ('MISHIT', 'MIS', 3),
    ('DISH', 'DI', 2), ('DISK', 'DI', 2), ('DISHON', '4', 3), ('DISHEA', '4', 3),
    ('DISHAR', '4', 3), ('CONE', 'C', 1), ('OLEAND', 'OLE', 3), ('BIOF', 'BIO', 3),
    ('REVERS', 'REV', 3), ('REVERT', 'REV', 3), ('REVERB', 'REV', 3),
    ('UNFUL', 'UNFUL', 5),   # ful not first in the root either: unfulfilled
    ('HEREAFTER', '"HAF', 9), ('THEREAFTER', '"!AF', 10), ('WHEREAFTER', '":AF', 10),
    ('DEREF', 'DE', 2), ('DEALLOC', 'DE', 2), ('COFA', 'CO', 2), ('COFOU', 'CO', 2),
    ('NONE', 'NON', 3, 'L'), ('NONETHE', 'N"O', 4),   # non-existent, but nonetheless
    ('SEVERE', 'SEV', 3), ('SEVERI', 'SEV', 3),   # ever across se-vere
    ('DEACT', 'DE', 2), ('PREALL', 'PRE', 3), ('REAUTH', 'RE', 2), ('AUTOF', 'AUTO', 4),
    ('MISTRA', 'MIS', 3), ('MISTRU', 'MIS', 3), ('MISTREAT', 'MIS', 3),
    ('HADN', '_HN', 4),        # hadn't
]
ANY_SPECIAL = [
    ('FRIEND', 'FR', 6), ('FRIENDE', 'FRI', 3), ('LETTER', 'LR', 6), ('LITTLE', 'LL', 6),
    ('CHILDREN', '*N', 8), ('NECESSARY', 'NEC', 9), ('PAID', 'PD', 4), ('SAID', 'SD', 4),
    ('BRAILLE', 'BRL', 7), ('TOGETHER', 'TGR', 8), ('ABOUT', 'AB', 5), ('ABOVE', 'ABV', 5),
    ('DECLARING', 'DCLG', 9), ('DECLARE', 'DCL', 7), ('RECEIVING', 'RCVG', 9),
    ('RECEIVE', 'RCV', 7), ('DECEIVING', 'DCVG', 9), ('DECEIVE', 'DCV', 7),
    ('PERCEIVING', 'P]CVG', 10), ('PERCEIVE', 'P]CV', 8), ('REJOICING', 'RJCG', 9),
    ('REJOICE', 'RJC', 7), ('WORD', '^W', 4), ('UPON', '^U', 4),
    ('STH', 'S', 1), ('STHOUSE', '/', 2), ('STHOOD', '/', 2), ('STHEAD', '/', 2),
    ('STHAND', '/', 2), ('STHOLE', '/', 2), ('STHASTE', '/', 2), ('STHUM', '/', 2),
    ('STION', 'S', 1), ('AUNDER', 'AU', 2), ('ISOMET', 'IS', 2),
    ('THEREAL', '!R', 4), ('THERED', '!R', 4),
    ('WHEREVER', ':]"E', 8),   # wh, er, ever: not where, v, er
    ('MANY', '_M', 4),         # Germany
    ('THENCE', '?', 2),        # th and ence, not the: thence
]
MID_SPECIAL = [
    ('THOLE', 'T', 1), ('THOUSE', 'T', 1), ('THEAD', 'T', 1), ('THEART', 'T', 1),
    ('THOOD', 'T', 1), ('THAND', 'T', 1), ('THEAST', '?E', 3), ('THILL', 'T', 1),
    ('THERD', 'T', 1), ('THOOK', 'T', 1), ('THATCH', 'T', 1),
    ('GHEAD', 'G', 1), ('GHOUSE', 'G', 1), ('GHORN', 'G', 1),   # bighead, doghouse, foghorn
    ('SSHOP', 'SS', 2), ('SSHAIR', 'SS', 2), ('SSHATCH', 'SS', 2),   # grasshopper, crosshair
    ('EROOM', 'E', 1), ('EROW', 'E', 1), ('EDIVE', 'E', 1), ('EAWAY', 'E', 1), ('OWATT', 'O', 1),
    ('OONEY', 'OON', 3), ('ONEOUS', 'ON', 2), ('ONESIA', 'ON', 2),   # erroneous, Indonesia
    ('ENAME', 'E', 1),         # name, not en: rename, filename
    ('EATION', 'E', 1),        # ation, not ea: creation
    ('EAND', 'E', 1),          # and, not ea: meander
    ('NAMESE', 'NAM', 3),      # Vietnamese
    ('HEREN', 'H', 1),         # here across co-her-ent, in-her-ent
    ('ONEER', 'ON', 2),        # pioneer
    ('MENTION', 'M', 1),       # tion, not ment: aforementioned
    ('ENECK', 'E', 1),         # bottleneck
    ('INGEN', '9', 2),         # ing across in-gen: disingenuous
    ('RINGEN', 'R+', 4),       # but no prefix in stringent, stringency: ing (10.4.3)
]

# British exceptions that UEB does not keep: creation (ea, ation is no
# contraction), experienced (ence), bedizen (be is no syllable there).
# unfulfilled (ful is not first in the word: UN;LFILL$).
NOT_IN_UEB = {'EATION', 'ENCED', 'BEDIZ', 'THEAST', 'UNFUL'}
START = [e for e in START if e[0] not in NOT_IN_UEB] + [('SUCHL', 'S*', 4), ('BEING', '2', 2),
                                                        ('DISC ', 'DISC', 4), ('DISCS', 'DISCS', 5)]
MID_SPECIAL = [e for e in MID_SPECIAL if e[0] not in NOT_IN_UEB] + \
    [('THORSE', 'T', 1), ('THEAST', '?', 2)]
ANY_SPECIAL = [e for e in ANY_SPECIAL if e[0] not in NOT_IN_UEB]

# UEB lets a groupsign bridge a prefix and the rest, ed, en, er, of and st in
# particular (10.11.5): redo R$O, redirect R$IRECT, rerun R]UN, preregister
# PR]EGI/]. Only ea (10.11.4) and be, con, dis (10.11.3) stay apart, and the
# parts of a compound (10.11.1), which the exceptions below keep.
RE_BRIDGED = {'REDO', 'REDRAF', 'REDRAW', 'REDIAL', 'REDIREC', 'REDISC', 'REDISTR', 'REDECOR',
              'REDEFIN', 'REDEPLOY', 'REDESIGN', 'REDEVELOP', 'REDRESS', 'RERE', 'RERO', 'RERU',
              'REDOL', 'PRERE'}
START = [e for e in START if e[0] not in RE_BRIDGED]


# --- word structure -----------------------------------------------------------
# data/ueb-words.txt, written by make_word_structure.py from the word lists and
# the pronouncing dictionary, names each word the families below decide and the
# shortest beginnings ("== family letters words") that only those words share:
# each becomes one rule.
def word_structure():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ueb-words.txt')
    rules = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('== '):
                family, letters, _ = line[3:].rstrip('\n').split('\t', 2)
                rules.setdefault(family, []).append(letters.upper())
    return rules

# The first unit of letters that a rule writes before it lets the rest go on:
# a two-letter strong groupsign, else the letter.
FIRST_UNIT = {'SH': '%', 'TH': '?', 'CH': '*', 'WH': ':'}
def first_unit(w):
    return (FIRST_UNIT[w[:2]], 2) if w[:2] in FIRST_UNIT else (w[0], 1)

WORDS = word_structure()
# ea stays apart across re-, pre-, de- (10.11.4): re-apply, pre-amble, de-activate
for p in WORDS.get('ea-prefix', []):
    lead = 'PRE' if p.startswith('PRE') else p[:2]
    START.append((p, lead, len(lead)))
# be where it is the first syllable (10.11.3); con and dis not where they are
# none (cone, dish, disks)
START += [(p, '2', 2) for p in WORDS.get('be', []) if p not in BE_PREFIX]
# no ong or one across non- (10.11.5: n-ong-overnmental, n-one-ntity), from the
# data in place of the hand rule that spells none- before a letter, which
# stays for the words the dictionary lacks (nonempty); the words that are
# none and an ending keep one (nones, nonesuch)
START = [(p, 'NON', 3) for p in WORDS.get('non-prefix', [])] + \
    [(p, 'N"O', 4) for p in WORDS.get('none-word', [])] + START
for fam in ('no-con', 'no-dis', 'shortform'):
    for p in WORDS.get(fam, []):
        START.append((p,) + first_unit(p))
# some only as a whole syllable (10.7): not in somer-sault
ANY_SPECIAL = ANY_SPECIAL + [(p, 'S', 1) for p in WORDS.get('no-some', [])]
# had inside a word, where its a is short (10.7.3): the letters before it
# as they are, then the contraction: haddock _HDOCK, jihad JI_H
ANY_SPECIAL = ANY_SPECIAL + [(p, p[:p.find('HAD')] + '_H', p.find('HAD') + 3) for p in WORDS.get('had', [])]
# no groupsign across the parts of a compound (10.11.1): nigh-t-hawk, to-e-nail
MID_SPECIAL = MID_SPECIAL + [(p, p[0], 1) for p in WORDS.get('compound', [])]
# one rule for each letters: the first (the hand-made) wins
def unique(family):
    seen = set()
    return [e for e in family if not (e[0] in seen or seen.add(e[0]))]
START, MID_SPECIAL = unique(START), unique(MID_SPECIAL)

def by_letter(family):
    groups = {}
    for letters, sign in family:
        groups.setdefault(letters[0], []).append((letters, sign))
    for g in groups.values():
        g.sort(key=lambda e: -len(e[0]))
    return groups

whole, lower = by_letter(WHOLE_WORDS), by_letter(LOWER_WORDS)
anywhere, not_first, inside = by_letter(ANYWHERE), by_letter(NOT_FIRST), by_letter(INSIDE)
first = by_letter(FIRST)

# Letters that need the grade 1 symbol indicator standing alone: all but
# a, i and o, which are words.
NEEDS_G1 = [c for c in 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' if c not in 'AIO']
# Letters that an apostrophe joins to the rest of their word: d'oeuvres,
# l'amour, t'other, y'all.
ELIDED = 'DLTY'

for c in 'ABCDEFGHIJKLMNOPQRSTUVWXYZ':
    if c <= 'J':
        rule(c, ';' + c, 'AFTERNUM', 1)   # 7a: the grade 1 indicator
    words = [(w, sg, True) for w, sg in lower.get(c, [])] + \
            [(w, sg, False) for w, sg in whole.get(c, [])]
    seen = set()
    words = [e for e in words if not (e[0] in seen or seen.add(e[0]))]
    words.sort(key=lambda e: -len(e[0]))
    for w, sign, is_lower in words:
        rule(w, '', 'WSBLOCK', 0, rcc='L')
        if w == 'IN':
            # in, also a groupsign, may touch a hyphen or dash, not a
            # closing mark or an opening quote
            rule(w, '', 'WSBLOCK', 0, rcc='C')
            rule('IN', 'IN', 'G2START', 2, rcc='C')  # in.
            rule('IN', '9', 'G2AFTER', 2, rcc='L')   # "inside
            rule('IN', 'IN', 'G2AFTER', 2)           # "in
            rule(w, sign, 'G2WORD')
            continue
        if is_lower:
            rule(w, '', 'WSBLOCK', 0, rcc='P')
        rule(w, sign, 'G2LOWER' if is_lower else 'G2WORD')
    starts = [(w, s, len(w), 'L') for w, s in first.get(c, [])] + \
             [(e[0], e[1], e[2], e[3] if len(e) > 3 else ' ') for e in START if e[0][0] == c]
    starts.sort(key=lambda e: -len(e[0]))
    for w, sign, n, rc in starts:
        rule(w, sign, 'G2START', n, rcc=rc)
    merged = [(w, s, 'G2', len(w), ' ') for w, s in anywhere.get(c, [])] + \
             [(w, s, 'G2', n, ' ') for w, s, n in ANY_SPECIAL if w[0] == c] + \
             [(w, s, 'G2MID', len(w), ' ') for w, s in not_first.get(c, [])] + \
             [(w, s, 'G2MID', n, ' ') for w, s, n in MID_SPECIAL if w[0] == c] + \
             [(w, s, 'G2MID', len(w), 'L') for w, s in inside.get(c, [])]
    merged.sort(key=lambda e: -len(e[0]))
    for w, sign, cls, n, rc in merged:
        rule(w, sign, cls, n, rcc=rc)
    # a full stop between a letter and a number does not start numeric mode:
    # p.7 is ;P4#G, fig.3 FIG4#C (6.4.1: the stop comes before the numeric indicator, as no decimal point)
    if c in NEEDS_G1:
        rule(c + '.', ';' + c + '4', 'ALONE', 2, rcc='D')
    rule(c + '.', c + '4', 'LETTER', 2, rcc='D')
    if c in NEEDS_G1:
        rule(c, c, 'LETTER', 1, rcc='L')
        rule(c + '.', c, 'LETTER', 1, rcc='L')   # e.g.: not standing alone
        if c in ELIDED:
            rule(c + "'", c, 'LETTER', 1, rcc='L')   # t'other
        rule(c, ';' + c, 'ALONE', 1)

# The capital sign: a capital letter standing alone that needs the grade 1
# indicator takes it before the capital sign (Plan B.: ,PLAN ;,B4).
for c in NEEDS_G1:
    rule(CAPSIGN + c, ',', 'CAPS', 1, rcc='L')
    rule(CAPSIGN + c + '.', ',', 'CAPS', 1, rcc='L')
    rule(CAPSIGN + c, ';,' + c, 'ALONE', 2)
# A capitalised word whose letters are a shortform standing alone takes the
# grade 1 indicator first: CD is no "could" (;,,CD).
SHORTFORM_LETTERS = ['AB', 'AC', 'AL', 'CD', 'FR', 'HM', 'PD', 'SD', 'TD', 'TM', 'TN']
for w in SHORTFORM_LETTERS:
    assert (w, w) in [(a, b) for _, b in SHORTFORMS for a in [b]], w
    rule(CAPSIGN * 2 + w, ',,', 'CAPS', 2, rcc='L')
    rule(CAPSIGN * 2 + w, ';,,' + w, 'ALONE', 4)
# No final-letter groupsign straight after a capital indicator (10.8):
# toughNESS T\<,,NESS, McLESS ,MC,,LESS. Inside a word only: at its start a
# final-letter groupsign is no groupsign anyway.
for w, _sign in FINAL_GROUPSIGNS:
    rule(CAPSIGN * 2 + w, ',,' + w, 'G2MID', 2 + len(w))
    rule(CAPSIGN + w, ',' + w, 'G2MID', 1 + len(w))
rule(CAPSIGN, ',', 'CAPS', 1)
rule(CAPSTERM, ",'", 'CAPS', 1)

# numbers: the numeric indicator, digits in the upper cells; a full stop or
# comma between digits keeps numeric mode
for d in '1234567890':
    rule(d, '#' + digit_letter(d), 'NUMSTART', 1)
rule('.', '4', 'INNUM', 1, rcc='D')
rule('.', '#4', 'NUMSTART', 1, rcc='D')        # .5
rule(',', '1', 'INNUM', 1, rcc='D')

# punctuation
rule('...', '444', 'TEXT', 3)
rule('. . .', '444', 'TEXT', 5)   # the ellipsis, however print spaces it (7.3)
rule('"', '8', 'OPENQ', 1)
# ' is an apostrophe inside a word, before a digit ('80s) and in the
# elisions that open a word ('tis, 'em); at a word start otherwise it opens
# a single quote, and after a word it closes the one open
rule("'", "'", 'INWORD', 1, rcc='L')
rule("'", "'", 'TEXT', 1, rcc='D')
for w in ['TIS', 'TWAS', 'TWERE', 'TWIXT', 'EM ', 'EM.', 'EM,']:
    rule("'" + w, "'", 'TEXT', 1)
# 'n' (rock 'n' roll) is an elision, two apostrophes (7.1), no quotation
for ap in ("'", '\x92'):
    rule(ap + 'N' + ap, "'N'", 'TEXT', 3)
rule("'", ',8', 'OPENSQ', 1)
rule("'", ',0', 'CLOSESQ', 1)
rule("'", "'", 'TEXT', 1)
# the single quotes of 8-bit (cp1252) text; a right quote inside a word, or
# with none open, is an apostrophe
rule('\x91', ',8', 'OPENSQ', 1)
rule('\x91', ',8', 'TEXTOPEN', 1)
rule('\x92', "'", 'INWORD', 1, rcc='L')
rule('\x92', ',0', 'CLOSESQ', 1)
rule('\x92', "'", 'TEXT', 1)
rule('\x93', '8', 'OPENQ', 1)
rule('\x93', '8', 'TEXTOPEN', 1)
rule('\x94', '0', 'TEXT', 1)
rule('\x85', '444', 'TEXT', 1)
for ch, sign in [('(', '"<'), ('[', '.<'), ('{', '_<')]:
    rule(ch, sign, 'TEXTOPEN', 1)
rule('/', '_/', 'TEXT', 1)   # a/b: the letters do not stand alone
for ch, sign in [(')', '">'), (']', '.>'), ('}', '_>')]:
    rule(ch, sign, 'TEXT', 1)
# dashes: -- and an en or em dash are the dash, --- the long dash
rule('----', '",-', 'LOWOPEN', 4)
rule('---', '",-', 'LOWOPEN', 3)
rule('--', ',-', 'LOWOPEN', 2)
rule('\x97\x97', '",-', 'LOWOPEN', 2)
rule('\x96', ',-', 'LOWOPEN', 1)
rule('\x97', ',-', 'LOWOPEN', 1)
rule('-', '-', 'LOWOPEN', 1)
for ch, sign in SYMBOLS:
    rule(ch, sign, 'TEXT', 1)
rule('\\', '\x01\\ ', 'ENDCODE', 1)            # a line end after a code
RULES['\\'].sort(key=lambda r: r[2] != 'PARA' and r[2] != 'ENDCODE')

for ch in sorted(ACCENTED):
    rule(ch, ACCENTED[ch], 'TEXT', 1)
for ch, sign in FRACTIONS:
    rule(ch, sign, 'TEXT', 1)
rule('\xab', '8', 'OPENQ', 1)
rule('\xab', '8', 'TEXTOPEN', 1)
rule('\xbb', '0', 'TEXT', 1)
# a no-break space between the digit groups of a number is the numeric
# space, dot 5, and the number goes on (6.2.1: the numeric space is of numeric mode): 1 000 000
rule('\xa0', '"', 'INNUM', 1, rcc='D')
rule('\xa0', ' ', 'SPACE', 1)
# dashes are the dash (7.2): no lower wordsign next; the rest are signs
for i, (cp, sign, _) in enumerate(ESCAPED):
    rule(ESCAPE + ESCAPE_DIGITS[i >> 5] + ESCAPE_DIGITS[i & 31], sign,
         'LOWOPEN' if sign.endswith(',-') else 'TEXT', 3)
rule('\xad', '', 'NEUTRAL', 1)
# The marks of computer text (translator/addresses.cpp, kComputerMarks),
# escape sequences past the symbols.
# A "$asc" span is grade 1 (2.5.4, 11.10.2: computer text to be copied as
# it stands): ASC toggled, and in grade 2 the grade 1 word indicator before
# each of one or two symbols-sequences (5.3), the passage indicator and its
# terminator around three or more (5.4).
# A web or e-mail address or a file path of the text is grade 2 (11.10.2),
# one symbols-sequence in which no letters-sequence but its first follows
# a space, so none stands alone (2.6) or begins a word (10.6.2): no
# wordsign or shortform at its start (WSB set), and none, nor be, con or
# dis, after a mark that would begin a word (/, \, &, a hyphen, a bracket:
# the word goes on).
COMPUTER_MARKS = [('_0', '', 'ASCMODE'),        # begins, no indicator (grade 1)
                  ('_1', ';;', 'ASCMODE'),      # begins, grade 1 word indicator
                  ('_2', ';;;', 'ASCMODE'),     # begins, grade 1 passage indicator
                  ('_3', '', 'ASCMODE'),        # ends
                  ('_4', ";'", 'ASCMODE'),      # ends, grade 1 terminator
                  ('_5', ';;', 'NEUTRAL'),      # the word indicator of a further sequence
                  ('_6', '', 'LETTER'),         # inside an address: the word goes on
                  ('_7', '', 'WSBLOCK'),        # an address begins: no whole-word sign
                  ('_7', '', 'NEUTRAL'),        # (grade 1, or not at a word start)
                  ('_8', '', 'NEUTRAL')]        # parts a shortform's letters in an address (10.9.2)
assert len(ESCAPED) < ESCAPE_DIGITS.index('_') * 32
for digits, sign, cls in COMPUTER_MARKS:
    rule(ESCAPE + digits, sign, cls, 3)

# The format codes are the formatter's, one list for both tables: read from
# make_english.py's source.
def english_list(name):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'make_english.py')
    for node in ast.parse(open(path, encoding='utf-8').read()).body:
        if isinstance(node, ast.Assign) and any(getattr(t, 'id', None) == name
                                                for t in node.targets):
            return ast.literal_eval(node.value)
    raise SystemExit('make_english.py has no %s' % name)

FORMAT_CODES = english_list('FORMAT_CODES')
# "$asc" goes on to the formatter as its switch; the translator's marks
# beside it (below) say grade 1.
rule('$ASC', '\x01', 'NEUTRAL', 0)
rule('$ALT', '', 'ALTMODE', 4)

# The markers the importers write (data/README.md), with UEB's signs. Each
# typeform has its own prefix: the word indicator before each word of a run
# of up to three, the passage indicator before the first word of a longer
# run, nothing before its last, the terminator after its last emphasised
# letter. The emphasis markers change no state: a word after them stands
# alone as after the blank or opening mark before them, and a lower wordsign
# that would touch that mark is still spelt ('"$ewi in' gives 8.1IN).
TYPEFORM_PREFIX = [('I', '.'), ('B', '^'), ('U', '_')]   # dots 46, 45, 456
IMPORT_MARKERS = []
for tf, prefix in TYPEFORM_PREFIX:
    IMPORT_MARKERS += [('$EW' + tf + ' ', prefix + '1', 'NEUTRAL', 5),   # word indicator
                       ('$EP' + tf + ' ', prefix + '7', 'NEUTRAL', 5),   # passage indicator
                       ('$EL' + tf + ' ', '', 'NEUTRAL', 5),             # the passage's last word
                       ('$EE' + tf, prefix + "'", 'NEUTRAL', 4)]         # terminator
IMPORT_MARKERS += [('$LI', '_4', 'TEXT', 3),              # bullet
                   ('$TN ', '@.<', 'TEXTOPEN', 4),        # transcriber's note opens
                   ('$TE', '@.>', 'TEXT', 3)]             # and closes
for marker, sign, cls, n in IMPORT_MARKERS:
    rule(marker, sign, cls, n)
for code in FORMAT_CODES:
    rule('$' + code, PARA_OUT + '\x01', 'FORMATP', 0)
    rule('$' + code, '\x01', 'FORMAT', 0)
rule('$', '@S', 'TEXT', 1)


# --- the word dictionary (feature W) -------------------------------------------
# Whole words (W) and word beginnings (B) that the translator looks up at a
# word start before its rules: what no rule can see, as a rule's window is
# 10 characters and sees no word end (nones, but not nonessential). Each
# entry writes the braille of its first letters and the rules go on inside
# the word, as a word-start rule would. From data/ueb-words.txt, a word
# line each, where the letters kept apart follow letters that no groupsign
# takes in (the rules stay for the words the lists lack); and by hand.
GROUP_LETTERS = {e[0] for fam in (ANYWHERE, NOT_FIRST, INSIDE, FIRST) for e in fam if len(e[0]) >= 2}
GROUP_LETTERS |= {'BE'}

def plain_lead(letters):
    """The letters as their own braille, or None where a groupsign may
    take some of them in."""
    if any(g in letters for g in GROUP_LETTERS):
        return None
    return letters

WHOLE_SET = {e[0] for e in WHOLE_WORDS + LOWER_WORDS}

def dictionary_entries():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ueb-words.txt')
    out = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('|') or line.startswith('== '):
                continue
            family, word, _rule, decision, _evidence = line.rstrip('\n').split('\t')
            w = word.upper()
            lead = None
            if decision == 'be':
                lead = ('2', 2)
            elif decision in ('no-con', 'no-dis'):
                lead = first_unit(w)
            elif decision.startswith('spell'):
                parts = decision.split()
                at = int(parts[-1])
                letters = 'NON' if family == 'non' else w[:at + 1]
                if family == 'shortform' or (family == 'some' and at == 0):
                    lead = first_unit(w)
                elif plain_lead(letters) is not None:
                    lead = (letters, len(letters))
            # The rules' own whole words and word starts (shortforms:
            # because, beforehand) stay theirs.
            if lead is None or lead[1] >= len(w) or w in WHOLE_SET or \
                    any(w.startswith(e[0]) and (e[1], e[2]) != lead for e in START):
                continue
            out[w] = ('W', lead[0], lead[1])
    for w, kind, sign, shift in HAND_WORDS:
        out[w] = (kind, sign, shift)
    return sorted((w,) + e for w, e in out.items())

# By hand: words that the lists lack or the families do not reach.
HAND_WORDS = [
    # one only where its letters keep their sound (10.7): a-ne-mo-ne
    ('ANEMON', 'B', 'ANEMON', 6),
    # none and an ending keeps one (10.7.6), where non- is no prefix: nones
    ('NONES', 'W', 'N"O', 4),
    # o-ne in two syllables (10.7.6): mine-stro-ne, pye-lo-ne-phritides
    ('MINESTRON', 'B', 'M9E/RON', 9),
    ('PYELONEPHRITIDES', 'W', 'PYELONEPHRITIDES', 16),
    # no groupsign across a compound's parts (10.11.1): tea-room, ge-anticline
    ('TEAROOM', 'W', 'T1', 3), ('TEAROOMS', 'W', 'T1', 3),
    ('GEANTICLINE', 'W', 'GE', 2), ('GEANTICLINES', 'W', 'GE', 2),
]
DICTIONARY = dictionary_entries()

# --- writing ----------------------------------------------------------------
BUF_SIZE, OUT_SIZE, INPSPACES = 10, 7, 1
# caps switch: 01 the capital sign, 20 capital words, passages and the
# terminator (the window's capital feature, named by "+C" in the version)
CAPS_SWITCH = 0x21
VERSION = '1.+CW'   # C: capitals; W: the word dictionary, with room for more than 1250 rules

def hexs(s):
    return ''.join('%02X' % ord(ch) for ch in s)

def entry_line(inp, rcc, cls, shift, out):
    assert 1 <= len(inp) <= BUF_SIZE and len(out) <= OUT_SIZE, inp
    head = (inp + '|').ljust(12)
    assert len(head) == 12, inp
    mid = ('%02X %X' % (cls, shift)).ljust(10)
    return head + rcc + mid + hexs(out)

def main():
    out = []
    out.append('Unified English Braille, grades 1 and 2 v. %s' % VERSION)
    # Computer text is UEB too: a character written alone there has the
    # sign it has anywhere (no computer braille column).
    for sym, k, alt, sing, _asc in ALPHA:
        out.append('%s %02X %02X %02X %02X' % (sym, CLS[k], ord(alt), ord(sing), ord(sing)))
    out.append('%s FF' % TERMINATOR)
    out.append('window size      %X' % BUF_SIZE)
    out.append('output size      %X' % OUT_SIZE)
    out.append('max input spaces %X' % INPSPACES)
    out.append('caps_sign %02X %02X' % (CAPS_SWITCH, ord(CAPSIGN)))
    out.append('alphanum_sign 10 %02X' % ord(ALNUMSIGN))
    out.append('format_start 24')
    n = 0
    syms = [a[0] for a in ALPHA]
    assert len(set(syms)) == len(syms), 'a symbol twice in the alphabet'
    for sym in syms:
        group = RULES.get(sym)
        assert group, 'no group for %r' % sym
        for inp, rcc, cls, shift, o in group:
            out.append(entry_line(inp, rcc, CLS[cls], shift, o))
            n += 1
    assert set(RULES) <= set(syms), set(RULES) - set(syms)
    out.append(entry_line('~', ' ', 0xFF, 0, ''))
    out.append('%X' % len(RCC))
    for name, label, classes in RCC:
        nums = [CLS[c] for c in classes] + [0xFF] * (4 - len(classes))
        out.append(label[:12].ljust(12) + ' ' + name + ''.join(' %02X' % v for v in nums))
    out.append('state variables  %X' % NSV)
    out.append('input classes    %X' % len(CLASSES))
    for sv in range(1, NSV + 1):
        out.append(''.join(t.get(sv, '-') for _, _, t in CLASSES))
    conds = []
    for _, c, _ in CLASSES:
        if c is not None and c not in conds:
            conds.append(c)
    out.append('decision lines   %X' % len(conds))
    for c in conds:
        dec = ''.join('Y' if cc == c else '-' for _, cc, _ in CLASSES)
        out.append(dec + ' ' + ''.join(c.get(sv, '-') for sv in range(1, NSV + 1)))
    out.append('dictionary       %X' % len(DICTIONARY))
    for word, kind, sign, shift in DICTIONARY:
        assert 1 <= shift <= len(word) <= 63 and len(sign) <= 63, word
        out.append('%s|%s %02X %02X %s' % (word, kind, CLS['G2START'], shift, hexs(sign)))
    # the machine's limits: 4096 rules when the version names feature R or W
    max_rules = 4096 if set('RW') & set(VERSION.partition('+')[2]) else 1250
    assert len(VERSION) <= 10 and ('+' not in VERSION or len(VERSION) <= 5), VERSION
    assert n <= max_rules and len(ALPHA) + 1 <= 200 and len(CLASSES) <= 35, (n, len(ALPHA))
    assert NSV <= 15 and len(conds) <= 20 and len(RCC) <= 5
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('latin-1'))
    print('%d classes, %d rules, %d condition lines, %d alphabet entries, %d dictionary entries' %
          (len(CLASSES), n, len(conds), len(ALPHA) + 1, len(DICTIONARY)), file=sys.stderr)

main()
