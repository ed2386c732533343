#!/usr/bin/env python3
"""Writes data/english.txt, the British English translation table (Standard
English Braille, six-dot braille ASCII), in the text table format that
tablecomp reads.

The text format has no comments, so the table is kept here, where each rule
family can be read and changed, and written out with

    python3 data/tools/make_english.py > data/english.txt

data/README.md explains the state variables, classes and sections.
"""
import sys

# --- state variables (1-based) ---------------------------------------------
NUM, WSB, G1, WORD, ASC, CODE, BEGUN, LFODD, LFSEEN, ALT, AFTERTO, SQOPEN = range(1, 13)
NSV = 12

# --- input classes ----------------------------------------------------------
# name: (condition {sv: 'Y'/'N'} or None for always, transition {sv: S/R/T})
REAL = {WSB: 'R', CODE: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R', AFTERTO: 'R'}
def real(**kw):
    t = dict(REAL)
    for k, v in kw.items():
        t[globals()[k]] = v
    return t
G2 = {G1: 'N', ASC: 'N', ALT: 'N'}
TXT = {ASC: 'N', ALT: 'N'}
def cond(base, **kw):
    c = dict(base)
    for k, v in kw.items():
        c[globals()[k]] = v
    return c

CLASSES = [
    # character classes: the class of a sign written alone, and the classes
    # that right contexts test
    ('NL',       None, {NUM: 'R', WORD: 'R', WSB: 'R', CODE: 'R', BEGUN: 'S',
                        LFODD: 'T', LFSEEN: 'S', AFTERTO: 'R'}),   # space: a kept line end
    ('LETTER',   None, real(NUM='R', WORD='S')),
    ('DIGIT',    None, real(NUM='S', WORD='S')),
    ('CLOSE',    None, real(NUM='R', WORD='S')),         # closing punctuation, signs
    ('OPEN',     None, real(NUM='R', WORD='R')),         # opening punctuation, hyphen
    ('NEUTRAL',  None, {}),                              # the capital sign
    ('DOLLAR',   None, real(NUM='R', WORD='S')),         # the format start '$'
    # rule classes
    ('SPACE',    None, {NUM: 'R', WORD: 'R', WSB: 'R', CODE: 'R', BEGUN: 'S', AFTERTO: 'R'}),
    ('G2',       G2, real(NUM='R', WORD='S')),
    ('G2WORD',   cond(G2, WORD='N', WSB='N'), real(NUM='R', WORD='S')),
    ('G2MID',    cond(G2, WORD='Y'), real(NUM='R', WORD='S')),
    ('WSBLOCK',  cond(G2, WORD='N', WSB='N'), {WSB: 'S'}),
    ('JOIN',     cond(G2, WORD='N', WSB='N'), real(NUM='R', WORD='R')),
    ('JOINTO',   cond(G2, WORD='N', WSB='N'), real(NUM='R', WORD='R', AFTERTO='S')),
    ('G2LOWER',  cond(G2, WORD='N', WSB='N', AFTERTO='N'), real(NUM='R', WORD='S')),
    ('G2AFTER',  cond(G2, WORD='N', AFTERTO='Y'), real(NUM='R', WORD='S')),
    ('G2START',  cond(G2, WORD='N'), real(NUM='R', WORD='S')),
    ('ALONE1',   cond(TXT, WORD='N', G1='Y'), real(NUM='R', WORD='S')),
    ('NUMSTART', cond(TXT, NUM='N'), real(NUM='S', WORD='S')),
    ('AFTERNUM', cond(TXT, NUM='Y'), real(NUM='R', WORD='S')),
    ('ALONE',    cond(TXT, WORD='N'), real(NUM='R', WORD='S')),
    ('OPENQ',    cond(TXT, WORD='N'), real(NUM='R', WORD='R', AFTERTO='S')),
    ('INWORD',   cond(TXT, WORD='Y'), real(NUM='R', WORD='S')),
    ('INNUM',    cond(TXT, NUM='Y'), real(NUM='S', WORD='S')),
    ('TEXT',     TXT, real(NUM='R', WORD='S')),
    ('TEXTOPEN', TXT, real(NUM='R', WORD='R', AFTERTO='S')),   # no lower wordsign next
    ('FORMAT',   {ASC: 'N'}, {CODE: 'S', WSB: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R'}),
    ('FORMATP',  {ASC: 'N', LFODD: 'N', LFSEEN: 'Y'},
                 {CODE: 'S', WSB: 'R', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R'}),
    ('ASCMODE',  None, {ASC: 'T', CODE: 'S', BEGUN: 'S', LFODD: 'R', LFSEEN: 'R'}),
    ('ALTMODE',  {ASC: 'N'}, {ALT: 'T', BEGUN: 'S'}),
    ('PARA',     {LFODD: 'N', LFSEEN: 'Y'}, {LFODD: 'R', LFSEEN: 'R', BEGUN: 'S', SQOPEN: 'R'}),
    ('BEGIN',    {BEGUN: 'N'}, {NUM: 'R', WORD: 'R', BEGUN: 'S'}),
    ('ENDCODE',  {CODE: 'Y'}, real(NUM='R', WORD='R')),
    # single quotes: an apostrophe after a word is a closing quote only
    # while a single quote is open
    ('OPENSQ',   cond(TXT, WORD='N'), real(NUM='R', WORD='R', AFTERTO='S', SQOPEN='S')),
    ('CLOSESQ',  cond(TXT, SQOPEN='Y'), real(NUM='R', WORD='S', SQOPEN='R')),
]
CLS = {name: i + 1 for i, (name, _, _) in enumerate(CLASSES)}

# --- right-context classes --------------------------------------------------
RCC = [
    ('L', 'letter follows', ['LETTER', 'NEUTRAL']),   # a capital sign too
    ('D', 'digit follows', ['DIGIT']),
    ('F', 'code follows', ['DOLLAR']),
    ('P', 'punctuation', ['CLOSE', 'OPEN']),
    ('C', 'closing mark', ['CLOSE']),
]

# --- braille ASCII ------------------------------------------------------------
def digit_letter(d):
    return 'J' if d == '0' else chr(ord('A') + ord(d) - ord('1'))

CAPSIGN = '^'      # marks a capital (inserted by the translator when enabled)
ALNUMSIGN = '`'    # marks a letter-digit group

# alphabet: (symbol, class, alternative sign, single sign, ASCII sign)
ALPHA = [(' ', 'NL', ' ', ' ', ' ')]
for c in 'ABCDEFGHIJKLMNOPQRSTUVWXYZ':
    ALPHA.append((c, 'LETTER', c, c, c))
for d in '1234567890':
    ALPHA.append((d, 'DIGIT', d, digit_letter(d), d))
PUNCT = [
    # symbol, class, single sign (rules below give the signs of more cells)
    ('.', 'CLOSE', '4'), (',', 'CLOSE', '1'), (';', 'CLOSE', '2'),
    (':', 'CLOSE', '3'), ('?', 'CLOSE', '8'), ('!', 'CLOSE', '6'),
    ('"', 'CLOSE', '0'), ("'", 'CLOSE', "'"), ('(', 'OPEN', '7'),
    (')', 'CLOSE', '7'), ('[', 'OPEN', '7'), (']', 'CLOSE', '7'),
    ('{', 'OPEN', '7'), ('}', 'CLOSE', '7'), ('-', 'OPEN', '-'),
    ('/', 'OPEN', '/'), ('*', 'CLOSE', '9'), ('&', 'CLOSE', '&'),
    ('%', 'CLOSE', 'P'), ('#', 'CLOSE', '#'), ('@', 'CLOSE', 'A'),
    ('+', 'CLOSE', '+'), ('=', 'CLOSE', '='), ('<', 'CLOSE', '['),
    ('>', 'CLOSE', 'O'), ('\\', 'CLOSE', '*'), ('_', 'CLOSE', '-'),
    ('~', 'CLOSE', ':'), ('|', 'CLOSE', '\\'),
]
# In "$asc" mode a character is its own braille ASCII sign; the four that
# braille ASCII lacks take the cell of the letter-case fold ({ | } ~ as
# [ \ ] ^), the form computer braille writes them in.
ASC_FOLD = {'{': '[', '|': '\\', '}': ']', '~': '^'}
for s, k, sg in PUNCT:
    ALPHA.append((s, k, sg, sg, ASC_FOLD.get(s, s)))
ALPHA.append((CAPSIGN, 'NEUTRAL', ',', ',', '^'))
ALPHA.append((ALNUMSIGN, 'CLOSE', ';', ';', '\0'))
ALPHA.append(('$', 'DOLLAR', '4', '4', '$'))
# cp1252 quotes, dashes and ellipsis: the ASCII sign when written alone
for sym, k, sg in [('\x91', 'OPEN', "'"), ('\x92', 'CLOSE', "'"), ('\x93', 'OPEN', '8'),
                   ('\x94', 'CLOSE', '0'), ('\x96', 'OPEN', '-'), ('\x97', 'OPEN', '-'),
                   ('\x85', 'CLOSE', '4')]:
    ALPHA.append((sym, k, sg, sg, sg))
ALPHA.append(('\xa3', 'CLOSE', 'L', 'L', 'L'))      # pound sign (Latin-1)
# Latin-1 letters with accents: the accent sign (dot 4, '@') before the
# plain letter, whatever the accent, as English braille writes a foreign word
# in English text; no contraction takes in an accented letter. Letters are
# not folded above 0x7F, so both cases are listed. Alone (in "$asc" and
# "$alt" modes) the plain letter.
ACCENTED = {}
for base, letters in [('A', '\xc0\xc1\xc2\xc3\xc4\xc5'), ('C', '\xc7'), ('D', '\xd0'),
                      ('E', '\xc8\xc9\xca\xcb'), ('I', '\xcc\xcd\xce\xcf'), ('N', '\xd1'),
                      ('O', '\xd2\xd3\xd4\xd5\xd6\xd8'), ('U', '\xd9\xda\xdb\xdc'),
                      ('Y', '\xdd')]:
    for ch in letters:
        ACCENTED[ch] = '@' + base
        ACCENTED[chr(ord(ch) + 0x20)] = '@' + base
ACCENTED['\xff'] = '@Y'
# ligature and sharp s spelt, thorn as th
for ch, sign in [('\xc6', 'AE'), ('\xe6', 'AE'), ('\xdf', 'SS'), ('\xde', 'TH'), ('\xfe', 'TH')]:
    ACCENTED[ch] = sign
for ch in sorted(ACCENTED):
    b = ACCENTED[ch].lstrip('@')[0]
    ALPHA.append((ch, 'LETTER', b, b, b))
# Latin-1 signs: copyright, registered, section, paragraph and degree signs
# with dots 45 before a letter (c, r, s, p, j), as British transcribers
# wrote them; the common fractions as the fraction sequence writes them
# (number sign, numerator, denominator in the lower cells); guillemets as
# double quotes; a no-break space is a blank, a soft hyphen nothing.
SIGNS = [('\xa9', '^C'), ('\xae', '^R'), ('\xa7', '^S'), ('\xb6', '^P'), ('\xb0', '^J'),
         ('\xbc', '#A4'), ('\xbd', '#A2'), ('\xbe', '#C4')]
for ch, sign in SIGNS:
    ALPHA.append((ch, 'CLOSE', sign[-1], sign[-1], sign[-1]))
ALPHA.append(('\xab', 'OPEN', '8', '8', '8'))
ALPHA.append(('\xbb', 'CLOSE', '0', '0', '0'))
ALPHA.append(('\xa0', 'NL', ' ', ' ', ' '))
ALPHA.append(('\xad', 'NEUTRAL', '\0', '\0', '\0'))
TERMINATOR = '\x7f'

# --- rules ------------------------------------------------------------------
RULES = {}   # group symbol -> list of (input, rcc, class, shift, output)
def rule(inp, out, cls, shift=None, rcc=' '):
    if shift is None:
        shift = len(inp)
    RULES.setdefault(inp[0], []).append((inp, rcc, cls, shift, out))

# Every group opens with the paragraph rule: after a blank line (an even run
# of kept line ends) the next unit writes the paragraph code first.
PARA_OUT = '\x01P '
def para(sym):
    rule(sym, PARA_OUT, 'PARA', 0)

for sym, *_ in ALPHA:
    if sym != '$':
        para(sym)

# space: the document's first unit indents the first paragraph unless the
# document opens with a format code
rule(' ', '', 'BEGIN', 1, rcc='F')
rule(' ', '\x01B2 ', 'BEGIN', 1)
rule(' - ', '--', 'TEXTOPEN', 3)               # a spaced hyphen is a dash
rule(' \x96 ', '--', 'TEXTOPEN', 3)
rule(' \x97 ', '--', 'TEXTOPEN', 3)
rule(' ', ' ', 'SPACE', 1)

# --- grade 2 -------------------------------------------------------------
# Each family is a list of (letters, sign). The families are tried in the
# order below within the group of their first letter, longest first where
# one begins another (the first rule that applies wins).

# Whole words only: alphabetic, strong and initial-letter wordsigns and the
# short forms (abbreviated words). A wordsign is not used when a letter
# follows (the rule before it stops it: WSBLOCK).
WHOLE_WORDS = [
    ('BUT', 'B'), ('CAN', 'C'), ('DO', 'D'), ('EVERY', 'E'), ('FROM', 'F'),
    ('GO', 'G'), ('HAVE', 'H'), ('JUST', 'J'), ('KNOWLEDGE', 'K'),
    ('LIKE', 'L'), ('MORE', 'M'), ('NOT', 'N'), ('PEOPLE', 'P'),
    ('QUITE', 'Q'), ('RATHER', 'R'), ('SO', 'S'), ('THAT', 'T'), ('US', 'U'),
    ('VERY', 'V'), ('WILL', 'W'), ('IT', 'X'), ('YOU', 'Y'), ('AS', 'Z'),
    ('CHILD', '*'), ('SHALL', '%'), ('THIS', '?'), ('WHICH', ':'),
    ('OUT', '\\'), ('STILL', '/'),
    # dot 5, dots 45, dots 456 with a letter
    ('DAY', '"D'), ('EVER', '"E'), ('FATHER', '"F'), ('HERE', '"H'),
    ('KNOW', '"K'), ('LORD', '"L'), ('MOTHER', '"M'), ('NAME', '"N'),
    ('ONE', '"O'), ('PART', '"P'), ('QUESTION', '"Q'), ('RIGHT', '"R'),
    ('SOME', '"S'), ('TIME', '"T'), ('UNDER', '"U'), ('WORK', '"W'),
    ('YOUNG', '"Y'), ('THERE', '"!'), ('CHARACTER', '"*'),
    ('THROUGH', '"?'), ('WHERE', '":'), ('OUGHT', '"\\'),
    ('UPON', '^U'), ('WORD', '^W'), ('THESE', '^!'), ('THOSE', '^?'),
    ('WHOSE', '^:'), ('CANNOT', '_C'), ('HAD', '_H'), ('MANY', '_M'),
    ('SPIRIT', '_S'), ('THEIR', '_!'), ('WORLD', '_W'),
    # short forms
    ('ABOUT', 'AB'), ('ABOVE', 'ABV'), ('ACCORDING', 'AC'), ('ACROSS', 'ACR'),
    ('AFTER', 'AF'), ('AFTERNOON', 'AFN'), ('AFTERWARD', 'AFW'),
    ('AGAIN', 'AG'), ('AGAINST', 'AG/'), ('ALMOST', 'ALM'),
    ('ALREADY', 'ALR'), ('ALSO', 'AL'), ('ALTHOUGH', 'AL?'),
    ('ALTOGETHER', 'ALT'), ('ALWAYS', 'ALW'), ('BECAUSE', '2C'),
    ('BEFORE', '2F'), ('BEHIND', '2H'), ('BELOW', '2L'), ('BENEATH', '2N'),
    ('BESIDE', '2S'), ('BETWEEN', '2T'), ('BEYOND', '2Y'), ('BLIND', 'BL'),
    ('BRAILLE', 'BRL'), ('CHILDREN', '*N'), ('COULD', 'CD'),
    ('DECLARE', 'DCL'), ('EITHER', 'EI'), ('FIRST', 'F/'), ('FRIEND', 'FR'),
    ('GOOD', 'GD'), ('GREAT', 'GRT'), ('HERSELF', 'H]F'), ('HIM', 'HM'),
    ('HIMSELF', 'HMF'), ('IMMEDIATE', 'IMM'), ('ITS', 'XS'), ('ITSELF', 'XF'),
    ('LETTER', 'LR'), ('LITTLE', 'LL'), ('MUCH', 'M*'), ('MUST', 'M/'),
    ('MYSELF', 'MYF'), ('NECESSARY', 'NEC'), ('NEITHER', 'NEI'),
    ('ONESELF', '"OF'), ('OURSELVES', '\\RVS'), ('PAID', 'PD'),
    ('PERCEIVE', 'P]CV'), ('PERHAPS', 'P]H'), ('QUICK', 'QK'),
    ('RECEIVE', 'RCV'), ('REJOICE', 'RJC'), ('SAID', 'SD'), ('SHOULD', '%D'),
    ('SUCH', 'S*'), ('THEMSELVES', '!MVS'), ('THYSELF', '?YF'),
    ('TODAY', 'TD'), ('TOGETHER', 'TGR'), ('TOMORROW', 'TM'),
    ('TONIGHT', 'TN'), ('WOULD', 'WD'), ('YOUR', 'YR'), ('YOURSELF', 'YRF'),
    ('YOURSELVES', 'YRVS'),
    ('AFTERWARDS', 'AFWS'), ('YOURS', 'YRS'),
    ('RECEIVED', 'RCVD'), ('RECEIVING', 'RCVG'), ('PERCEIVED', 'P]CVD'),
    ('FRIENDS', 'FRS'), ('GREATLY', 'GRTLY'), ('LETTERS', 'LRS'),
    ('DECLARED', 'DCLD'), ('CHILDREN', '*N'), ('AFTERNOONS', 'AFNS'),
    ('IMMEDIATEL', 'IMML'), ('BEING', '2+'), ('BELIEVE', '2LIEVE'),
    ('BELIEVED', '2LIEV$'), ('BELIEVING', '2LIEV+'), ('BEHAVIOUR', '2HAVI\\R'),
    ('GREATER', 'GRT]'), ("O'CLOCK", "O'C"), ('FRIENDSHIP', 'FR%IP'),
    ('REJOICED', 'RJCD'), ('WORDS', '^WS'), ('BECAME', '2CAME'),
    ('BEGAN', '2GAN'), ('BEHAVED', '2HAV$'), ('BELOVED', '2LOV$'),
    ('BEINGS', '2+S'), ('BESIDES', '2SS'), ('GREATEST', 'GRTE/'), ('RECEIVES', 'RCVS'),
    ('PERCEIVES', 'P]CVS'), ('GOODNESS', 'GD;S'),   # immediately: the window holds ten letters
]
# At the start of a word, before a letter.
FIRST = [('COM', '-'), ('CON', '3'), ('DIS', '4')]
# Lower wordsigns: whole words with a blank, not punctuation, after them.
LOWER_WORDS = [('BE', '2'), ('ENOUGH', '5'), ('WERE', '7'), ('HIS', '8'),
               ('WAS', '0')]
# Joined to the next word: to, into, by (the blank goes).
JOINED = [('INTO', '96'), ('TO', '6'), ('BY', '0')]
# and, for, of, the, with and a are written together when they follow each
# other.
STRONG = [('AND', '&'), ('FOR', '='), ('OF', '('), ('THE', '!'), ('WITH', ')'),
          ('A', 'A')]
# Anywhere in a word.
ANYWHERE = [
    ('AND', '&'), ('FOR', '='), ('OF', '('), ('THE', '!'), ('WITH', ')'),
    ('KNOW', '"K'), ('CH', '*'), ('GH', '<'), ('SH', '%'), ('TH', '?'),
    ('WH', ':'), ('ED', '$'), ('ER', ']'), ('OU', '\\'), ('OW', '['),
    ('ST', '/'), ('AR', '>'), ('EN', '5'), ('IN', '9'),
    ('DAY', '"D'), ('EVER', '"E'), ('FATHER', '"F'), ('HERE', '"H'),
    ('LORD', '"L'), ('MOTHER', '"M'), ('NAME', '"N'), ('ONE', '"O'),
    ('PART', '"P'), ('QUESTION', '"Q'), ('RIGHT', '"R'), ('SOME', '"S'),
    ('TIME', '"T'), ('UNDER', '"U'), ('WORK', '"W'), ('YOUNG', '"Y'),
    ('THERE', '"!'), ('CHARACTER', '"*'), ('THROUGH', '"?'),
    ('WHERE', '":'), ('OUGHT', '"\\'), ('SPIRIT', '_S'), ('THEIR', '_!'),
    ('WORLD', '_W'),
    # one, not across its syllables: sooner, cottoned, bayonet, colonel,
    # component (but lonely)
    ('ONER', 'ON]'), ('ONED', 'ON$'), ('ONET', 'ONET'), ('ONEL', 'ONEL'),
    ('ONELY', '"OLY'), ('ONENT', 'ON5T'),
]
# Not at the start of a word: ing, and the final-letter groupsigns.
NOT_FIRST = [
    ('ING', '+'), ('OUND', '.D'), ('ANCE', '.E'), ('SION', '.N'),
    ('LESS', '.S'), ('OUNT', '.T'), ('ENCE', ';E'), ('ONG', ';G'),
    ('FUL', ';L'), ('TION', ';N'), ('NESS', ';S'), ('MENT', ';T'),
    ('ITY', ';Y'), ('ATION', ',N'), ('ALLY', ',Y'), ('BLE', '#'),
    ('EAR', 'E>'),   # ar, not ea: fear, heart
    ('ENESS', 'E;S'), ('INESS', 'I;S'),   # ness, not en or in: whiteness
    ('EALLY', 'E,Y'), ('ENCED', '5C$'),
    ('NAMENT', 'NA;T'), ('TIMENT', 'TI;T'),   # ornament, sentiment
    ('BBLE', 'B#'),   # ble, not bb: rubble
]
# Inside a word only: letters follow as well.
INSIDE = [('FFOR', 'F='), ('EA', '1'), ('BB', '2'), ('CC', '3'), ('DD', '4'), ('FF', '6'),
          ('GG', '7')]

# be: at the start of a word, where it is a syllable of its own (the prefix
# be-), never in bed, bell, best, been, beast. Each entry is the beginning of
# the words it covers; only the two letters are consumed.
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
# At the start of a word, a letter following: (letters, sign, letters
# consumed). Short forms inside longer words (couldn't, goodbye, greatly,
# firstly, beforehand); blind not before a vowel (blinded); the prefixes that
# a groupsign would bridge (re-act, re-do, re-read, pre-amble, mis-hap); dis
# and con where they are no syllable (dish, disk, cone).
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
# Anywhere in a word: (letters, sign, letters consumed). Short forms and the
# initial-letter contractions as parts of longer words (unfriendly,
# newsletter, grandchildren, whereabouts, undeclared, swordsman, thereupon),
# and the places where a groupsign would bridge two syllables: st before th
# or tion gives way to th and tion (asthma, suggestion), but not in the
# compounds (guesthouse, priesthood); under, one, the, there, of across a
# syllable (launder, isometric, ethereal, weathered, northeast).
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
# Inside a word only (not first): (letters, sign, letters consumed). th, er,
# ea, ow, one across the parts of a compound (pothole, hothouse, sweetheart,
# anteroom, hedgerow, giveaway, kilowatt, mooneye).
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
]

# The parts of an unhyphenated compound take no groupsign across them, in
# this code as in UEB (10.11.1 there): the compounds that
# make_word_structure.py found in the word lists and the pronouncing
# dictionary for the UEB table (data/ueb-words.txt, "== compound" lines:
# nighthawk, toenail, pineapple, hoedown, rawhide, potholder), each letters
# the shortest that only such compounds share. A hand-made rule for the same
# letters comes first.
def shared_compounds():
    import os
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ueb-words.txt')
    with open(path, encoding='utf-8') as f:
        return [line.split('\t')[1].upper() for line in f if line.startswith('== compound\t')]

MID_SPECIAL = MID_SPECIAL + [(p, p[0], 1) for p in shared_compounds()
                             if p not in {e[0] for e in MID_SPECIAL}]

def by_letter(family):
    groups = {}
    for letters, sign in family:
        groups.setdefault(letters[0], []).append((letters, sign))
    for g in groups.values():
        g.sort(key=lambda e: -len(e[0]))
    return groups

whole, lower, joined = by_letter(WHOLE_WORDS), by_letter(LOWER_WORDS), by_letter(JOINED)
anywhere, not_first, inside = by_letter(ANYWHERE), by_letter(NOT_FIRST), by_letter(INSIDE)
first = by_letter(FIRST)
strong = dict(STRONG)

for c in 'ABCDEFGHIJKLMNOPQRSTUVWXYZ':
    if c <= 'J':
        rule(c, ';' + c, 'AFTERNUM', 1)
    # the strong words and a, joined: "and the" -> &!
    for w, sign in STRONG:
        if w[0] != c:
            continue
        for v, _ in STRONG:
            rule(w + ' ' + v, sign, 'G2WORD', len(w), rcc='L')
            rule(w + ' ' + v, sign, 'JOIN', len(w) + 1)
    for w, sign in joined.get(c, []):
        rule(w + ' ', sign, 'JOINTO', len(w) + 1, rcc='L')
    # Longest word first: the block of a shorter word stops every word
    # sign after it in the group.
    words = [(w, sg, True) for w, sg in lower.get(c, [])] + \
            [(w, sg, False) for w, sg in whole.get(c, [])]
    words.sort(key=lambda e: -len(e[0]))
    for w, sign, is_lower in words:
        rule(w, '', 'WSBLOCK', 0, rcc='L')
        if is_lower:
            rule(w, '', 'WSBLOCK', 0, rcc='P')
        rule(w, sign, 'G2LOWER' if is_lower else 'G2WORD')
    if c == 'I':
        rule('IN', 'IN', 'G2WORD', 2, rcc='C')   # in. (not the lower sign)
        # after an opening quote or a joined to, in as a word is spelt
        rule('IN', '9', 'G2AFTER', 2, rcc='L')
        rule('IN', 'IN', 'G2AFTER', 2)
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
    merged.sort(key=lambda e: -len(e[0]))   # stable: a family's order stays
    for w, sign, cls, n, rc in merged:
        rule(w, sign, cls, n, rcc=rc)
    if c not in 'AO':
        rule(c, c, 'LETTER', 1, rcc='L')
        # a letter standing alone; I is a word in grade 2
        rule(c, ';' + c, 'ALONE1' if c == 'I' else 'ALONE', 1)

for d in '1234567890':
    rule(d, '#' + digit_letter(d), 'NUMSTART', 1)

# punctuation
rule('.', '1', 'INNUM', 1, rcc='D')            # decimal point
rule('.', '#1', 'NUMSTART', 1, rcc='D')        # a number that starts with it
rule('...', "'''", 'TEXT', 3)                  # ellipsis
rule(',', "'", 'INNUM', 1, rcc='D')            # separator of thousands
rule('"', '8', 'OPENQ', 1)
for q in "'\x92":                             # ' and the right quote of cp1252
    rule(q, "'", 'INWORD', 1, rcc='L')         # apostrophe
    rule(q, "'", 'TEXT', 1, rcc='D')           # '80s
    # the elisions that open a word: an apostrophe, not a quote
    for w in ['TIS', 'TWAS', 'TWERE', 'TWOULD', 'TWIXT', 'EM ', 'EM.', 'EM,']:
        rule(q + w, "'", 'ALONE', 1)
    rule(q, ',8', 'OPENSQ', 1)                 # opening single quote
    rule(q, "0'", 'CLOSESQ', 1)                # closing single quote
    rule(q, "'", 'TEXT', 1)                    # players', o'
# the other quotes and dashes of 8-bit (cp1252) text
rule('\x91', ',8', 'OPENSQ', 1)
rule('\x91', ',8', 'TEXTOPEN', 1)
rule('\x93', '8', 'OPENQ', 1)
for d in '\x96\x97':
    rule(d + ' ', '--', 'TEXTOPEN', 2)         # the dash joins the next word
    rule(d, '--', 'TEXTOPEN', 1)
rule('\x85', "'''", 'TEXT', 1)
rule('(', '7', 'TEXTOPEN', 1)
rule('[', ',7', 'TEXTOPEN', 1)
rule(']', "7'", 'TEXT', 1)
rule('{', '.7', 'TEXTOPEN', 1)
rule('}', '.7', 'TEXT', 1)
rule('/', '_/', 'TEXTOPEN', 1)
# com (dots 36) never after a hyphen or dash: it would read as one more
rule('--COM', '--COM', 'G2', 5)
rule('-COM', '-COM', 'G2', 4)
rule('-- ', '--', 'TEXTOPEN', 3)               # the dash joins the next word
rule('--', '--', 'TEXTOPEN', 2)
rule('\\', '\x01\\ ', 'ENDCODE', 1)            # a line end after a code
# The print symbols that literary braille writes with a sign of their own:
# (symbol, braille, class). None is ever left to its single sign, the cell
# whose braille ASCII character merely looks like it (= is "for", + "ing").
SYMBOLS = [
    ('*', '99', 'TEXT'),
    ('&', '@&', 'TEXTOPEN'),     # a&m: the m stands alone
    ('%', '3P', 'TEXT'),
    ('#', '@#', 'TEXT'),
    ('@', '@A', 'TEXT'),
    ('\\', '_*', 'TEXT'),
    ('_', '_-', 'TEXT'),
    ('=', '"7', 'TEXT'),         # dots 5, 2356
    ('+', '"6', 'TEXT'),         # dots 5, 235
    ('<', '@<', 'TEXT'),         # dots 4, 126
    ('>', '@>', 'TEXT'),         # dots 4, 345
    ('~', '@9', 'TEXT'),         # dots 4, 35
    ('|', '_\\', 'TEXT'),        # dots 456, 1256
]
for sym, sign, cls in SYMBOLS:
    rule(sym, sign, cls, 1)

# the 8-bit letters and signs
for ch in sorted(ACCENTED):
    rule(ch, ACCENTED[ch], 'TEXT', 1)
for ch, sign in SIGNS:   # 20\xb0c: the c stands alone; the fractions end a number
    rule(ch, sign, 'TEXT' if sign[0] == '#' else 'TEXTOPEN', 1)
rule('\xab', '8', 'OPENQ', 1)
rule('\xab', '8', 'TEXTOPEN', 1)
rule('\xbb', '0', 'TEXT', 1)
rule('\xa0', ' ', 'SPACE', 1)
rule('\xad', '', 'NEUTRAL', 1)

# '$': the format sequences, each copied into the braille after byte 1 (shift
# 0), the fraction, the two mode switches; otherwise the dollar sign. Each
# code has a record and an action in the line builder (kActions), and the
# format code file a record for each code the formatter expands.
FORMAT_CODES = ['BLOCK', 'BPA', 'BPR', 'BP', 'B', 'CPYPP', 'CS', 'EV', 'EB',
                'FILL', 'FT', 'G', 'HDO', 'HD', 'H', 'LN', 'MR', 'M', 'NL',
                'PG', 'PP', 'P', 'RM', 'SL', 'SP', 'STB', 'TAB', 'TT', '#']
rule('$ASC', '\x01', 'ASCMODE', 0)
rule('$ALT', '', 'ALTMODE', 4)

# The markers the importers write (data/README.md): emphasis of each
# typeform, the list bullet, a transcriber's note. This code has one
# emphasis sign for italic, bold and underline alike: the italic sign
# (dots 46) before each of up to three words, the double sign before the
# first and the single before the last word of a longer passage, nothing
# after it. A marker that opens something takes the blank after it, so that
# its sign stands before the word. (marker, sign, class, consumed)
IMPORT_MARKERS = []
for tf in 'IBU':
    IMPORT_MARKERS += [('$EW' + tf + ' ', '.', 'OPEN', 5),    # before one word
                       ('$EP' + tf + ' ', '..', 'OPEN', 5),   # a passage's first word
                       ('$EL' + tf + ' ', '.', 'OPEN', 5),    # its last word
                       ('$EE' + tf, '', 'NEUTRAL', 4)]        # the passage's end
IMPORT_MARKERS += [('$LI', '99', 'TEXT', 3),                  # list bullet
                   ('$TN ', ',7', 'TEXTOPEN', 4),             # transcriber's note opens
                   ('$TE', "7'", 'TEXT', 3)]                  # and closes
for marker, sign, cls, n in IMPORT_MARKERS:
    rule(marker, sign, cls, n)
for code in FORMAT_CODES:
    if code == 'FT':
        rule('$F', '#', 'TEXT', 2, rcc='D')    # fraction: $f3/4
    # after a blank line the paragraph code comes first
    rule('$' + code, PARA_OUT + '\x01', 'FORMATP', 0)
    rule('$' + code, '\x01', 'FORMAT', 0)
rule('$', '4', 'TEXT', 1)


# --- writing ----------------------------------------------------------------
BUF_SIZE, OUT_SIZE, INPSPACES = 10, 7, 1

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
    out.append('English braille, British (Standard English Braille) v. 1.1')
    for sym, k, alt, sing, asc in ALPHA:
        out.append('%s %02X %02X %02X %02X' % (sym, CLS[k], ord(alt), ord(sing), ord(asc)))
    out.append('%s FF' % TERMINATOR)
    out.append('window size      %X' % BUF_SIZE)
    out.append('output size      %X' % OUT_SIZE)
    out.append('max input spaces %X' % INPSPACES)
    out.append('caps_sign 00 %02X' % ord(CAPSIGN))
    out.append('alphanum_sign 10 %02X' % ord(ALNUMSIGN))
    out.append('format_start 24')
    n = 0
    for sym, *_ in ALPHA:
        group = RULES.get(sym)
        assert group, 'no group for %r' % sym
        for inp, rcc, cls, shift, o in group:
            out.append(entry_line(inp, rcc, CLS[cls], shift, o))
            n += 1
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
    # the machine's limits (1250 rules: the version names no feature R)
    assert n <= 1250 and len(ALPHA) + 1 <= 200 and len(CLASSES) <= 35, (n, len(ALPHA))
    assert NSV <= 15 and len(conds) <= 20 and len(RCC) <= 5
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('latin-1'))
    print('%d classes, %d rules, %d condition lines' % (len(CLASSES), n, len(conds)),
          file=sys.stderr)

main()
