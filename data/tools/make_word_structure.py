#!/usr/bin/env python3
"""Writes data/ueb-words.txt, the word-structure exceptions of the UEB table:
which words may not take a groupsign, or must take one, because of how the
word is built and how it sounds. make_ueb.py reads the file and turns each
family into ordinary contraction rules; the file is also the whole-word list
that an engine dictionary can look up directly.

    python3 data/tools/make_word_structure.py > data/ueb-words.txt

It reads Debian's linguistic data, build-time tools of this script only (the
written file is committed, so neither the build nor the tests need them):

    wbritish, wamerican       /usr/share/dict/{british,american}-english
    festlex-cmu               the CMU pronouncing dictionary, syllabified
                              (/usr/share/festival/dicts/cmu/cmudict-0.4.out)

Every entry names the rule of The Rules of Unified English Braille (2013)
that decided it and the data that showed it.

Families, with the rule behind each:
  ea-prefix  10.11.4  no ea across a prefix and the rest (re-apply, de-activate,
                      pre-amble): the word is prefix + a listed word, and the
                      dictionary puts the e and the a in different syllables.
  compound   10.11.1  no groupsign across the parts of an unhyphenated compound
                      (nigh-t-hawk, to-e-nail, swee-t-heart): both parts are
                      listed words and the word sounds as its parts in a row.
  be         10.11.3  be only where it is the first syllable: the dictionary's
                      first syllable is b + an unstressed vowel (be-gin,
                      be-neath), or b iy before a vowel (be-ing); bed, beta,
                      betel, beam are not.
  con, dis   10.11.3  con and dis only where they are the first syllable: the
                      word sounds k + vowel + n, d ih s (or z) and goes on with a
                      vowel; cone, coney, dish, disk, disc do not.
  non        10.11.5  no groupsign across non- and the rest where it would hinder the
                      pronunciation (n-ong-overnmental, n-one-ntity): the word is
                      non + a listed word and sounds n aa n at its start;
                      nones and nonce are no such words.
  some       10.7     some inside a word only where its letters are a whole
                      syllable with a vowel between s and m, in the word or in
                      the word it is made from (hand-some, chromo-some,
                      handsome-r), not somer-sault, blossom-ed, ransom-ed.
  shortform  10.9     a shortform in a longer word only where its letters keep
                      the shortform's sound: should-n't, but not shoulder.
"""
import os
import re
import sys

DICT_FILES = ['/usr/share/dict/british-english', '/usr/share/dict/american-english']
CMU_FILE = '/usr/share/festival/dicts/cmu/cmudict-0.4.out'
VOWELS = {'aa', 'ae', 'ah', 'ao', 'aw', 'ax', 'ay', 'eh', 'er', 'ey', 'ih', 'iy', 'ow',
          'oy', 'uh', 'uw'}


def load_words():
    words = set()
    for path in DICT_FILES:
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                w = line.strip()
                if re.fullmatch(r'[a-z]+', w):
                    words.add(w)
    return words


# ("word" pos (((ph ph) stress) ...)): the first reading of each word
CMU_LINE = re.compile(r'^\("([a-z]+)" \S+ \((.*)\)\)$')
SYLLABLE = re.compile(r'\(\(([a-z ]+)\) (\d)\)')


def load_cmu():
    pron = {}
    with open(CMU_FILE, encoding='latin-1') as f:
        for line in f:
            m = CMU_LINE.match(line.strip())
            if not m or m.group(1) in pron:
                continue
            pron[m.group(1)] = [(s.split(), int(st)) for s, st in SYLLABLE.findall(m.group(2))]
    return pron


def flat(sylls):
    return [p for s, _ in sylls for p in s]


def show(sylls):
    return ' | '.join(' '.join(s) + ('\'' if st else '') for s, st in sylls)


def min_prefixes(positives, negatives, shortest, longest=10):
    """The shortest prefixes (shortest to longest letters) that begin some
    positive word and no negative one; a positive that no such prefix
    covers is left out (returned second)."""
    chosen, left = {}, []
    negs = sorted(negatives)
    import bisect
    def clash(p):
        i = bisect.bisect_left(negs, p)
        return i < len(negs) and negs[i].startswith(p)
    for w in sorted(positives, key=lambda w: (len(w), w)):
        if any(w.startswith(p) for p in chosen):
            chosen[next(p for p in chosen if w.startswith(p))].append(w)
            continue
        for n in range(shortest, min(longest, len(w)) + 1):
            p = w[:n]
            if not clash(p):
                chosen[p] = [w]
                break
        else:
            left.append(w)
    return chosen, left


def ea_prefix(words, cmu):
    out = []
    for w in sorted(words):
        for pre in ('re', 'pre', 'de'):
            rest = w[len(pre):]
            if not (w.startswith(pre + 'a') and rest in words and len(rest) >= 3):
                continue
            s = cmu.get(w)
            # the prefix is a syllable of its own ending in a vowel, and the
            # next syllable opens with one: re | ap | ply
            if s and len(s) >= 2 and s[0][0][-1] in VOWELS and s[1][0][0] in VOWELS:
                out.append((w, pre, rest, show(s)))
    return out


# two-letter groupsigns whose letters a compound's parts may split
BRIDGING = ['th', 'sh', 'ch', 'wh', 'gh', 'ed', 'er', 'ea', 'en', 'in', 'ar', 'ou', 'ow', 'st']


def other_split(w, i, words, cmu, fw):
    """A split one letter either side that leaves the pair whole in one part
    (back-stop, not backs-top; lip-stick): the pair bridges nothing."""
    for j in (i - 1, i + 1):
        a, b = w[:j], w[j:]
        if len(a) >= 2 and len(b) >= 2 and a in words and b in words and a in cmu and \
                b in cmu and flat(cmu[a]) + flat(cmu[b]) == fw:
            return True
    return False


def inflected(w, i, words):
    """feed-ing, not fee-ding; bust-ing, not bus-ting: a split that only
    moves the stem's last letters onto its ending (fore-doomed is none)."""
    for end in ('ing', 'ings', 'ed', 'er', 'ers'):
        if w.endswith(end) and len(w) - i <= len(end) + 2:
            stem = w[:-len(end)]
            if stem in words or stem + 'e' in words:
                return True
    return False


def compounds(words, cmu):
    found = {}
    for w in words:
        if len(w) < 6 or w not in cmu:
            continue
        fw = flat(cmu[w])
        for i in range(3, len(w) - 2):
            pair = w[i - 1:i + 1]
            if pair not in BRIDGING:
                continue
            a, b = w[:i], w[i:]
            if a in words and b in words and a in cmu and b in cmu and \
                    flat(cmu[a]) + flat(cmu[b]) == fw and not other_split(w, i, words, cmu, fw) \
                    and not inflected(w, i, words):
                found[(w, i)] = (a, b, pair, show(cmu[w]))
    return found


def compound_rules(words, comp, cmu):
    """Letters from a compound's bridged pair on, as few as keep every other
    listed word that has them at that place a compound split there too."""
    text = '\n' + '\n'.join(sorted(words)) + '\n'
    rules = {}
    for (w, i) in sorted(comp):
        if any(w[i - 1:].startswith(r) for r in rules):
            continue
        for k in range(3, min(10, len(w) - i + 1) + 1):
            sub = w[i - 1:i - 1 + k]
            ok, covered, at = True, [], text.find(sub)
            while at >= 0:
                start = text.rfind('\n', 0, at) + 1
                end = text.find('\n', at)
                v, j = text[start:end], at - start
                if j >= 1:
                    # another compound split there, by the dictionary or, for
                    # a word it lacks (lighthouses), by the word list alone
                    if (v, j + 1) in comp or (v not in cmu and v[:j + 1] in words
                                              and v[j + 1:] in words):
                        covered.append(v)
                    else:
                        ok = False
                        break
                at = text.find(sub, at + 1)
            if ok:
                rules[sub] = covered
                break
    return sorted(rules.items())


def be_first(words, cmu):
    pos, neg = {}, set()
    for w in words:
        if not w.startswith('be') or len(w) < 4 or w not in cmu:
            continue
        s = cmu[w]
        first, stress = s[0]
        yes = len(s) >= 2 and first[0] == 'b' and len(first) == 2 and (
            (first[1] in ('ih', 'iy', 'ax', 'ah') and stress == 0 and w[2] not in 'aeiou'
             and w[2] != w[3]) or   # a doubled consonant parts the syllables: bel-lig
            (first[1] == 'iy' and s[1][0][0] in VOWELS and w[2] in 'aeiouy'))
        if yes:
            pos[w] = show(s)
        else:
            neg.add(w)
    return pos, neg


def con_dis(words, cmu):
    neg, pos = {}, set()
    for w in words:
        for lead, test in (('con', lambda f: len(f) >= 3 and f[0] == 'k' and f[1] in ('aa', 'ah', 'ax', 'ao') and f[2] in ('n', 'ng')),
                           ('dis', lambda f: len(f) >= 3 and f[0] == 'd' and f[1] in ('ih', 'ax', 'ay') and f[2] in ('s', 'z'))):
            if not w.startswith(lead) or len(w) < 4 or w not in cmu:
                continue
            f = flat(cmu[w])
            if test(f) and any(p in VOWELS for p in f[3:]):
                pos.add(w)
            else:
                neg[w] = (lead, show(cmu[w]))
    return neg, pos


SUFFIXES = ('s', 'r', 'st', 'd', 'ly', 'ness', 'ed', 'er', 'est', 'ing', 'ness')


def non_prefix(words, cmu):
    pos = {w for w in words if w.startswith('non') and len(w) >= 7 and w[3:] in words
           and w in cmu and flat(cmu[w])[:3] == ['n', 'aa', 'n']}
    neg = {w for w in words if w.startswith('non') and w not in pos and
           (w in cmu or w[3:] not in words)}
    return pos, neg


def some_syllable(w, cmu):
    """The dictionary's syllables of w, or of the word w is made from by a
    suffix, have s + vowel + m as one whole syllable."""
    bases = [w] + [w[:-len(x)] for x in SUFFIXES if w.endswith(x)] + \
        [w[:-len(x)] + 'e' for x in SUFFIXES if w.endswith(x)]
    for b in bases:
        if 'some' in b and b in cmu and any(len(sy) == 3 and sy[0] == 's' and sy[1] in VOWELS
                                           and sy[2] == 'm' for sy, _ in cmu[b]):
            return True
    return False


def some_words(words, cmu):
    """Words with "some" that the dictionary knows, split by whether the
    contraction may stand there."""
    yes, no = set(), {}
    for w in words:
        if 'some' in w and w in cmu:
            if some_syllable(w, cmu):
                yes.add(w)
            else:
                no[w] = show(cmu[w])
    return yes, no


def some_rules(words, cmu, yes, no):
    """Letters from the s of some on, as few as keep every listed word with
    them that the dictionary knows one where some may not stand."""
    rules = {}
    for w in sorted(no):
        p = w.find('some')
        if any(w[p:].startswith(r) for r in rules):
            rules[next(r for r in rules if w[p:].startswith(r))].append(w)
            continue
        for k in range(5, min(10, len(w) - p) + 1):
            sub = w[p:p + k]
            if not any(sub in v and (v in yes or some_syllable(v, cmu)) for v in words):
                rules[sub] = [w]
                break
    return sorted(rules.items())


# The letters before had that make a groupsign or sound of their own with
# its h: ch, sh, th, wh (a strong groupsign, which comes first: 10.10.3),
# gh, kh, ph, rh (the h is no sound of its own there).
HAD_NOT_AFTER = set('cstwgkpr')


def had_places(w):
    return [p for p in range(len(w) - 2) if w.startswith('had', p) and (p == 0 or w[p - 1] not in HAD_NOT_AFTER)]


def had_short(w, cmu):
    """True, False: the dictionary's reading of w, or of the word w is made
    from by a suffix, has had with its a short (hh ae), or has not; None:
    it knows neither."""
    bases = [w] + [w[:-len(x)] for x in SUFFIXES + ('ist', 'ists') if w.endswith(x)]
    for b in bases:
        if b in cmu and 'had' in b:
            ph = flat(cmu[b])
            return any(ph[i] == 'hh' and ph[i + 1] == 'ae' for i in range(len(ph) - 1))
    return None


def had_words(words, cmu):
    """Words with had inside or at the start (not had itself) where the
    initial-letter contraction may stand (10.7.3: the a short), and those
    where it may not or the dictionary cannot tell."""
    yes, no = {}, set()
    for w in words:
        if w == 'had' or not had_places(w):
            continue
        short = had_short(w, cmu)
        if short:
            base = next(b for b in [w] + [w[:-len(x)] for x in SUFFIXES + ('ist', 'ists') if w.endswith(x)]
                        if b in cmu)
            yes[w] = (base, show(cmu[base]))
        else:
            no.add(w)
    return yes, no


def had_rules(yes, no):
    """Letters of had with as few around it as no word of no has: from its
    h on, else from the letter before it (which the rule writes as it is)."""
    rules = {}
    for w in sorted(yes, key=lambda w: (len(w), w)):
        p = had_places(w)[0]
        known = next((r for r in rules if w[max(p - 1, 0):].startswith(r) or w[p:].startswith(r)), None)
        if known:
            rules[known].append(w)
            continue
        for j in (0, 1) if p > 0 else (0,):
            subs = [w[p - j:p + k] for k in range(3, len(w) - p + 1)]
            sub = next((x for x in subs if not any(x in v for v in no)), None)
            if sub:
                rules[sub] = [w]
                break
    return sorted(rules.items())


SHORTFORM_STARTS = {'should': 'sh uh d', 'could': 'k uh d', 'would': 'w uh d'}


def shortforms(words, cmu):
    out = []
    for w in sorted(words):
        for sf, sound in SHORTFORM_STARTS.items():
            if w.startswith(sf) and w != sf and w in cmu:
                if ' '.join(flat(cmu[w])[:3]) != sound:
                    out.append((w, sf, show(cmu[w])))
    return out


def main():
    words, cmu = load_words(), load_cmu()
    lines = ['| Word-structure exceptions of the UEB table, written by',
             '| data/tools/make_word_structure.py from wbritish, wamerican and the',
             '| CMU pronouncing dictionary (festlex-cmu). One entry a line:',
             '|   family TAB word TAB rule TAB decision TAB evidence',
             '| "rule" is the rule of The Rules of Unified English Braille (2013).',
             '| "decision" is what the table does: "spell LETTERS at N" keeps the',
             '| letters at offset N apart, "be"/"con"/"dis" allows the groupsign,',
             '| "no-be"/"no-con"/"no-dis" forbids it. Rules are made of the lines',
             '| "== prefix" (family TAB prefix TAB covered words), the shortest',
             '| beginnings that only the listed words share.']
    for w, pre, rest, s in ea_prefix(words, cmu):
        lines.append('ea-prefix\t%s\t10.11.4\tspell ea at %d\twordlist: %s + %s; cmudict: %s'
                     % (w, len(pre) - 1, pre, rest, s))
    comp = compounds(words, cmu)
    for (w, i), (a, b, pair, s) in sorted(comp.items()):
        lines.append('compound\t%s\t10.11.1\tspell %s at %d\twordlist: %s + %s; cmudict: %s'
                     % (w, pair, i - 1, a, b, s))
    pos, neg = be_first(words, cmu)
    for w in sorted(pos):
        lines.append('be\t%s\t10.11.3\tbe\tcmudict: %s' % (w, pos[w]))
    cneg, cpos = con_dis(words, cmu)
    for w in sorted(cneg):
        lead, s = cneg[w]
        lines.append('%s\t%s\t10.11.3\tno-%s\tcmudict: %s' % (lead, w, lead, s))
    for w, sf, s in shortforms(words, cmu):
        lines.append('shortform\t%s\t10.9\tspell %s at 0\tcmudict: %s (not %s)'
                     % (w, sf, s, SHORTFORM_STARTS[sf]))
    # the table's rules: the shortest beginnings that separate the words
    ea = ea_prefix(words, cmu)
    for pre in ('pre', 're', 'de'):
        posw = {w for w, p, _, _ in ea if p == pre}
        # a word the dictionary does not know is no evidence either way,
        # unless its rest is no word: then ea stays (reality, ready)
        # and a word that begins with one of the words found is its
        # derivative (reaction, reactionary)
        negw = {w for w in words if w.startswith(pre + 'a') and w not in posw and
                (w in cmu or w[len(pre):] not in words) and
                not any(w.startswith(p) for p in posw)}
        pref, _ = min_prefixes(posw, negw, len(pre) + 2)
        for p in sorted(pref):
            lines.append('== ea-prefix\t%s\t%s' % (p, ' '.join(pref[p])))
    for s, covered in compound_rules(words, comp, cmu):
        lines.append('== compound\t%s\t%s' % (s, ' '.join(covered)))
    be_pre, _ = min_prefixes(set(pos), neg, 3)
    for p in sorted(be_pre):
        lines.append('== be\t%s\t%s' % (p, ' '.join(be_pre[p])))
    for lead in ('con', 'dis'):
        negs = {w for w in cneg if cneg[w][0] == lead}
        pref, _ = min_prefixes(negs, {w for w in cpos if w.startswith(lead)}, 4)
        for p in sorted(pref):
            lines.append('== no-%s\t%s\t%s' % (lead, p, ' '.join(pref[p])))
    non_pos, non_neg = non_prefix(words, cmu)
    for w in sorted(non_pos):
        lines.append('non\t%s\t10.11.5\tspell at 3\twordlist: non + %s; cmudict: %s'
                     % (w, w[3:], show(cmu[w])))
    pref, _ = min_prefixes(non_pos, non_neg, 4)
    for p in sorted(pref):
        lines.append('== non-prefix\t%s\t%s' % (p, ' '.join(pref[p])))
    # none and an ending, not non-: one stays (nones, nonesuch)
    none_words = {w for w in words if w.startswith('none') and w not in non_pos and
                  ((w in cmu and flat(cmu[w])[:3] == ['n', 'ah', 'n']) or w[3:] not in words)}
    pref, _ = min_prefixes(none_words, {w for w in words if w.startswith('none')} - none_words, 5)
    for p in sorted(pref):
        lines.append('== none-word\t%s\t%s' % (p, ' '.join(pref[p])))
    some_yes, some_no = some_words(words, cmu)
    for w in sorted(some_no):
        lines.append('some\t%s\t10.7\tspell some at %d\tcmudict: %s' % (w, w.find('some'), some_no[w]))
    for p, covered in some_rules(words, cmu, some_yes, some_no):
        lines.append('== no-some\t%s\t%s' % (p, ' '.join(covered)))
    had_yes, had_no = had_words(words, cmu)
    for w in sorted(had_yes):
        base, sounds = had_yes[w]
        lines.append('had\t%s\t10.7.3\thad at %d\tcmudict%s: %s'
                     % (w, had_places(w)[0], '' if base == w else ' (' + base + ')', sounds))
    for p, covered in had_rules(had_yes, had_no):
        lines.append('== had\t%s\t%s' % (p, ' '.join(covered)))
    fails = shortforms(words, cmu)
    for sf in SHORTFORM_STARTS:
        bad = {w for w, f, _ in fails if f == sf}
        good = {w for w in words if w.startswith(sf) and w not in bad}
        pref, _ = min_prefixes(bad, good, len(sf) + 1)
        for p in sorted(pref):
            lines.append('== shortform\t%s\t%s' % (p, ' '.join(pref[p])))
    print('\n'.join(lines))


main()
