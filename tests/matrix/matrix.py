#!/usr/bin/env python3
"""The bad-input matrix: the built programs fed what users and the world
feed them. One row per input class, each run in a fresh temporary directory
with standard input from /dev/null or a pipe.

    matrix.py --bin BINDIR --list
    matrix.py --bin BINDIR [--keep KEEPLIB] --row NAME

BINDIR is the build's bin folder: QORONDEL, tablecomp, cdfromfile, qortrans
and the shipped data. KEEPLIB (by default the build's
tests/matrix/libqor_matrix_keep.so beside BINDIR) is preloaded into
QORONDEL to keep the translated braille file that the run deletes. Exit status: 0 the row holds, 1 it does not, 77 a
known failure (the reason is printed; CTest counts it as skipped).

Every run of a program is checked for: the exit status its program
promises, no hang (a time-out), no sanitizer report, and every file that was
in the work folders before the run (the user's files) left byte for byte as
it was, unless the row names it as an output.
"""

import argparse
import io
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import time
import zipfile

RUN_TIMEOUT = 240          # seconds for one program run; a hang fails
SKIP = 77

# QORONDEL's exit statuses.
EXIT_DONE = 0       # the embosser file was written completely
EXIT_FILE = 1       # a file could not be found, read or written
EXIT_USAGE = 2      # a bad command line or settings file
EXIT_ABORTED = 3    # control-C answered yes
EXIT_MEMORY = 255   # not enough memory at the start

# Rows that find a real fault stay here until the fault is mended; they run,
# and a failure is reported as a skip with the reason.
KNOWN = {
}

ROWS = {}


def row(fn):
    ROWS[fn.__name__] = fn
    return fn


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def box(func, msg):
    """QORONDEL's error box, whole."""
    return "\n **** QOR Error Message ****\n in function %s\n error : %s\n" % (func, msg)


def tc_box(func):
    """tablecomp's box on standard output; the message goes to standard error."""
    return "\n **** QOR Error Message ****\n in function %s\n error : \n" % func


def lat(b):
    return b.decode("latin-1")


def squeeze_counts(text):
    """Progress counts rewrite themselves with backspaces; keep the last."""
    text = re.sub(r"(\x08{18}Word Count: +\d+)+", lambda m: m.group(0)[-18:], text)
    return re.sub(r"(\x08{18}Page Count: +\d+)+", lambda m: m.group(0)[-18:], text)


def show(argv, status, out, err):
    """Each run's console goes into the row's log, cut short."""
    args = " ".join(x if len(x) < 40 else x[:20] + "...(%d)" % len(x) for x in argv)
    text = squeeze_counts(out)
    if len(text) > 3000:
        text = text[:1500] + "\n[...]\n" + text[-1500:]
    print("$ %s\n%s%s[status %d]" % (args, text, ("\n[stderr] " + err[-1500:]) if err else "", status))


# ---------------------------------------------------------------------------
# The work folder of one row


KEEP_LIB = None   # the preload that keeps the translated braille file


class Ctx:
    def __init__(self, bindir):
        self.bin = bindir
        self.root = tempfile.mkdtemp(prefix="qormat")
        self.start = os.path.join(self.root, "start")   # the start-up directory
        self.prog = os.path.join(self.root, "prog")     # QORONDEL and its data
        self.keep = os.path.join(self.root, "keep")     # translated braille kept
        for d in (self.start, self.prog, self.keep):
            os.mkdir(d)
        # With the importers' module, which QORONDEL loads from its folder.
        for f in ("QORONDEL", "qor_importers.so", "QORBRL.TAB", "QOBACRO.TAB", "QOBEMBFC.TAB",
                  "QORSYS.LST", "QORBRL.LST", "QORUEB.TAB", "QOUACRO.TAB", "QORUEB.LST"):
            shutil.copy2(os.path.join(bindir, f), self.prog)
        # The translated braille file goes to keep/, where brl_trap catches
        # it, so the translator's output can be checked as well.
        for settings in ("QORBRL.LST", "QORUEB.LST"):
            with open(os.path.join(self.prog, settings), "ab") as f:
                f.write(b"Brl_Trans_Dir " + self.keep.encode() + b"\n")
        self.qorondel = os.path.join(self.prog, "QORONDEL")
        self.last_status = None

    def brl_trap(self, base):
        """The run deletes its translated braille file at the end; the
        preloaded KEEP_LIB links it to NAME.BRL.keep first. The run never
        writes over a file of that name it did not make: none may be there."""
        path = os.path.join(self.keep, base + ".BRL")
        for p in (path, path + ".keep"):
            if os.path.exists(p):
                os.remove(p)
        return (path, path + ".keep")

    def brl(self, base):
        """What the translator wrote into the trapped file (b"" if nothing)."""
        path = os.path.join(self.keep, base + ".BRL.keep")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def close(self):
        subprocess.run(["chmod", "-R", "u+rwX", self.root], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)

    def put(self, rel, data, where=None):
        path = os.path.join(where or self.start, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def get(self, rel, where=None):
        with open(os.path.join(where or self.start, rel), "rb") as f:
            return f.read()

    def exists(self, rel, where=None):
        return os.path.exists(os.path.join(where or self.start, rel))

    def snapshot(self):
        snap = {}
        for top in (self.start, self.prog, self.keep):
            for dirpath, _, files in os.walk(top):
                for n in files:
                    p = os.path.join(dirpath, n)
                    if os.path.isfile(p) and not os.path.islink(p):
                        with open(p, "rb") as f:
                            snap[p] = f.read()
        return snap

    def run(self, argv, stdin=b"", outputs=(), cwd=None, wrap=None, preexec=None, merge=False):
        """Runs one program; returns (status, stdout, stderr) as text.
        outputs: paths (relative to start/ or absolute) the run may write.
        merge: standard error into standard output, in the order written
        (the console as a user sees it); stderr is then empty."""
        before = self.snapshot()
        env = keep_env() if argv[0] == self.qorondel else None
        if wrap:
            argv = wrap(argv)
        try:
            p = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                               cwd=cwd or self.start, timeout=RUN_TIMEOUT, preexec_fn=preexec,
                               env=env)
        except subprocess.TimeoutExpired:
            raise Failure("hang: %s did not end within %d s" % (argv[0], RUN_TIMEOUT))
        out, err = lat(p.stdout), lat(p.stderr or b"")
        show(argv, p.returncode, out, err)
        self.after_run(p.returncode, out + err if merge else err, before, outputs)
        return p.returncode, out, err

    def after_run(self, status, err, before, outputs):
        check(status >= 0, "crash: killed by signal %d\n%s" % (-status, err[-3000:]))
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error:",
                       "UndefinedBehaviorSanitizer"):
            check(marker not in err, "sanitizer report:\n" + err[-6000:])
        allowed = {p if os.path.isabs(p) else os.path.join(self.start, p) for p in outputs}
        for path, data in before.items():
            if path in allowed:
                continue
            check(os.path.isfile(path), "user file gone: " + path)
            with open(path, "rb") as f:
                check(f.read() == data, "user file changed: " + path)

    def qorondel_run(self, args, stdin=b"", outputs=(), status=0, merge=True, **kw):
        """QORONDEL's console, its error boxes in place (merge=False: its
        standard error apart); status: the exit status the run must end
        with (EXIT_*), or a tuple of them."""
        got, out, err = self.run([self.qorondel] + args, stdin, outputs, merge=merge, **kw)
        allowed = status if isinstance(status, tuple) else (status,)
        check(got in allowed, "QORONDEL ended with status %d, not %s\n%s"
              % (got, " or ".join(map(str, allowed)), out[-2000:]))
        self.last_status = got
        return squeeze_counts(out), err

    def tablecomp(self, args, stdin=b"", outputs=(), **kw):
        return self.run([os.path.join(self.bin, "tablecomp")] + args, stdin, outputs, **kw)

    def cdfromfile(self, args, **kw):
        return self.run([os.path.join(self.bin, "cdfromfile")] + args, **kw)

    def qortrans_lines(self, lines, grade, acronyms, table="QORBRL.TAB"):
        data = "".join(l + "\n" for l in lines).encode("latin-1")
        p = subprocess.run([os.path.join(self.bin, "qortrans"), "-g", str(grade),
                            "-t", os.path.join(self.prog, table), "-a", acronyms],
                           input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=RUN_TIMEOUT)
        got = lat(p.stdout).split("\n")
        check(p.returncode == 0 and len(got) >= len(lines),
              "qortrans failed (%d): %s" % (p.returncode, lat(p.stderr)[-500:]))
        return [g.rstrip("\r").strip(" ") for g in got[:len(lines)]]


def keep_env():
    """The environment of a QORONDEL run: KEEP_LIB preloaded (the sanitizer
    runtime then no longer comes first, which it must be told is fine)."""
    env = dict(os.environ)
    if KEEP_LIB:
        env["LD_PRELOAD"] = KEEP_LIB + (" " + env["LD_PRELOAD"] if env.get("LD_PRELOAD") else "")
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0" + (
            ":" + env["ASAN_OPTIONS"] if env.get("ASAN_OPTIONS") else "")
    return env


# ---------------------------------------------------------------------------
# No braille lost
#
# Source to translated braille: the source is cut into fields at white
# space. A field that is a word (letters and digits, apostrophes only
# between them, perhaps followed by one of . , ; : ! ?) is checked; other
# fields are not (a byte the window cleans out, punctuation that opens or
# closes a quotation, as a quote mark at a word's edge may, or decides a
# letter sign, a hyphen: each changes the braille with its context). Each distinct word is translated alone with qortrans, with the
# grade and acronym table of the run, and also after and before a neutral
# word; a word whose braille changes with its neighbour (the joining words
# to, into, by) is not checked. For every other word, its braille must occur
# in the translated braille file (line ends read as blanks) at least as
# often as the word occurs in the source, counting non-overlapping
# occurrences: a word, a block or a line lost lowers the count of the words
# in it.
#
# Translated braille to embosser file: a braille word that the formatter may
# divide (it holds a hyphen or is made of the joined one-cell signs) or that
# is a format code is not checked; every other braille word of at most LONG
# cells (fewer on a narrow page) must occur as a whole word in the embosser-formatted file at least as
# often as in the translated braille file, and a longer one (which a line
# may cut hard) as often in the file's lines joined end to start.

NEUTRAL = "dog"
LONG = 30       # braille words longer than this may be cut at a line end
                # (and any longer than the page width less its indents)
PAGE_NUMBER = re.compile(r"^ *#[A-J]* *$")   # a page number, cut on a narrow page
SEQ = set("&=(!)Aa")
WORD = re.compile(r"^[A-Za-z0-9]+(?:'[A-Za-z0-9]+)*[.,;:!?]?$")
BLOCK = 256     # the file translation's block


def source_words(src):
    counts = {}
    for field in src.split():
        w = lat(field)
        if WORD.match(w):
            counts[w] = counts.get(w, 0) + 1
    return counts


def no_braille_lost(ctx, src, brl, emb, grade=2, acronyms=None, width=40, table="QORBRL.TAB"):
    acronyms = acronyms or os.path.join(ctx.prog, "QOBACRO.TAB")
    counts = source_words(src)
    words = sorted(counts)
    lines = []
    for w in words:
        lines += [w, w + " " + NEUTRAL, NEUTRAL + " " + w]
    lines.append(NEUTRAL)
    got = ctx.qortrans_lines(lines, grade, acronyms, table)
    neutral = got[-1]
    stream = " " + re.sub(r"[\r\n\f]", " ", lat(brl)) + " "
    checked, lost = 0, []
    for i, w in enumerate(words):
        alone, after, before = got[3 * i:3 * i + 3]
        if len(w) > BLOCK:
            # qortrans sets a blank between the blocks of a long word.
            alone, after, before = (alone.replace(" ", ""), alone.replace(" ", "") + " " + neutral,
                                    neutral + " " + alone.replace(" ", ""))
        if not alone or after != alone + " " + neutral or before != neutral + " " + alone:
            continue
        checked += 1
        found = stream.count(alone)
        if found < counts[w]:
            lost.append("%r (braille %r): %d in the source, %d in the braille"
                        % (w, alone, counts[w], found))
    check(not lost, "braille lost, source to translated file:\n" + "\n".join(lost[:20]))
    check(checked > 0 or not words, "no source word could be checked")

    brl_counts = {}
    for t in lat(brl).split():
        if t.startswith("\x01") or "-" in t or set(t) <= SEQ:
            continue
        brl_counts[t] = brl_counts.get(t, 0) + 1
    emb_counts = {}
    for t in lat(emb).split():
        emb_counts[t] = emb_counts.get(t, 0) + 1
    # The page number stands alone on the first line of each page.
    text_lines = []
    for page in lat(emb).split("\f"):
        lines = page.replace("\r\n", "\n").split("\n")
        if lines and PAGE_NUMBER.match(lines[0]):
            lines = lines[1:]
        text_lines += lines
    joined = "".join(l.strip(" ") for l in text_lines)
    # Print words the code joins into one braille word ("of the", "for a")
    # may part again at a line end, without a hyphen: the last word of a
    # line and the first of the next make the braille word.
    parted = {}
    for upper, lower in zip(text_lines, text_lines[1:]):
        if upper.split() and lower.split():
            t = upper.split()[-1] + lower.split()[0]
            parted[t] = parted.get(t, 0) + 1
    lost = []
    for t, n in sorted(brl_counts.items()):
        # A word longer than a line is cut hard, without a hyphen, and goes
        # on at the start of the next line: those are found in the lines
        # joined end to start.
        found = (emb_counts.get(t, 0) + parted.get(t, 0) if len(t) <= min(LONG, width - 3)
                 else joined.count(t))
        if found < n:
            lost.append("%r: %d in the translated file, %d in the embosser file"
                        % (t[:80], n, found))
    check(not lost, "braille lost, translated file to embosser file:\n" + "\n".join(lost[:20]))
    print("no braille lost: %d of %d source words checked, %d braille words in the embosser file"
          % (checked, len(words), len(brl_counts)))
    return checked


# ---------------------------------------------------------------------------
# Sources

VOCAB = ("the quick brown fox jumps over lazy dogs while people were reading "
         "braille books about ships and knowledge of international letters "
         "from every country in the world with 1234 pages written for children "
         "who never stopped asking questions").split()


def prose(size, seed=11, para_words=60, line_words=12):
    """Deterministic English-like text of about size bytes."""
    rnd = random.Random(seed)
    out, n = [], 0
    while n < size:
        words = [rnd.choice(VOCAB) for _ in range(para_words)]
        lines = [" ".join(words[i:i + line_words]) for i in range(0, para_words, line_words)]
        p = "\n".join(lines) + ".\n\n"
        out.append(p)
        n += len(p)
    return "".join(out).encode()


def paragraph(size, seed=5):
    """One paragraph of about size bytes and no line end at all."""
    rnd = random.Random(seed)
    words, n = [], 0
    while n < size:
        w = rnd.choice(VOCAB)
        words.append(w)
        n += len(w) + 1
    return " ".join(words).encode()


def garbage(size, seed):
    return random.Random(seed).randbytes(size)


SAMPLE = (b"Braille books about ships were written for children.\n"
          b"People from every country in the world asked questions about knowledge.\n\n"
          b"The quick brown fox jumps over lazy dogs while people were reading.\n")


# ---------------------------------------------------------------------------
# QORONDEL on a source


def translate(ctx, src, name="doc.txt", args=(), stdin=b"", check_braille=True, grade=2,
              status=EXIT_DONE):
    """Runs QORONDEL on src; returns (console, brl, emb) with brl and emb
    None where the run left none. The source itself must stay intact, and
    the names file is there exactly when the run ended with status 0."""
    ctx.put(name, src)
    base = os.path.splitext(name)[0]
    out, _ = ctx.qorondel_run([name] + list(args), stdin,
                              outputs=(base + ".EMB", "QORNAMES.FIL", "qoacrofl.tmp")
                              + ctx.brl_trap(base), status=status)
    check(ctx.exists("QORNAMES.FIL") == (ctx.last_status == EXIT_DONE),
          "names file %s after status %d" % ("left" if ctx.exists("QORNAMES.FIL") else "missing",
                                             ctx.last_status))
    brl = ctx.brl(base) or None
    emb = ctx.get(base + ".EMB") if ctx.exists(base + ".EMB") else None
    check(not ctx.exists("qoacrofl.tmp") or os.path.islink(os.path.join(ctx.start, "qoacrofl.tmp"))
          or "Abort" in out or "rror" in out,
          "qoacrofl.tmp left behind after a run that reported nothing")
    if check_braille:
        check(brl is not None and emb is not None, "no braille written\n" + out[-2000:])
        no_braille_lost(ctx, src, brl, emb, grade)
        # The calling macro finds the embosser file through the names file.
        names = ctx.get("QORNAMES.FIL")
        check(names == os.path.join(ctx.start, base + ".EMB").encode() + b"\r\n",
              "names file: %r" % names)
    return out, brl, emb


def assert_empty_source(out, emb):
    check(box("QO_formatexec", "Empty file .. Nothing to format!") in out,
          "no 'Empty file' message:\n" + out)
    check(emb == b"", "embosser file not empty: %r" % emb[:200])


@row
def source_empty(ctx):
    out, brl, emb = translate(ctx, b"", check_braille=False)
    assert_empty_source(out, emb)


@row
def source_white_space(ctx):
    out, brl, emb = translate(ctx, b"  \t \r\n\n \x0b\x0c \r\n\t\n", check_braille=False)
    assert_empty_source(out, emb)


@row
def source_codes_alone(ctx):
    # Format codes and no word: no braille at all, reported as an empty
    # file is, never a silent empty embosser file.
    out, brl, emb = translate(ctx, b"$p $cs $pp12\n\n$p $nl\n", check_braille=False)
    assert_empty_source(out, emb)


@row
def source_garbage(ctx):
    for seed in (1, 2, 3):
        sub = Ctx(ctx.bin)
        try:
            # NUL bytes have a row of their own; byte 1 and the format start
            # '$' make garbage into format codes, which the format phase may
            # refuse (source_garbage_raw).
            g = garbage(20000, seed)
            for c in (b"\x00", b"\x01", b"$"):
                g = g.replace(c, b" ")
            translate(sub, g + b"\n" + SAMPLE)
        finally:
            sub.close()


@row
def source_garbage_raw(ctx):
    # Every byte, NUL and byte 1 included: the run ends cleanly, whatever it
    # makes of them.
    for seed in (1, 2, 3):
        sub = Ctx(ctx.bin)
        try:
            translate(sub, garbage(20000, seed), check_braille=False)
        finally:
            sub.close()


FORMAT_SEQUENCES = ("ASC ALT BLOCK BPA BPR BP B CPYPP CS EV EB FILL F FT G HDO HD H LN MR M "
                    "NL PG PP P RM SL SP STB TAB TT #").split()


def sequences_source(seed):
    """Words among the format sequences of the table, in either case, with
    parameters in range, out of range, too long or not numbers at all."""
    rnd = random.Random(seed)
    out = []
    for _ in range(rnd.randrange(20, 400)):
        if rnd.random() < 0.35:
            code = rnd.choice(FORMAT_SEQUENCES)
            seq = "$" + (code.lower() if rnd.random() < 0.5 else code)
            seq += rnd.choice(["", str(rnd.randrange(50)), str(rnd.randrange(-5, 100000)),
                               "9" * rnd.randrange(1, 30), "1,2", "x"])
            if code in ("FILL", "STB"):
                seq += rnd.choice("-.=*") + str(rnd.randrange(40))
            out.append(seq)
        else:
            out.append(rnd.choice(VOCAB) * rnd.randrange(1, 3))
        out.append(rnd.choice([" ", " ", " ", "\n", "\n\n", "\t"]))
    return "".join(out).encode()


@row
def source_format_sequences(ctx):
    # A document thick with format sequences, good and bad: the run ends
    # cleanly; a code the formatter cannot execute is reported, never a
    # crash or a hang.
    for seed in range(20):
        sub = Ctx(ctx.bin)
        try:
            translate(sub, sequences_source(seed), check_braille=False)
        finally:
            sub.close()


@row
def source_1mb_paragraph_grade1(ctx):
    with open(os.path.join(ctx.prog, "QORBRL.LST"), "ab") as f:
        f.write(b"Brl_Trans_Grade 1\n")
    translate(ctx, paragraph(1 << 20, seed=8), grade=1)


@row
def source_is_directory(ctx):
    os.mkdir(os.path.join(ctx.start, "doc.txt"))
    out, _ = ctx.qorondel_run(["doc.txt"], outputs=("QORNAMES.FIL", "qoacrofl.tmp"),
                              status=EXIT_FILE)
    check(box("QOR_fopen", "Not a regular file, not read: %s/doc.txt" % ctx.start) in out, "no message\n" + out)


@row
def temporary_file_is_a_link(ctx):
    # A link named like the temporary file, to a user's file, is neither
    # written through nor removed: the acronym text has no name.
    ctx.put("precious.txt", b"the user's own file\n")
    os.symlink("precious.txt", os.path.join(ctx.start, "qoacrofl.tmp"))
    translate(ctx, SAMPLE)
    check(os.path.islink(os.path.join(ctx.start, "qoacrofl.tmp")), "the link is gone")


@row
def source_long_word(ctx):
    word = ("abcdefghij" * 1000).encode()
    translate(ctx, SAMPLE + word + b"\n" + SAMPLE)


@row
def source_1mb_paragraph(ctx):
    translate(ctx, paragraph(1 << 20))


@row
def source_nul_bytes(ctx):
    src = b""
    for line in SAMPLE.split(b"\n"):
        src += line.replace(b" ", b" \x00 ", 1) + b"\x00\n"
    src += b"ships\x00dogs \x00\x00\x00 people\n" + SAMPLE
    translate(ctx, src)


@row
def source_control_chars(ctx):
    ctrl = bytes(c for c in range(1, 0x20) if c not in b"\t\n\x0b\x0c\r") + b"\x7f"
    src = b""
    for i, line in enumerate(SAMPLE.split(b"\n")):
        src += line.replace(b" ", b" %c " % ctrl[i % len(ctrl)]) + b"\n"
    src += b"ships " + ctrl + b" dogs \x1b\x1b braille\x02books \x7f people\n" + SAMPLE
    translate(ctx, src)


@row
def source_high_bytes(ctx):
    high = bytes(range(0x80, 0x100))
    src = SAMPLE + high + b"\n" + SAMPLE
    src += b"caf\xe9 na\xefve \xc3\xa9t\xc3\xa9 \xe2\x80\x94 \xff\xfe braille \xc3 ships \xe2\x82\n"
    src += b"people " + b"\xc3\xa9" * 500 + b" knowledge\n" + SAMPLE
    translate(ctx, src)


@row
def source_long_lines(ctx):
    # Lines far past the 120 and 256 of the buffers, with line ends.
    line = b" ".join(VOCAB[i % len(VOCAB)].encode() for i in range(3000))
    translate(ctx, line + b"\n" + line + b"\r\n" + SAMPLE)


# ---------------------------------------------------------------------------
# Bad data files under QORONDEL. Each is put beside the program in place of
# the shipped one; the source and an old embosser file must survive.

OLD_EMB = b"old embosser file\r\n"


def bad_data_run(ctx, fname, data, stdin=b""):
    """A run that the bad file stops: status 1, and no names file."""
    ctx.put(fname, data, ctx.prog)
    ctx.put("doc.txt", SAMPLE)
    ctx.put("doc.EMB", OLD_EMB)
    out, _ = ctx.qorondel_run(["doc.txt"], stdin,
                              outputs=("doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp")
                              + ctx.brl_trap("doc"), status=EXIT_FILE)
    check(not ctx.exists("QORNAMES.FIL"), "names file after a failed run")
    return out


def assert_no_translation(ctx, out, msgs):
    for m in msgs:
        check(m in out, "message missing: %r\nconsole:\n%s" % (m, out))
    check(ctx.get("doc.EMB") == OLD_EMB, "old embosser file changed")
    check(ctx.brl("doc") == b"", "a translated file was written")


BIN_INVALID = box("readfrombin", "Invalid binary table file")


@row
def bintable_empty(ctx):
    assert_no_translation(ctx, bad_data_run(ctx, "QORBRL.TAB", b""), [BIN_INVALID])


@row
def bintable_white_space(ctx):
    assert_no_translation(ctx, bad_data_run(ctx, "QORBRL.TAB", b" \n\t\r\n  \n"), [BIN_INVALID])


@row
def bintable_text_table(ctx):
    assert_no_translation(ctx, bad_data_run(ctx, "QORBRL.TAB", english()), [BIN_INVALID])


@row
def bintable_garbage(ctx):
    for seed in range(1, 6):
        with open(os.path.join(ctx.bin, "QORBRL.TAB"), "rb") as f:
            good = bytearray(f.read())
        rnd = random.Random(seed)
        # Garbage outright, and the real table with its body scrambled.
        data = garbage(9000, seed) if seed % 2 else good
        if not seed % 2:
            for _ in range(200):
                data[rnd.randrange(200, len(data))] = rnd.randrange(256)
            data = bytes(data)
        sub = Ctx(ctx.bin)
        try:
            out = bad_data_run(sub, "QORBRL.TAB", data)
            check("\n in function readfrombin\n" in out or "\n in function e_read\n" in out,
                  "seed %d: no loader message\n%s" % (seed, out))
            assert_no_translation(sub, out, [])
        finally:
            sub.close()


@row
def bintable_truncated(ctx):
    with open(os.path.join(ctx.bin, "QORBRL.TAB"), "rb") as f:
        good = f.read()
    for cut in (40, 120, 300, len(good) // 2, len(good) - 1):
        sub = Ctx(ctx.bin)
        try:
            out = bad_data_run(sub, "QORBRL.TAB", good[:cut])
            check("function readfrombin" in out or "function e_read" in out,
                  "table cut at %d: no loader message\n%s" % (cut, out))
            assert_no_translation(sub, out, [])
        finally:
            sub.close()


ACRO_LONG = box("read_acronym_table", "Entry 1 too long.\nMax. should be 120")


def acronym_run(ctx, data, status=EXIT_DONE):
    ctx.put("QOBACRO.TAB", data, ctx.prog)
    ctx.put("doc.txt", SAMPLE)
    out, brl, emb = translate(ctx, SAMPLE, check_braille=False, status=status)
    return out, brl, emb


@row
def acronyms_empty(ctx):
    out, brl, emb = acronym_run(ctx, b"")
    no_braille_lost(ctx, SAMPLE, brl, emb)


@row
def acronyms_white_space(ctx):
    out, brl, emb = acronym_run(ctx, b"   \n\t\n\r\n \n")
    check(brl is not None and emb is not None, "no braille\n" + out)
    no_braille_lost(ctx, SAMPLE, brl, emb)


@row
def acronyms_garbage(ctx):
    out, brl, emb = acronym_run(ctx, garbage(5000, 3), EXIT_FILE)
    check(ACRO_LONG in out, "no message\n" + out)
    check(brl is None, "translated with a refused acronym table")


@row
def acronyms_long_lines(ctx):
    data = b"ships|" + b"x" * 5000 + b"\n" + b"y" * 10000 + b"|z\nbraille|BRAILLE\n"
    out, brl, emb = acronym_run(ctx, data, EXIT_FILE)
    check(ACRO_LONG in out, "no message\n" + out)
    check(brl is None, "translated with a refused acronym table")


@row
def acronyms_expanding(ctx):
    # Entries that grow the text many times over, on every word of a long
    # source: every expansion is translated.
    table = b"zq|" + b"ships " * 18 + b"dogs\nqz|braille|ci\n"
    ctx.put("QOBACRO.TAB", table, ctx.prog)
    src = b"zq " * 2000 + b"QZ qz\n" + SAMPLE + b"zq" * 3000 + b"\n" + SAMPLE
    out, brl, emb = translate(ctx, src, check_braille=False)
    check(brl is not None and emb is not None, "no braille\n" + out[-2000:])
    no_braille_lost(ctx, src, brl, emb)
    expanded = brl.count(b"%IPS")
    check(expanded >= 2000 * 18, "%d of the %d expanded words in the braille" % (expanded, 2000 * 18))


def fc_run(ctx, data, message):
    out = bad_data_run(ctx, "QOBEMBFC.TAB", data)
    check(box("QO_GetBFormatCodes", message.replace("%s", os.path.join(ctx.prog, "QOBEMBFC.TAB"))) in out,
          "no message\n" + out)
    check(ctx.get("doc.EMB") == OLD_EMB, "old embosser file changed by a bad format code file")
    return out


@row
def format_codes_empty(ctx):
    fc_run(ctx, b"", "Incorrect format code file: %s")


@row
def format_codes_white_space(ctx):
    fc_run(ctx, b"  \n\t\n\r\n\n\n\n\n\n\n\n  \n", "Record 1 of format code file not read")


@row
def format_codes_garbage(ctx):
    fc_run(ctx, garbage(4000, 4), "Incorrect format code file: %s")


@row
def format_codes_long_lines(ctx):
    with open(os.path.join(ctx.bin, "QOBEMBFC.TAB"), "rb") as f:
        good = f.read()
    lines = good.split(b"\n")
    lines.insert(8, b"\x01" + b"Q" * 5000 + b" " + b"R" * 5000 + b" 0 1 l 0")
    out = bad_data_run(ctx, "QOBEMBFC.TAB", b"\n".join(lines))
    check(re.search(r"\n in function QO_GetBFormatCodes\n error : Record \d+ field \d+ too long\n",
                    out), "no message\n" + out)
    check(ctx.get("doc.EMB") == OLD_EMB, "old embosser file changed by a bad format code file")


# Parameter files: a bad file must not stop the run from ending cleanly.

def params_run(ctx, fname, data, expect_braille, status=EXIT_DONE):
    # The braille file keeps its line for brl_trap first; later lines win.
    with open(os.path.join(ctx.prog, fname), "rb") as f:
        keep = f.read() if fname == "QORBRL.LST" else b""
    ctx.put(fname, keep + data + b"\n", ctx.prog)
    ctx.put("doc.txt", SAMPLE)
    out, _ = ctx.qorondel_run(["doc.txt"], outputs=(
        "doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"), status=status)
    if expect_braille:
        check(ctx.exists("doc.EMB") and ctx.brl("doc"), "no braille\n" + out)
        no_braille_lost(ctx, SAMPLE, ctx.brl("doc"), ctx.get("doc.EMB"))
    return out


@row
def system_params_empty(ctx):
    params_run(ctx, "QORSYS.LST", b"", True)


@row
def system_params_white_space(ctx):
    params_run(ctx, "QORSYS.LST", b"   \n\t\n\r\n", True)


@row
def system_params_garbage(ctx):
    out = params_run(ctx, "QORSYS.LST", garbage(3000, 6), True)
    check("\n in function DecodeParameterFile\n error :  Invalid parameter line:\n " in out,
          "garbage lines taken without a word\n" + out)


@row
def braille_params_empty(ctx):
    params_run(ctx, "QORBRL.LST", b"", True)


@row
def braille_params_white_space(ctx):
    params_run(ctx, "QORBRL.LST", b"   \n\t\n\r\n", True)


@row
def braille_params_garbage(ctx):
    out = params_run(ctx, "QORBRL.LST", garbage(3000, 7), True)
    check("\n in function DecodeParameterFile\n error :  Invalid parameter line:\n " in out,
          "garbage lines taken without a word\n" + out)


@row
def params_long_lines(ctx):
    # Lines far past 120 characters, and values past every field.
    long = b"Brl_Trans_Table " + b"T" * 5000
    out = params_run(ctx, "QORSYS.LST", b"Source_Ext " + b"E" * 3000 + b"\nSource_Dir " + b"D" * 3000,
                     False, EXIT_USAGE)
    for msg in ("Source_Ext: " + "E" * 20 + " is too long (at most 4 characters)",
                "Source_Dir: " + "D" * 20 + " is too long (at most 80 characters)"):
        check(box("DecodeParameterFile", msg) in out, "no refusal %r\n%s" % (msg, out))
    sub = Ctx(ctx.bin)
    try:
        out = params_run(sub, "QORBRL.LST", long + b"\n" + b"x" * 20000, False, EXIT_USAGE)
        check(box("DecodeParameterFile", "Brl_Trans_Table: " + "T" * 20 +
                  " is too long (at most 80 characters)") in out, "no message\n" + out)
    finally:
        sub.close()
    # Numbers of any length: named with their key and range, never wrapped.
    sub = Ctx(ctx.bin)
    try:
        out = params_run(sub, "QORBRL.LST", b"Brl_Emb_Page_Width " + b"9" * 400 +
                         b"\nBrl_Header_Type -" + b"9" * 400, False, EXIT_USAGE)
        for msg in ("Brl_Emb_Page_Width: " + "9" * 20 + " is out of range (1 to 47)",
                    "Brl_Header_Type: -" + "9" * 19 + " is out of range (1, 2 or 3)"):
            check(box("DecodeParameterFile", msg) in out, "no message %r\n%s" % (msg, out))
    finally:
        sub.close()


@row
def params_long_line_tail(ctx):
    # What stands past the 120 characters of a line is no setting of its own.
    out = params_run(ctx, "QORBRL.LST", b"Brl_Header_Type 3 " + b"x" * 110 +
                     b"Brl_Emb_Form_Ext ZZZ", True)
    check(not ctx.exists("doc.ZZZ"), "the tail of a long line was read as a setting")


@row
def params_long_names(ctx):
    # Names longer than every 81-byte field: they may be refused, never cut
    # into the name of some other file.
    name = "N" * 200 + ".TAB"
    out = params_run(ctx, "QORBRL.LST", ("Brl_Trans_Table %s\nBrl_Acronym_Table %s\n"
                                         "Brl_Emb_Format_Codes %s\nBrl_Trans_Dir %s\n"
                                         % (name, name, name, "/" + "d" * 200)).encode(), False,
                     EXIT_USAGE)
    for key, value in (("Brl_Trans_Table", name), ("Brl_Acronym_Table", name),
                       ("Brl_Emb_Format_Codes", name), ("Brl_Trans_Dir", "/" + "d" * 200)):
        check(box("DecodeParameterFile", "%s: %s is too long (at most 80 characters)"
                  % (key, value[:20])) in out, "%s taken without a word\n%s" % (key, out))


@row
def params_long_name_not_cut(ctx):
    # A table named past its 80 characters is not taken for the file whose
    # name is its first 80.
    t80 = "T" * 80
    shutil.copy2(os.path.join(ctx.prog, "QORBRL.TAB"), os.path.join(ctx.start, t80))
    out = params_run(ctx, "QORBRL.LST", b"Brl_Trans_Table " + b"T" * 200, False, EXIT_USAGE)
    check("QOR Error Message" in out, "no message\n" + out)
    check(ctx.brl("doc") == b"", "translated with the table of the cut name")


LENGTHS = "0, or 2 to 32; 3 to 33 with header type 3"
PAGE_SETTINGS = [
    # (line of the braille configuration, refusal message or None, width);
    # the shipped settings have header type 3.
    ("Brl_Emb_Page_Width 1", None, 1),
    ("Brl_Emb_Page_Width 3", None, 3),
    ("Brl_Emb_Page_Width 47", None, 47),
    ("Brl_Emb_Page_Width 48", "Brl_Emb_Page_Width: 48 is out of range (1 to 47)", 0),
    ("Brl_Emb_Page_Width 5000", "Brl_Emb_Page_Width: 5000 is out of range (1 to 47)", 0),
    ("Brl_Emb_Page_Width x", "Brl_Emb_Page_Width: x is not a number (1 to 47)", 0),
    ("Brl_Emb_Page_Length 2", "Brl_Emb_Page_Length: 2 is out of range (%s)" % LENGTHS, 0),
    ("Brl_Emb_Page_Length 3", None, 40),
    ("Brl_Emb_Page_Length 33", None, 40),
    ("Brl_Emb_Page_Length 34", "Brl_Emb_Page_Length: 34 is out of range (%s)" % LENGTHS, 0),
    ("Brl_Emb_First_Page_No 65535", None, 40),
    # Once kept modulo 65536: page 34463.
    ("Brl_Emb_First_Page_No 99999", "Brl_Emb_First_Page_No: 99999 is out of range (1 to 65535)", 0),
    ("Brl_Header_Type 1", None, 40),
    ("Brl_Header_Type 99", "Brl_Header_Type: 99 is out of range (1, 2 or 3)", 0),
    ("Brl_Trans_Grade 7", "Brl_Trans_Grade: 7 is out of range (1 or 2)", 0),
    ("Brl_Trans_Grade abc", "Brl_Trans_Grade: abc is not a number (1 or 2)", 0),
]


@row
def braille_params_page_settings(ctx):
    # Numeric settings at and past their bounds: a page the formatter can lay
    # out, with no braille lost, or a refusal with the key and the accepted
    # range before anything is written (status 2, the old embosser file as
    # it was, no translated or temporary file).
    src = prose(6000)
    for line, refusal, width in PAGE_SETTINGS:
        sub = Ctx(ctx.bin)
        try:
            with open(os.path.join(sub.prog, "QORBRL.LST"), "ab") as f:
                f.write(line.encode() + b"\n")
            sub.put("doc.EMB", OLD_EMB)
            out, brl, emb = translate(sub, src, check_braille=False,
                                      status=EXIT_USAGE if refusal else EXIT_DONE)
            if refusal:
                check(box("DecodeParameterFile", refusal) in out, "%s: no refusal\n%s" % (line, out))
                check(emb == OLD_EMB, "%s: old embosser file changed" % line)
                check(brl is None and not sub.exists("qoacrofl.tmp"),
                      "%s: written before the refusal" % line)
            else:
                check("QOR Error Message" not in out, "%s: refused\n%s" % (line, out))
                no_braille_lost(sub, src, brl, emb, width=width)
        finally:
            sub.close()


VOLUMES = "0 for one volume, or 3 to 32767; 4 to 32767 with Brl_Interpoint"
VALUE_SETTINGS = [
    # (lines of the braille configuration, refusal message or None): every
    # key takes only its own values.
    ("Brl_Interpoint Maybe", "Brl_Interpoint: Maybe is not a choice (Yes or No)"),
    ("Brl_Pef_File Y", "Brl_Pef_File: Y is not a choice (Yes or No)"),
    ("Brl_Anticipatory_Headings Yesterday",
     "Brl_Anticipatory_Headings: Yesterday is not a choice (Yes or No)"),
    ("Brl_Print_Page_Indicators Sometimes",
     "Brl_Print_Page_Indicators: Sometimes is not a choice (Yes, No or Imported)"),
    ("Brl_Braille_Code ISO", "Brl_Braille_Code: ISO is not a choice (SEB or UEB)"),
    ("Brl_Emb_Form_Ext BRAILLE", "Brl_Emb_Form_Ext: BRAILLE is too long (at most 4 characters)"),
    # Once silently volumes of 3 pages.
    ("Brl_Volume_Pages 1", "Brl_Volume_Pages: 1 is out of range (%s)" % VOLUMES),
    ("Brl_Volume_Pages 2", "Brl_Volume_Pages: 2 is out of range (%s)" % VOLUMES),
    ("Brl_Volume_Pages 3\nBrl_Interpoint Yes", "Brl_Volume_Pages: 3 is out of range (%s)" % VOLUMES),
    ("Brl_Interpoint yes  both sides\nBrl_Print_Page_Indicators IMPORTED\nBrl_Braille_Code ueb", None),
    ("Brl_Volume_Pages 3", None),
    ("Brl_Volume_Pages 4\nBrl_Interpoint Yes", None),
]


@row
def braille_params_value_settings(ctx):
    # A refusal names the key and what it takes before anything is written;
    # an accepted value lays the document out with no braille lost, and
    # volumes at the least a volume holds keep to it.
    src = prose(6000)
    for lines, refusal in VALUE_SETTINGS:
        sub = Ctx(ctx.bin)
        try:
            with open(os.path.join(sub.prog, "QORBRL.LST"), "ab") as f:
                f.write(lines.encode() + b"\nBrl_Pef_File Yes\n")
            sub.put("doc.EMB", OLD_EMB)
            out, brl, emb = translate(sub, src, check_braille=False,
                                      status=EXIT_USAGE if refusal else EXIT_DONE)
            if refusal:
                check(box("DecodeParameterFile", refusal) in out, "%r: no refusal\n%s" % (lines, out))
                check(emb == OLD_EMB and not sub.exists("doc.pef"), "%r: written" % lines)
                check(brl is None and not sub.exists("qoacrofl.tmp"), "%r: translated" % lines)
                continue
            check("QOR Error Message" not in out, "%r: refused\n%s" % (lines, out))
            no_braille_lost(sub, src, brl, emb)
            m = re.search(r"Brl_Volume_Pages (\d+)", lines)
            if m:
                sizes = [v.count("<page>") + v.count("<page ") for v in
                         lat(sub.get("doc.pef")).split("<volume")[1:]]
                check(len(sizes) > 1 and max(sizes) <= int(m.group(1)),
                      "%r: volumes of %s pages" % (lines, sizes))
        finally:
            sub.close()


# ---------------------------------------------------------------------------
# The command line


@row
def command_line_config_not_cut(ctx):
    # /CB naming a file past 80 characters does not read the file whose name
    # is its first 80.
    ctx.put("doc.txt", SAMPLE)
    ctx.put("C" * 80, b"Brl_Emb_Form_Ext CUT\n")
    out, _ = ctx.qorondel_run(["doc.txt", "/CB" + "C" * 200], outputs=("QORNAMES.FIL",),
                              status=EXIT_USAGE)
    check(box("LocateFile", " Cannot find file " + "C" * 80) in out, "no message\n" + out)
    check(not ctx.exists("doc.CUT"), "the braille configuration of the cut name was read")


@row
def command_line_long_names(ctx):
    # Names past the 80 characters of their fields: refused with a message,
    # never cut into the name of some other file.
    ctx.put("doc.txt", SAMPLE)
    long = "L" * 300
    deep = "/".join(["sub"] * 100)
    too_long = "File name too long: "
    for args, func, msg in (
            ([long], "ConfirmVitalTrans", too_long + long[:80]),
            ([long + ".txt"], "ConfirmVitalTrans", too_long + long[:80]),
            (["doc.txt", "/FBT" + long], "ConfirmVitalTrans", too_long + long[:80]),
            (["doc.txt", "/FBE" + long], "ConfirmVitalEmbForm", too_long + long[:80]),
            (["doc.txt", "/FBE" + deep], "ConfirmVitalEmbForm", too_long + deep[:80]),
            (["doc.txt", "/CS" + long], "LocateFile", " Cannot find file " + long[:80]),
            (["doc.txt", "/CB" + long], "LocateFile", " Cannot find file " + long[:80])):
        out, _ = ctx.qorondel_run(args, outputs=(
            "doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"), status=EXIT_USAGE)
        check(box(func, msg) in out, "%s...: no message\n%s" % (args[-1][:12], out))
        made = sorted(set(os.listdir(ctx.start)) - {"doc.txt", "QORNAMES.FIL"})
        check(made == [], "%s...: files made: %s" % (args[-1][:12], [m[:20] + "..." for m in made]))
    # A switch no one knows, however long, is ignored.
    ctx.qorondel_run(["/" + "q" * 5000, "doc.txt"], outputs=(
        "doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"))
    check(ctx.exists("doc.EMB"), "no embosser file")


# ---------------------------------------------------------------------------
# Where the output cannot go


@row
def output_dir_is_a_file(ctx):
    # Root ignores permission bits; a directory that is a regular file stops
    # every write.
    ctx.put("notadir", b"a regular file\n")
    ctx.put("doc.txt", SAMPLE)
    out, _ = ctx.qorondel_run(["doc.txt", "/FBEnotadir/OUT.EMB"], outputs=(
        "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"), status=EXIT_FILE)
    check(box("QOR_fopen", "Error while opening file: notadir/OUT.EMB") in out,
          "no open failure reported\n" + out)


@row
def translation_dir_is_a_file(ctx):
    ctx.put("notadir", b"a regular file\n")
    ctx.put("doc.txt", SAMPLE)
    with open(os.path.join(ctx.prog, "QORBRL.LST"), "ab") as f:
        f.write(b"Brl_Trans_Dir %s\n" % os.path.join(ctx.start, "notadir").encode())
    out, _ = ctx.qorondel_run(["doc.txt"], outputs=("QORNAMES.FIL", "qoacrofl.tmp"),
                              status=EXIT_FILE)
    check(box("QOR_fopen", "Error while opening file: %s" % os.path.join(ctx.start, "notadir", "doc.BRL"))
          in out, "no open failure reported\n" + out)
    check(not ctx.exists("doc.EMB"), "formatted without a translated file")


def file_size_limit(size):
    """For a run without mounts: files may not grow past size (the write
    fails with EFBIG instead of the signal ending the program)."""
    def limit():
        import resource
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def private_mount(ctx, script_for):
    """Wraps a run into a private mount namespace where script_for(argv)
    mounts what it needs first; None when this machine cannot."""
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                            "mount -t tmpfs -o size=64k tmpfs %s && umount %s"
                            % (ctx.keep, ctx.keep)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return None
    return lambda argv: ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                         script_for(argv), "sh"] + argv


@row
def start_dir_read_only(ctx):
    # The start-up directory a read-only file system (a tmpfs mounted
    # read-only in a private mount namespace); without mounts, a start-up
    # directory on a path that is no directory cannot be had, so the row
    # then uses a translated-file directory under a regular file.
    ro = os.path.join(ctx.root, "ro")
    os.mkdir(ro)
    ctx.put("doc.txt", SAMPLE)
    wrap = private_mount(ctx, lambda argv: (
        "mount -t tmpfs -o size=1m tmpfs %s && cp %s/doc.txt %s/ && "
        "mount -o remount,ro %s && cd %s && exec \"$@\"" % (ro, ctx.start, ro, ro, ro)))
    if wrap is None:
        ctx.put("QORBRL.LST", b"Brl_Trans_Dir " + ctx.start.encode() + b"/doc.txt\n")
        out, _ = ctx.qorondel_run(["doc.txt", "/CBQORBRL.LST"], outputs=("QORNAMES.FIL", "qoacrofl.tmp", "doc.EMB"),
                                  status=EXIT_FILE)
        check("Error while opening file" in out, "no open failure reported\n" + out)
        return
    # The names file due there at the end is checked before the run's work.
    out, _ = ctx.qorondel_run(["doc.txt"], wrap=wrap, status=EXIT_FILE)
    check(box("StoreMacroFilenames", "Folder not writable (Read-only file system), not written: "
              "%s/QORNAMES.FIL" % ro) in out, "no failure reported on a read-only directory\n" + out)
    check("Translating" not in out and "qoacrofl.tmp" not in out, "the run went on\n" + out)


def full_disk(ctx, where, message):
    """A 16 KB tmpfs, mounted in a private mount namespace, as the folder of
    one of the run's outputs: the start-up directory (which holds the
    temporary acronym file), the translated file's or the embosser file's.
    Without mounts, a file-size limit of 16 KB stands in (every file then
    has it, so the acronym pass meets it first)."""
    small = os.path.join(ctx.root, "small")
    src_dir = os.path.join(ctx.root, "src")
    os.mkdir(small)
    os.mkdir(src_dir)
    src = prose(40000)
    source = ctx.put("doc.txt", src, src_dir)
    lines = {"start": b"", "translation": b"Brl_Trans_Dir %s\n" % small.encode(),
             "format": b"Brl_Emb_Form_Dir %s\n" % small.encode()}
    with open(os.path.join(ctx.prog, "QORBRL.LST"), "ab") as f:
        f.write(lines[where])
    cwd = small if where == "start" else ctx.start
    wrap = private_mount(ctx, lambda argv: (
        "mount -t tmpfs -o size=16k tmpfs %s && cd %s && \"$@\"; s=$?; ls -l %s >&2; exit $s"
        % (small, cwd, small)))
    outputs = ("doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc")
    if wrap is None:
        limit = file_size_limit(16384)
        out, _ = ctx.qorondel_run([source], preexec=limit, outputs=outputs, status=EXIT_FILE)
        check(box("translatefile", "Error while writing to output file!") in out,
              "a full disk went unreported\n" + out)
    else:
        out, _ = ctx.qorondel_run([source], wrap=wrap, outputs=outputs, status=EXIT_FILE)
        check(message in out, "a full disk went unreported, or not so:\n" + out)
    check(ctx.get("doc.txt", src_dir) == src, "source changed")


@row
def full_disk_acronym_pass(ctx):
    full_disk(ctx, "start", box("translatefile", "Error while writing to output file!"))


@row
def full_disk_translation(ctx):
    full_disk(ctx, "translation", box("translatefile", "Error while writing to output file!"))


@row
def full_disk_format(ctx):
    full_disk(ctx, "format", "\n in function writepg\n error : Error writing to formatted file: page ")


# ---------------------------------------------------------------------------
# tablecomp


def english():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "data", "english.txt"), "rb") as f:
        return f.read()


OLD_TAB = b"old binary table\r\n"


def tablecomp_bad(ctx, data):
    ctx.put("table.txt", data)
    ctx.put("OUT.TAB", OLD_TAB)
    status, out, err = ctx.tablecomp(["table.txt", "new.tab"], outputs=("new.tab",))
    check(status == 255, "tablecomp ended with %d, not 255\n%s%s" % (status, out, err))
    check(tc_box("qoinit") in out, "no qoinit box\n" + out + err)
    check(not ctx.exists("new.tab"), "a binary table was written for a rejected text table")
    # Over an existing table, answered yes: the old table survives the parse.
    status, out, err = ctx.tablecomp(["table.txt", "OUT.TAB"], stdin=b"y")
    check(status == 255, "tablecomp ended with %d, not 255" % status)
    return out, err


@row
def text_table_empty(ctx):
    tablecomp_bad(ctx, b"")


@row
def text_table_white_space(ctx):
    tablecomp_bad(ctx, b" \n\t\n\r\n  \n\n\n\n\n\n\n\n")


@row
def text_table_garbage(ctx):
    for seed in range(10, 14):
        tablecomp_bad(ctx, garbage(6000, seed))


@row
def text_table_scrambled(ctx):
    # The real table with bytes changed: compiles or is refused, never more.
    good = english()
    for seed in range(20, 30):
        rnd = random.Random(seed)
        data = bytearray(good)
        for _ in range(30):
            data[rnd.randrange(len(data))] = rnd.randrange(256)
        ctx.put("table.txt", bytes(data))
        status, out, err = ctx.tablecomp(["table.txt", "s%d.tab" % seed],
                                         outputs=("s%d.tab" % seed,))
        check(status in (0, 255), "seed %d: status %d\n%s%s" % (seed, status, out, err))


@row
def text_table_long_lines(ctx):
    good = english().split(b"\n")
    for at, line in ((0, b"Header v. 1.0 " + b"h" * 5000),
                     (5, b"A 1 41 41 41" + b" 41" * 3000),
                     (len(good) // 2, b"X" * 10000)):
        data = list(good)
        data[at] = line
        ctx.put("table.txt", b"\n".join(data))
        status, out, err = ctx.tablecomp(["table.txt", "l.tab"], outputs=("l.tab",))
        check(status in (0, 255), "line %d: status %d\n%s%s" % (at, status, out, err))
        if status == 255:
            check(tc_box("qoinit") in out, "no qoinit box\n" + out + err)


@row
def tablecomp_long_names(ctx):
    # Past the 56 of the name buffers; past the 255 a Linux name may have.
    ctx.put("table.txt", english())
    for args, made in ((["T" * 300, "out.tab"], None), (["table.txt", "B" * 300], None),
                       (["table.txt", "/".join(["d"] * 200) + "/x.tab"], None),
                       (["table.txt", "C" * 100 + ".tab"], "C" * 100 + ".tab")):
        status, out, err = ctx.tablecomp(args, outputs=(made,) if made else ())
        if made and status == 0:
            check(ctx.exists(made), "written under another name: %s" % os.listdir(ctx.start))
            os.remove(os.path.join(ctx.start, made))
        else:
            check(status in (1, 2, 255), "%s...: status %d\n%s%s" % (args[0][:20], status, out, err))
            check("QOR Error Message" in out or "rror" in out + err, "no message\n" + out + err)
    check(sorted(os.listdir(ctx.start)) == ["table.txt"], "files made: %s" % os.listdir(ctx.start))


@row
def tablecomp_unwritable(ctx):
    ctx.put("table.txt", english())
    ctx.put("notadir", b"a regular file\n")
    status, out, err = ctx.tablecomp(["table.txt", "notadir/x.tab"])
    check(status == 255, "status %d, not 255\n%s%s" % (status, out, err))
    check(tc_box("writetobin") in out and "Cannot open binary file" in err,
          "no writetobin box\n" + out + err)


@row
def tablecomp_failed_write_keeps_old(ctx):
    # Overwriting an existing binary table, answered yes, on a file system
    # that takes only 4 KB more (a file-size limit): the write fails, and
    # the good old table must not be left cut short in its place.
    ctx.put("table.txt", english())
    with open(os.path.join(ctx.bin, "QORBRL.TAB"), "rb") as f:
        old = f.read()
    ctx.put("OLD.TAB", old)

    limit = file_size_limit(4096)
    status, out, err = ctx.tablecomp(["table.txt", "OLD.TAB"], stdin=b"y", preexec=limit,
                                     outputs=("OLD.TAB",))
    check(status == 255, "status %d, not 255" % status)
    check(tc_box("writetobin") in out, "no writetobin box\n" + out + err)
    now = ctx.get("OLD.TAB") if ctx.exists("OLD.TAB") else None
    check(now == old, "the old table was replaced by %s" %
          ("nothing" if now is None else "%d bytes of a failed write" % len(now)))


@row
def tablecomp_full_disk(ctx):
    small = os.path.join(ctx.root, "small")
    os.mkdir(small)
    ctx.put("table.txt", english())
    wrap = private_mount(ctx, lambda argv: (
        "mount -t tmpfs -o size=4k tmpfs %s && \"$@\"; s=$?; ls -l %s >&2; exit $s" % (small, small)))
    target = os.path.join(small, "x.tab")
    if wrap is None:
        limit = file_size_limit(4096)
        status, out, err = ctx.tablecomp(["table.txt", target], preexec=limit, outputs=(target,))
    else:
        status, out, err = ctx.tablecomp(["table.txt", target], wrap=wrap)
    check(status == 255, "a full disk: status %d, not 255\n%s%s" % (status, out, err))
    check(tc_box("writetobin") in out and ("No space left" in err or "too large" in err),
          "no message\n" + out + err)


# ---------------------------------------------------------------------------
# cdfromfile


def cd_run(ctx, data, reach=None):
    """cdfromfile on a file holding data: status 0 and no word. Where the
    shell companion is built, it says which directory the line reached:
    reach, or none (the line changes nothing)."""
    ctx.put("where", data)
    status, out, err = ctx.cdfromfile(["where"])
    check(status == 0, "cdfromfile ended with %d, not 0\n%s%s" % (status, out, err))
    check(out == "", "cdfromfile printed %r" % out[:200])
    companion = os.path.join(ctx.bin, "cdfromfile-dir")
    if os.path.exists(companion):
        status, out, err = ctx.run([companion, "where"])
        check(status == 0, "cdfromfile-dir ended with %d" % status)
        check(out == (reach + "\n" if reach else ""), "cdfromfile-dir reached %r" % out[:200])


@row
def cdfromfile_empty(ctx):
    cd_run(ctx, b"")


@row
def cdfromfile_white_space(ctx):
    cd_run(ctx, b"  \t \r\n\n")


@row
def cdfromfile_garbage(ctx):
    for seed in range(30, 34):
        cd_run(ctx, garbage(2000, seed))


@row
def cdfromfile_long_line(ctx):
    # Past every path: changes nothing (and is not cut into the name of the
    # directory its first characters name).
    cd_run(ctx, b"C:" + b"\\x" * 5000 + b"\n" + b"/tmp\n")
    deep = os.path.join(ctx.root, *(["d" * 50] * 6))
    os.makedirs(deep)
    cd_run(ctx, deep.encode() + b"/" + b"e" * 5000 + b"\n")
    # A real path past the 79 characters of DOS is reached whole.
    cd_run(ctx, deep.encode() + b"\r\n", reach=deep)


@row
def cdfromfile_long_name(ctx):
    name = "n" * 5000
    status, out, err = ctx.cdfromfile([name])
    check(status == 1, "status %d, not 1" % status)
    check(out.startswith("\a") and "Error trying to open file" in out, "message: %r" % out[:200])


# ---------------------------------------------------------------------------
# qortrans, the pipe-friendly translator: one line of braille per line


def qortrans(ctx, args, data):
    status, out, err = ctx.run([os.path.join(ctx.bin, "qortrans"),
                                "-t", os.path.join(ctx.prog, "QORBRL.TAB")] + args, data)
    return status, out, err


@row
def qortrans_empty(ctx):
    for data in (b"", b"  \t \n\n \r\n"):
        status, out, err = qortrans(ctx, [], data)
        check(status == 0, "status %d: %s" % (status, err[-500:]))
        check(out.replace(" ", "") == "\n" * data.count(b"\n"), "output %r" % out[:100])


@row
def qortrans_garbage(ctx):
    # Bad lines are reported and the others translated: one line out for
    # each line in, and the good line after the garbage intact.
    data = garbage(30000, 50).replace(b"\x00", b" ") + b"\nbraille books\n"
    status, out, err = qortrans(ctx, [], data)
    check(status in (0, 1), "status %d: %s" % (status, err[-500:]))
    lines = out.split("\n")
    check(len(lines) == data.count(b"\n") + 1, "%d lines out for %d in" % (len(lines) - 1, data.count(b"\n")))
    check(lines[-2] == "BRL BOOKS", "last line %r" % lines[-2])


@row
def qortrans_nul_bytes(ctx):
    status, out, err = qortrans(ctx, [], b"ships\x00 braille books\nbooks \x00\x00 ships\n")
    check(status in (0, 1), "status %d: %s" % (status, err[-500:]))
    check("BRL BOOKS" in out and "%IPS\n" in out.split("BOOKS", 2)[-1] + "\n",
          "words after a NUL lost: %r" % out)


@row
def qortrans_long_line(ctx):
    data = paragraph(1 << 20, seed=9) + b"\n"
    status, out, err = qortrans(ctx, [], data)
    check(status == 0, "status %d: %s" % (status, err[-500:]))
    check(out.count("\n") == 1, "%d lines out for 1 in" % out.count("\n"))
    for w, b in (("braille", "BRL"), ("international", "9T]N,NAL"), ("ships", "%IPS")):
        n = lat(data).split().count(w)
        check(out.split().count(b) == n, "%s: %d of %d" % (w, out.split().count(b), n))


@row
def qortrans_long_word(ctx):
    # A word past the 256 of a block stays one braille word.
    word = "abcdefghij" * 60
    got = ctx.qortrans_lines([word], 2, os.path.join(ctx.prog, "QOBACRO.TAB"))[0]
    at = got.find(" ")
    check(at < 0, "a blank inside the braille of one word, at %d: %r" % (at, got[at - 10:at + 10]))


@row
def qortrans_bad_table(ctx):
    for data in (b"", b"   \n", garbage(9000, 51)):
        ctx.put("bad.tab", data)
        status, out, err = ctx.run([os.path.join(ctx.bin, "qortrans"), "-t", "bad.tab"], b"ships\n")
        check(status == 2, "status %d, not 2" % status)
        check("\n in function readfrombin\n" in out + err and
              "qortrans: cannot load the translation table bad.tab" in err,
              "no message: %r %r" % (out[-300:], err[-300:]))
    status, out, err = ctx.run([os.path.join(ctx.bin, "qortrans"), "missing.txt"])
    check(status == 2 and "Error while opening file: missing.txt" in out + err,
          "missing input: status %d %r" % (status, out + err))


# ---------------------------------------------------------------------------
# brlproof: an embosser file as Unicode braille for a sighted proofreader

# The 64 cells in braille ASCII, in the order of U+2800 to U+283F.
CELLS = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)="


def expected_proof(data):
    """What the proof copy of data must be: each cell its Unicode braille
    (0x60 to 0x7E are the lower-case forms of 0x40 to 0x5E), CR LF and a
    bare LF a line feed, a form feed kept, any other byte '?'."""
    out = []
    text = data.replace(b"\r\n", b"\n")
    for c in lat(text):
        u = chr(ord(c) - 0x20) if "`" <= c <= "~" else c   # lower-case forms
        if u in CELLS:
            out.append(chr(0x2800 + CELLS.index(u)))
        elif c in "\n\f":
            out.append(c)
        else:
            out.append("?")
    return "".join(out).encode("utf-8")


def proof(ctx, data, expect_status=0):
    ctx.put("in.emb", data)
    status, out, err = ctx.run([os.path.join(ctx.bin, "brlproof"), "in.emb", "out.txt"],
                               outputs=("out.txt",))
    check(status == expect_status, "brlproof ended with %d, not %d\n%s" % (status, expect_status, err))
    return err


@row
def brlproof_empty(ctx):
    proof(ctx, b"")
    check(ctx.get("out.txt") == b"", "output not empty")


@row
def brlproof_white_space(ctx):
    data = b"  \r\n\r\n \n\x0c  \r\n"
    proof(ctx, data)
    check(ctx.get("out.txt") == expected_proof(data), "proof differs")


@row
def brlproof_garbage(ctx):
    # Every byte value, then random bytes: cells become braille, the rest
    # '?', each such byte reported once with where it first stood.
    data = bytes(range(256)) + garbage(50000, 40)
    err = proof(ctx, data)
    check(ctx.get("out.txt") == expected_proof(data), "proof differs")
    for b in (0x00, 0x01, 0x7F, 0x80, 0xFF):
        check("brlproof: byte 0x%02X is no braille cell" % b in err, "byte 0x%02X not reported" % b)


@row
def brlproof_long_line(ctx):
    data = (b"ABCDEFGHIJ" * 100000) + b"\r\n" + b"#A" * 100000
    proof(ctx, data)
    check(ctx.get("out.txt") == expected_proof(data), "proof differs")


@row
def brlproof_same_file(ctx):
    ctx.put("in.emb", b"AB\r\n")
    status, out, err = ctx.run([os.path.join(ctx.bin, "brlproof"), "in.emb", "./IN.EMB"])
    check(status == 1 or status == 0, "status %d" % status)
    status, out, err = ctx.run([os.path.join(ctx.bin, "brlproof"), "in.emb", "./in.emb"])
    check(status == 1 and "is the input file" in err, "status %d: %s" % (status, err))
    check(ctx.get("in.emb") == b"AB\r\n", "the input was written over")


@row
def brlproof_unwritable(ctx):
    ctx.put("notadir", b"a regular file\n")
    ctx.put("in.emb", b"AB\r\n")
    status, out, err = ctx.run([os.path.join(ctx.bin, "brlproof"), "in.emb", "notadir/out.txt"])
    check(status == 1 and "brlproof: cannot create notadir/out.txt: Not a directory" in err,
          "status %d: %s" % (status, err))


@row
def brlproof_full_disk(ctx):
    small = os.path.join(ctx.root, "small")
    os.mkdir(small)
    ctx.put("in.emb", b"ABCDEFGHIJ\r\n" * 10000)
    target = os.path.join(small, "out.txt")
    argv = [os.path.join(ctx.bin, "brlproof"), "in.emb", target]
    wrap = private_mount(ctx, lambda argv: (
        "mount -t tmpfs -o size=16k tmpfs %s && \"$@\"; s=$?; ls -l %s >&2; exit $s" % (small, small)))
    if wrap is None:
        limit = file_size_limit(16384)
        status, out, err = ctx.run(argv, preexec=limit, outputs=(target,))
    else:
        status, out, err = ctx.run(argv, wrap=wrap)
    check(status == 1 and "brlproof: error writing %s" % target in err, "status %d: %s" % (status, err))
    if wrap is not None:
        check(" out.txt\n" not in err, "the cut output was left: %s" % err)


# ---------------------------------------------------------------------------
# The interrupt: control-C during a phase, the abort question answered from
# the piped keys. The signal is sent once the phase's own header line is on
# the console; a source of several megabytes keeps each phase busy long
# enough, and a run where the signal came too late is made again with a
# larger source.

PHASES = {
    "acronyms": (b"To the following destination file: qoacrofl.tmp\n", "Abort Translation !"),
    "translation": (b".BRL\n", "Abort Translation !"),
    "format": (b".EMB\n", "Abort Formatting !"),
}
QUESTION = "\n **** QOR Confirmation Message ****\n %s" + "Are you sure (y\\n) ? "


def interrupted_run(ctx, src, phase, answer):
    header, question = PHASES[phase]
    ctx.put("big.txt", src)
    trap = ctx.brl_trap("big")
    before = ctx.snapshot()
    p = subprocess.Popen([ctx.qorondel, "big.txt"], cwd=ctx.start, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=keep_env())
    p.stdin.write(answer)
    p.stdin.close()
    buf, sent, deadline = b"", False, time.monotonic() + RUN_TIMEOUT
    os.set_blocking(p.stdout.fileno(), True)
    while True:
        if time.monotonic() > deadline:
            p.kill()
            raise Failure("hang during the interrupted run")
        chunk = os.read(p.stdout.fileno(), 1 << 16)
        if not chunk:
            break
        buf += chunk
        if not sent and header in buf:
            p.send_signal(signal.SIGINT)
            sent = True
    err = p.stderr.read()
    status = p.wait()
    show([ctx.qorondel, "big.txt", "(SIGINT, keys %r)" % answer], status, lat(buf), lat(err))
    ctx.after_run(status, lat(err), before,
                  ("big.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + trap)
    out = squeeze_counts(lat(buf))
    at = out.find(lat(header))
    asked = out.find(QUESTION % question, at)
    later = [out.find(lat(h), at + 1) for h in (PHASES["translation"][0], PHASES["format"][0])]
    later = [x for x in later if x > at]
    in_phase = asked > at and (not later or asked < min(later))
    if in_phase:
        # Answered yes, the run stops: status 3; otherwise it goes on to the end.
        expected = EXIT_ABORTED if answer.lower().endswith(b"y") else EXIT_DONE
        check(status == expected, "QORONDEL ended with status %d, not %d, after the interrupt"
              % (status, expected))
    return out, in_phase


def interrupt_row(ctx, phase, answer):
    size = 6 << 20
    for attempt in range(4):
        sub = Ctx(ctx.bin)
        try:
            src = prose(size, seed=attempt + 1)
            out, in_phase = interrupted_run(sub, src, phase, answer)
            if not in_phase:
                size *= 2
                print("the interrupt missed the %s phase; again with %d MB" % (phase, size >> 20))
                continue
            emb = sub.get("big.EMB") if sub.exists("big.EMB") else None
            brl = sub.brl("big")
            names = sub.get("QORNAMES.FIL") if sub.exists("QORNAMES.FIL") else None
            ref = Ctx(ctx.bin)
            try:
                _, rbrl, remb = translate(ref, src, name="big.txt", check_braille=False)
            finally:
                ref.close()
            check("Press any key" in out, "no final pause")
            emb_name = os.path.join(sub.start, "big.EMB").encode()
            if not answer.lower().endswith(b"y"):
                # The phase goes on: the same braille as without the interrupt.
                check(brl == rbrl, "translated braille differs from an uninterrupted run")
                check(emb == remb, "embosser file differs from an uninterrupted run")
                check(names == emb_name + b"\r\n", "names file: %r" % names)
            elif phase == "format":
                check(out.count("Are you sure") == len(answer), "asked %d times for keys %r"
                      % (out.count("Are you sure"), answer))
                # No half-written embosser file is left.
                check(brl == rbrl, "translated braille differs from an uninterrupted run")
                check(emb is None, "an embosser file was left by the aborted run")
                check(names is None, "names file after an abort: %r" % names)
            else:
                check(emb is None, "the format phase ran after a translation was aborted")
                check(brl == b"" and not sub.exists("big.BRL", sub.keep),
                      "a translated file was left by the aborted run")
                check(names is None, "names file after an abort: %r" % names)
            return
        finally:
            sub.close()
    raise Failure("the interrupt never reached the %s phase" % phase)


# "n" goes on; a key other than y and n asks again; the end of the keys
# answers no.
for _phase in PHASES:
    for _ans, _word in ((b"y", "yes"), (b"n", "no"), (b"xY", "other_key_then_yes"),
                        (b"", "end_of_keys")):
        def _make(phase=_phase, ans=_ans):
            return lambda ctx: interrupt_row(ctx, phase, ans)
        ROWS["interrupt_%s_%s" % (_phase, _word)] = _make()


@row
def checker_sees_loss(ctx):
    # The no-braille-lost check itself: a block cut out of the translated
    # file, or a line out of the embosser file, must be seen.
    src = prose(30000)
    out, brl, emb = translate(ctx, src)
    cut_brl = brl[:len(brl) // 2] + brl[len(brl) // 2 + 256:]
    lines = emb.split(b"\r\n")
    cut_emb = b"\r\n".join(lines[:len(lines) // 2] + lines[len(lines) // 2 + 1:])
    for b, e, what in ((cut_brl, emb, "a block of the translated file"),
                       (brl, cut_emb, "a line of the embosser file")):
        try:
            no_braille_lost(ctx, src, b, e)
        except Failure:
            continue
        raise Failure("the check did not see %s go" % what)


# ---------------------------------------------------------------------------
# The format phase on what a document asks of it: a code that cannot be
# carried out, or a running head left open, is a warning on standard error;
# the run completes and no braille is lost.


def format_warned(ctx, src, expect):
    """Runs QORONDEL on src; every line of standard error must be a warning
    that contains one of the strings of expect, and there must be one."""
    ctx.put("doc.txt", src)
    out, err = ctx.qorondel_run(["doc.txt", "/Q"], outputs=("doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp")
                                + ctx.brl_trap("doc"), merge=False)
    check("QOR Error Message" not in out + err, "an error box:\n" + (out + err)[-2000:])
    lines = [l for l in err.splitlines() if l.strip()]
    check(lines, "no warning on standard error")
    for l in lines:
        check(any(e in l for e in expect), "not the warning expected: %r" % l)
    brl = ctx.brl("doc")
    emb = ctx.get("doc.EMB") if ctx.exists("doc.EMB") else None
    check(brl is not None and emb is not None, "no braille written")
    no_braille_lost(ctx, src, brl, emb)


@row
def format_symbol_quotation(ctx):
    # "$#$%#^%!" once stopped the format phase as a tab jump to a stop never set.
    format_warned(ctx, b"She swore: $#$%#^%! and walked out of the room.\n\n" + SAMPLE, ["$#"])


@row
def format_unclosed_running_head(ctx):
    # A head without $nl: at the end of its paragraph, at the end of the
    # file, and over a whole one-paragraph document (once an empty
    # embosser file).
    cases = (
        (b"$hd Chapter one\n\n" + SAMPLE, "not closed by $nl before the end of its paragraph"),
        (SAMPLE + b"\n\n$hd The end", "not closed by $nl before the end of the file"),
        (b"$hd " + paragraph(3000, seed=9), "longer than the header line can show; the rest is text"),
    )
    for src, warning in cases:
        sub = Ctx(ctx.bin)
        try:
            format_warned(sub, src, [warning])
        finally:
            sub.close()


# ---------------------------------------------------------------------------
# Files that are not what they seem: names planted under the outputs, inputs
# that are no files, outputs that are the source, text in other encodings.


class Skip(Exception):
    """The machine cannot run the row (the reason is printed)."""


# The exit status of a run that could not read or write one of its files:
# 0 until the exit-status table gives such a run 1.
# A run that refuses a file: 1 a document, table or output, 2 a settings
# file; never 0, as no complete embosser file came of it.
FILE_FAILED = (EXIT_FILE, EXIT_USAGE)


def refused(ctx, args, outputs=(), cwd=None, wrap=None):
    """A QORONDEL run that refuses a file: its console and status."""
    status, out, err = ctx.run([ctx.qorondel] + args, b"", outputs=("QORNAMES.FIL", "qoacrofl.tmp")
                               + tuple(outputs), cwd=cwd, wrap=wrap)
    check(status in FILE_FAILED, "status %d" % status)
    return squeeze_counts(out) + err


def plant(path, kind, target):
    if kind == "symlink":
        os.symlink(target, path)
    else:
        os.mkfifo(path)


def planted_intact(path, kind):
    return os.path.islink(path) if kind == "symlink" else stat_is_fifo(path)


def stat_is_fifo(path):
    import stat
    return os.path.lexists(path) and stat.S_ISFIFO(os.lstat(path).st_mode)


@row
def planted_names_under_outputs(ctx):
    # A link to a file elsewhere, or a FIFO, under the name of each output:
    # refused with its name, nothing written through it, nothing hangs.
    for name, where in (("doc.EMB", "start"), ("doc.BRL", "keep"), ("QORNAMES.FIL", "start")):
        for kind in ("symlink", "fifo"):
            sub = Ctx(ctx.bin)
            try:
                print("-- %s as %s" % (kind, name))
                victim = os.path.join(sub.root, "victim.txt")
                with open(victim, "wb") as f:
                    f.write(b"the victim's thesis\n")
                path = os.path.join(getattr(sub, where), name)
                outputs = ("doc.EMB",) + sub.brl_trap("doc")
                plant(path, kind, victim)
                sub.put("doc.txt", SAMPLE)
                out = refused(sub, ["doc.txt", "/Q"], outputs=outputs)
                # The names file, due last, is refused before anything is written.
                names = name == "QORNAMES.FIL"
                check(box("StoreMacroFilenames" if names else "QOR_fopen",
                          "Not a regular file, not written: %s" % path) in out,
                      "no refusal naming %s\n%s" % (path, out))
                check(not names or not sub.exists("doc.EMB"), "written before the refusal")
                check(planted_intact(path, kind), "the planted %s is gone" % kind)
                with open(victim, "rb") as f:
                    check(f.read() == b"the victim's thesis\n", "written through the link")
                if name == "doc.BRL":
                    check(not sub.exists("doc.EMB"), "formatted after a refused translation")
            finally:
                sub.close()


@row
def planted_names_under_tool_outputs(ctx):
    # The same for brlproof's proof and tablecomp's table.
    ctx.put("in.emb", b"ABC\r\n\f")
    ctx.put("table.txt", english())
    victim = os.path.join(ctx.root, "victim.txt")
    for kind in ("symlink", "fifo"):
        for tool in ("brlproof", "tablecomp"):
            with open(victim, "wb") as f:
                f.write(b"keep\n")
            path = os.path.join(ctx.start, "out." + tool)
            plant(path, kind, victim)
            if tool == "brlproof":
                status, out, err = ctx.run([os.path.join(ctx.bin, "brlproof"), "in.emb", path])
                check(status == 1 and err == "brlproof: Not a regular file, not written: %s\n" % path,
                      "brlproof: status %d, %r" % (status, err))
            else:
                status, out, err = ctx.tablecomp(["table.txt", path])
                check(status == 2 and "Not a regular file, not written: %s" % path in out,
                      "tablecomp: status %d, %r" % (status, out))
            check(planted_intact(path, kind), "the planted %s is gone" % kind)
            with open(victim, "rb") as f:
                check(f.read() == b"keep\n", "written through the link")
            os.remove(path)


@row
def outputs_naming_an_input_or_nothing(ctx):
    # An output that is the source, or the other output, or a name without
    # its name part: refused before the user's files change.
    ctx.put("doc.txt", SAMPLE)
    src = os.path.join(ctx.start, "doc.txt")
    same = os.path.join(ctx.start, "x.e")
    cases = (
        (["/FBT" + src], "Same file as %s, not written: %s" % (src, src)),
        (["/FBEdoc.txt"], "Same file as %s, not written: %s" % (src, src)),
        (["/FBT" + same, "/FBE" + same], "Same file as %s, not written: %s" % (same, same)),
        (["/FBE/"], "No file name, not written: /.EMB"),
        (["/FBEC:"], "No file name, not written: C:.EMB"),
        (["/FBE.EMB"], "No file name, not written: %s/.EMB" % ctx.start),
    )
    for args, message in cases:
        out = refused(ctx, ["doc.txt", "/Q"] + args, outputs=("doc.EMB",) + ctx.brl_trap("doc"))
        check(box("QOR_fopen", message) in out, "no refusal %r\n%s" % (message, out))
        check(not ctx.exists("x.e") and not os.path.exists("/.EMB"), "an output was written")
    # A translated file of the user's, not made by this run, is neither
    # written over nor deleted.
    users = os.path.join(ctx.keep, "doc.BRL")
    with open(users, "wb") as f:
        f.write(b"the user's own braille\n")
    out = refused(ctx, ["doc.txt", "/Q"])
    check(box("QOR_fopen", "Not this run's file, not overwritten: %s" % users) in out,
          "no refusal\n" + out)


@row
def output_names_ending_in_a_dot(ctx):
    # DOS read "out." as "out" with no extension: a name of that form is
    # refused before anything is read or written, not made a file "out.".
    ctx.put("doc.txt", SAMPLE)
    for arg, name in (("/FBEout.", "out."), ("/fbtsub/t.", "sub/t.")):
        out, _ = ctx.qorondel_run(["doc.txt", "/Q", arg], status=EXIT_USAGE)
        check(box("DecodeCommandLine", "File name ends in a dot: %s" % name) in out,
              "no refusal of %s\n%s" % (arg, out))
        check(sorted(os.listdir(ctx.start)) == ["doc.txt"], "written: %s" % os.listdir(ctx.start))


@row
def tablecomp_names_compared_as_files(ctx):
    ctx.put("table.txt", english())
    os.symlink("table.txt", os.path.join(ctx.start, "link.tab"))
    for target in ("./table.txt", os.path.join(ctx.start, "table.txt"), "link.tab"):
        status, out, err = ctx.tablecomp(["table.txt", target], stdin=b"y")
        check(status == 1 and "Binary table must not overwrite the text table!" in out,
              "%s: status %d\n%s" % (target, status, out))


DEVICES = ("/dev/zero", "/dev/urandom", "/dev/null", "fifo")


def input_as(ctx, name, device):
    """name in start/ made a link to the device, or a FIFO."""
    path = os.path.join(ctx.start, name)
    if device == "fifo":
        os.mkfifo(path)
    else:
        os.symlink(device, path)
    return path


@row
def devices_and_fifos_as_inputs(ctx):
    # Each input of each program as a device or a FIFO without a writer: a
    # message naming it, and no hang, no flood.
    for device in DEVICES:
        for what in ("document", "settings", "table", "acronyms", "format codes"):
            sub = Ctx(ctx.bin)
            try:
                print("-- %s as the %s" % (device, what))
                sub.put("doc.txt", SAMPLE)
                name = {"document": "doc.txt", "settings": "QORBRL.LST"}.get(what, "bad.tab")
                if what == "document":
                    os.remove(os.path.join(sub.start, "doc.txt"))
                path = input_as(sub, name, device)
                key = {"table": "Brl_Trans_Table", "acronyms": "Brl_Acronym_Table",
                       "format codes": "Brl_Emb_Format_Codes"}.get(what)
                if key:
                    with open(os.path.join(sub.prog, "QORBRL.LST"), "ab") as f:
                        f.write(b"%s %s\n" % (key.encode(), path.encode()))
                out = refused(sub, ["doc.txt", "/Q"], outputs=("doc.EMB",) + sub.brl_trap("doc"))
                check(box("QOR_fopen", "Not a regular file, not read: %s" % path) in out,
                      "no refusal of %s\n%s" % (path, out[-2000:]))
                check(len(out) < 20000, "%d bytes of console" % len(out))
            finally:
                sub.close()
        sub = Ctx(ctx.bin)
        try:
            path = input_as(sub, "in.txt", device)
            status, out, err = qortrans(sub, [path], b"")
            check(status == 2 and box("QOR_fopen", "Not a regular file, not read: %s" % path) in err,
                  "qortrans: %d %r" % (status, err))
            status, out, err = sub.run([os.path.join(sub.bin, "brlproof"), path])
            check(status == 1 and err == "brlproof: %s is not a regular file; not read\n" % path,
                  "brlproof: %d %r" % (status, err))
            # Once "No such device" for a FIFO.
            status, out, err = sub.run([os.path.join(sub.bin, "brlpef"), path, "x.pef"])
            check(status == 1 and err == "brlpef: %s is not a regular file; not read\n" % path
                  and not sub.exists("x.pef"), "brlpef: %d %r" % (status, err))
            status, out, err = sub.cdfromfile([path])
            check(status == 1 and "Error trying to open file" in out, "cdfromfile: %d %r" % (status, out))
            status, out, err = sub.tablecomp([path, "x.tab"])
            check(status == 255 and "Not a regular file, not read: \n%s" % path in err,
                  "tablecomp: %d %r" % (status, err))
        finally:
            sub.close()


@row
def qortrans_output_full_or_closed(ctx):
    data = b"the cat sat on the mat\n" * 200000
    path = ctx.put("in.txt", data)
    q = [os.path.join(ctx.bin, "qortrans"), "-t", os.path.join(ctx.prog, "QORBRL.TAB"), path]
    with open("/dev/full", "wb") as full:
        p = subprocess.run(q, stdout=full, stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
    check(p.returncode == 3 and b"error writing standard output: No space left" in p.stderr,
          "/dev/full: %d %r" % (p.returncode, p.stderr[-300:]))
    # SIGPIPE ignored, the reader gone: the run stops at once.
    p = subprocess.Popen(q, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
    p.stdout.read(100)
    p.stdout.close()
    err = p.stderr.read()
    status = p.wait(timeout=RUN_TIMEOUT)
    check(status == 3 and b"error writing standard output: Broken pipe" in err,
          "closed pipe: %d %r" % (status, err[-300:]))


@row
def standard_output_full_every_program(ctx):
    # Each program's standard output on /dev/full, help included: a failure
    # status and a word on standard error, never status 0.
    ctx.put("doc.EMB", b"AB\r\n\f")
    ctx.put("doc.md", MEMO)
    ctx.put("dirfile", ctx.root.encode() + b"\n")
    b = lambda name: os.path.join(ctx.bin, name)
    runs = [
        ([ctx.qorondel, "/h"], 1, "Error while writing to standard output: No space left on device"),
        ([ctx.qorondel, "--version"], 1, "Error while writing to standard output: No space left on device"),
        ([b("qortrans"), "--help"], 3, "qortrans: error writing standard output: No space left on device"),
        ([b("qorimport"), "doc.md", "-"], 1, "qorimport: standard output cannot be written"),
        ([b("qorbatch"), "--help"], 1, "qorbatch: error writing standard output: No space left on device"),
        ([b("brlpef"), "--help"], 1, "brlpef: error writing standard output: No space left on device"),
        ([b("brlpef"), "doc.EMB", "-"], 1, "brlpef: write error: No space left on device"),
        ([b("brlproof"), "--help"], 1, "brlproof: error writing standard output: No space left on device"),
        ([b("brlproof"), "doc.EMB"], 1, "brlproof: error writing standard output"),
        ([b("tablecomp")], 1, ""),
        ([b("cdfromfile")], 1, ""),
        ([b("cdfromfile-dir"), "dirfile"], 1,
         "cdfromfile-dir: error writing standard output: No space left on device"),
    ]
    for argv, status, message in runs:
        with open("/dev/full", "wb") as full:
            p = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE,
                               cwd=ctx.start, timeout=RUN_TIMEOUT)
        err = lat(p.stderr)
        print("$ %s > /dev/full\n%s[status %d]" % (" ".join(argv[1:]), err, p.returncode))
        check(p.returncode == status and message in err, "%s: status %d, %r" % (argv, p.returncode, err))
    # A run whose console is lost writes its files but names none.
    ctx.put("doc.txt", SAMPLE)
    for reader in ("full", "gone"):
        if reader == "full":
            out = os.open("/dev/full", os.O_WRONLY)
        else:
            # A pipe whose reader has gone before the first byte.
            r, out = os.pipe()
            os.close(r)
        try:
            p = subprocess.run([ctx.qorondel, "doc.txt"], stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.PIPE, cwd=ctx.start, timeout=RUN_TIMEOUT)
        finally:
            os.close(out)
        err = lat(p.stderr)
        check(p.returncode == EXIT_FILE and box("main", "Error while writing to standard output")[:-1] in err
              and ctx.exists("doc.EMB") and not ctx.exists("QORNAMES.FIL"),
              "%s: status %d, names file %s, %r" % (reader, p.returncode, ctx.exists("QORNAMES.FIL"), err))
        os.remove(os.path.join(ctx.start, "doc.EMB"))


WIDE = (("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff"),
        ("utf-32-le", b"\xff\xfe\x00\x00"), ("utf-32-be", b"\x00\x00\xfe\xff"))


@row
def utf16_and_utf32_documents(ctx):
    # Windows "Unicode" text: the same braille as the text in UTF-8;
    # qortrans refuses it with a message.
    text = SAMPLE.decode() + "Caf\u00e9 \u201cquoted\u201d \u2014 done.\n"
    _, _, want = translate(ctx, text.encode("utf-8"))
    for codec, mark in WIDE:
        sub = Ctx(ctx.bin)
        try:
            print("-- " + codec)
            _, _, emb = translate(sub, mark + text.encode(codec), check_braille=False)
            check(emb == want, "%s: not the braille of the UTF-8 text" % codec)
            status, out, err = qortrans(sub, [], mark + text.encode(codec))
            check(status == 2 and "is UTF-16 or UTF-32 text" in err, "qortrans: %d %r" % (status, err))
        finally:
            sub.close()


@row
def unidentified_8bit_flood(ctx):
    # A megabyte with a byte the table lacks after every word: one report
    # with its count, not a box for each.
    words = prose(1 << 20).split(b" ")
    src = b" ".join(w + b"\x81" for w in words)
    n = src.count(b"\x81")
    out, brl, emb = translate(ctx, src, check_braille=False)
    check(out.count("Unidentified character U+0081 (%d times) dropped" % n) == 1,
          "no single report of %d bytes\n%s" % (n, out[-2000:]))
    check("Unidentified Character in file" not in out and len(out) < 20000,
          "%d bytes of console" % len(out))
    status, qout, err = qortrans(ctx, [], src)
    check(status == 0 and "Unidentified Character in file" not in err and len(err) < 20000,
          "qortrans: %d, %d bytes on standard error" % (status, len(err)))


@row
def cross_user_shared_folder(ctx):
    # Another user plants a link and a FIFO in a sticky folder that both
    # share; the victim's run refuses both and writes nothing of theirs.
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("skipped: needs root and setpriv to act as two users")
        raise Skip()
    attacker, victim_uid = 47011, 47012
    def as_user(uid):
        return lambda argv: ["setpriv", "--reuid", str(uid), "--regid", str(uid), "--clear-groups"] + argv
    team = os.path.join(ctx.root, "team")
    home = os.path.join(ctx.root, "victimhome")
    os.mkdir(team)
    os.mkdir(home)
    os.chmod(team, 0o1777)
    for d in (ctx.root, ctx.prog):
        os.chmod(d, 0o755)
    thesis = os.path.join(home, "thesis.txt")
    with open(thesis, "wb") as f:
        f.write(b"the victim's thesis\n")
    os.chown(home, victim_uid, victim_uid)
    os.chown(thesis, victim_uid, victim_uid)
    probe = subprocess.run(as_user(attacker)(["ln", "-s", "../victimhome/thesis.txt",
                                              os.path.join(team, "report.EMB")]))
    if probe.returncode != 0:
        print("skipped: setpriv cannot change the user here")
        raise Skip()
    subprocess.run(as_user(attacker)(["mkfifo", os.path.join(team, "secret.BRL")]), check=True)
    with open(os.path.join(team, "QORBRL.LST"), "wb") as f:
        with open(os.path.join(ctx.prog, "QORBRL.LST"), "rb") as g:
            f.write(g.read() + b"Brl_Trans_Dir " + team.encode() + b"\n")
    for name in ("report.txt", "secret.txt"):
        path = os.path.join(team, name)
        with open(path, "wb") as f:
            f.write(SAMPLE)
        os.chown(path, victim_uid, victim_uid)
    for doc, planted in (("report.txt", "report.EMB"), ("secret.txt", "secret.BRL")):
        status, out, err = ctx.run([ctx.qorondel, doc, "/Q"], cwd=team, wrap=as_user(victim_uid))
        check(status in FILE_FAILED, "status %d" % status)
        check("Not a regular file, not written: %s" % os.path.join(team, planted) in err,
              "no refusal of the planted %s\n%s" % (planted, out + err))
    with open(thesis, "rb") as f:
        check(f.read() == b"the victim's thesis\n", "the victim's file was written")
    check(os.path.islink(os.path.join(team, "report.EMB")) and
          stat_is_fifo(os.path.join(team, "secret.BRL")), "a planted name is gone")


def temporaries(ctx):
    """The private temporaries of outputs left in the work folders."""
    return [n for d in (ctx.start, ctx.keep) for n in os.listdir(d)
            if re.match(r"^\..*\.(EMB|BRL|FIL)\.......$", n)]


@row
def terminated_runs_leave_earlier_files(ctx):
    # SIGTERM or SIGHUP in the translation or the format phase: the earlier
    # embosser file stays as it was, no temporary and no translated file is
    # left behind.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        for phase in ("translation", "format"):
            size = 6 << 20
            for attempt in range(4):
                sub = Ctx(ctx.bin)
                try:
                    header = PHASES[phase][0]
                    sub.put("big.txt", prose(size, seed=attempt + 1))
                    sub.put("big.EMB", OLD_EMB)
                    p = subprocess.Popen([sub.qorondel, "big.txt"], cwd=sub.start,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
                    buf, sent = b"", False
                    while True:
                        chunk = os.read(p.stdout.fileno(), 1 << 16)
                        if not chunk:
                            break
                        buf += chunk
                        if not sent and header in buf:
                            p.send_signal(sig)
                            sent = True
                    p.stderr.read()
                    status = p.wait(timeout=RUN_TIMEOUT)
                    print("$ QORONDEL big.txt (%s in the %s phase): status %d"
                          % (signal.Signals(sig).name, phase, status))
                    if status == 0:
                        size *= 2
                        continue      # the run ended before the signal came
                    check(status == -sig, "status %d, not killed by the signal" % status)
                    check(sub.get("big.EMB") == OLD_EMB, "the earlier embosser file changed")
                    check(not temporaries(sub), "temporaries left: %s" % temporaries(sub))
                    check(not os.path.lexists(os.path.join(sub.keep, "big.BRL")),
                          "the translated file outlived the run")
                    break
                finally:
                    sub.close()
            else:
                raise Failure("the signal never reached the %s phase" % phase)


# ---------------------------------------------------------------------------
# Structured documents: QORONDEL and qorimport on damaged and hostile files.
# Each is refused with a message naming the file and the problem; neither
# leaves pages, coded text or a temporary file behind.


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


WORD_XML = (b'<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/'
            b'wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p>'
            b'</w:body></w:document>')


def refused_document(ctx, name, data, problem):
    path = ctx.put(name, data)
    base = os.path.splitext(name)[0]
    out, _ = ctx.qorondel_run([name, "/Q"], outputs=("QORNAMES.FIL",), status=EXIT_FILE)
    check(box("import_source", "%s: %s" % (path, problem))[:-1] in out,
          "QORONDEL did not refuse %s with '%s':\n%s" % (name, problem, out[-2000:]))
    for left in (base + ".EMB", "qoimport.tmp", "qoacrofl.tmp"):
        check(not ctx.exists(left), "%s left behind" % left)
    status, _, err = ctx.run([os.path.join(ctx.bin, "qorimport"), name, "out.txt"])
    check(status == 1 and "qorimport: %s: %s" % (name, problem) in err,
          "qorimport: status %d, %s" % (status, err[-2000:]))
    check(not ctx.exists("out.txt"), "qorimport left a coded text")
    check(not [f for f in os.listdir(ctx.start) if f.startswith(".out.txt.")],
          "qorimport left its temporary file")


@row
def import_zip_not_word(ctx):
    refused_document(ctx, "letter.docx", zip_bytes([("notes.txt", b"hello")]),
                     "Word document refused: it is a ZIP archive but no Word document "
                     "(it holds no word/document.xml)")
    refused_document(ctx, "book.epub", zip_bytes([("word/document.xml", WORD_XML)]),
                     "EPUB document refused: it is a ZIP archive but no EPUB "
                     "(it holds no mimetype entry)")
    refused_document(ctx, "memo.docx", b"Dear Sam, this is plain text.\n",
                     "Word document refused: it is not a ZIP archive, so no Word (.docx) document")
    refused_document(ctx, "report.odt", zip_bytes([("notes.txt", b"hello")]),
                     "ODT document refused: it is a ZIP archive but no OpenDocument text "
                     "(it holds no content.xml)")
    refused_document(ctx, "memo.odt", b"Dear Sam, this is plain text.\n",
                     "ODT document refused: it is not a ZIP archive, so no OpenDocument text (.odt)")


@row
def import_entity_bomb(ctx):
    lol = b'<!ENTITY a0 "lol">' + b"".join(
        b'<!ENTITY a%d "%s">' % (i, b"&a%d;" % (i - 1) * 10) for i in range(1, 10))
    bomb = b'<?xml version="1.0"?><!DOCTYPE dtbook [' + lol + b']><dtbook><book>&a9;</book></dtbook>'
    problem = ("DAISY DTBook document refused: it declares entities of its own "
               "(refused: they could expand without bound)")
    refused_document(ctx, "bomb.xml", bomb, problem)
    # Inside a Word file the same.
    refused_document(ctx, "bomb.docx", zip_bytes([("word/document.xml", bomb)]),
                     "Word document refused: it has a word/document.xml that declares entities "
                     "of its own (refused: they could expand without bound)")
    refused_document(ctx, "bomb.odt", odt_bytes(content=bomb),
                     "ODT document refused: it has a content.xml that declares entities "
                     "of its own (refused: they could expand without bound)")


@row
def import_huge_entry(ctx):
    # 40 MB of blanks packs into a few kilobytes.
    huge = WORD_XML[:-len(b"</w:body></w:document>")] + b" " * (40 << 20) + b"</w:body></w:document>"
    data = zip_bytes([("word/document.xml", huge)])
    check(len(data) < 1 << 20, "the zip bomb is not small")
    refused_document(ctx, "bomb.docx", data, "Word document refused: it has an entry "
                     "word/document.xml larger than 32 MB once unpacked (refused)")
    # A size recorded smaller than the entry is: the unpacking stops at the
    # cap all the same, or the archive is found inconsistent.
    small = bytearray(data)
    for sig, off in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
        at = small.find(sig)
        small[at + off:at + off + 4] = (1000).to_bytes(4, "little")
    path = ctx.put("liar.docx", bytes(small))
    out, _ = ctx.qorondel_run(["liar.docx", "/Q"], outputs=("QORNAMES.FIL",), status=EXIT_FILE)
    check(box("import_source", path + ": Word document refused: it ")[:-1] in out,
          "the lying entry was not refused:\n" + out[-2000:])
    check(not ctx.exists("liar.EMB") and not ctx.exists("qoimport.tmp"), "pages left behind")
    refused_document(ctx, "bomb.odt", zip_bytes([("mimetype", b"application/vnd.oasis.opendocument.text"),
                                                 ("content.xml", huge)]),
                     "ODT document refused: it has an entry content.xml larger than 32 MB once unpacked (refused)")


@row
def import_truncated(ctx):
    docx = zip_bytes([("word/document.xml", WORD_XML * 50), ("word/styles.xml", b"<w:styles/>")])
    refused_document(ctx, "cut.docx", docx[:len(docx) // 2],
                     "Word document refused: it is not a ZIP archive or is damaged")
    epub = zip_bytes([("mimetype", b"application/epub+zip"),
                      ("META-INF/container.xml", b'<container><rootfiles><rootfile full-path='
                       b'"p.opf"/></rootfiles></container>')], zipfile.ZIP_STORED)
    refused_document(ctx, "cut.epub", epub[:-10],
                     "EPUB document refused: it is not a ZIP archive or is damaged")
    refused_document(ctx, "cut.xml", b'<?xml version="1.0"?><dtbook><book><p>Half a sen',
                     "DAISY DTBook document refused: it is not well-formed XML (line 1:")
    odt = odt_bytes(content=ODF_CONTENT * 20)
    refused_document(ctx, "cut.odt", odt[:len(odt) // 2],
                     "ODT document refused: it is not a ZIP archive or is damaged")
    refused_document(ctx, "half.odt", odt_bytes(content=ODF_CONTENT[:-40]),
                     "ODT document refused: it has a content.xml that is not well-formed XML (line 1:")


@row
def import_zip_names_not_paths(ctx):
    # An EPUB whose spine names a file outside the archive: the name is only
    # looked up inside it, never opened on disk.
    secret = ctx.put("secret.xhtml", b"<html><body><p>private</p></body></html>")
    opf = (b'<package><manifest><item id="x" href="../../../../../../..%s" '
           b'media-type="application/xhtml+xml"/></manifest><spine><itemref idref="x"/></spine>'
           b'</package>' % secret.encode())
    epub = zip_bytes([("mimetype", b"application/epub+zip"),
                      ("META-INF/container.xml", b'<container><rootfiles><rootfile full-path='
                       b'"OPS/p.opf"/></rootfiles></container>'), ("OPS/p.opf", opf)])
    refused_document(ctx, "escape.epub", epub,
                     "EPUB document refused: it holds no entry " + secret.lstrip("/"))


def epub_bytes(chapters, spine, compression=zipfile.ZIP_DEFLATED):
    """An EPUB of chapters (name, xhtml) whose spine names the chapters in
    spine (their names, any number of times)."""
    items = b"".join(b'<item id="%s" href="%s" media-type="application/xhtml+xml"/>'
                     % (n.encode(), n.encode()) for n, _ in chapters)
    opf = (b"<package><metadata><title>Book</title></metadata><manifest>" + items
           + b"</manifest><spine>" + b"".join(b'<itemref idref="%s"/>' % n.encode() for n in spine)
           + b"</spine></package>")
    return zip_bytes([("mimetype", b"application/epub+zip"),
                      ("META-INF/container.xml", b'<container><rootfiles><rootfile full-path='
                       b'"p.opf"/></rootfiles></container>'), ("p.opf", opf)] + list(chapters),
                     compression)


def chapter(body):
    return (b'<html xmlns="http://www.w3.org/1999/xhtml"><head><title>c</title></head><body>'
            + body + b"<p>after the end</p></body></html>")


def coded_text(ctx, name, data):
    """qorimport's coded text of a document that must be read."""
    ctx.put(name, data)
    status, out, err = ctx.run([os.path.join(ctx.bin, "qorimport"), name, "-"])
    check(status == 0, "qorimport refused %s: %s" % (name, err[-2000:]))
    return out


@row
def import_repeated_spine_items(ctx):
    # A few kilobytes whose spine names one compressed chapter 2,000 times:
    # all the archive unpacks is bounded, each reading counted.
    body = b"<p>the quick brown fox jumps over the lazy dog</p>" * 20000
    epub = epub_bytes([("c.xhtml", chapter(body))], ["c.xhtml"] * 2000)
    check(len(epub) < 64 << 10, "the EPUB is not small: %d bytes" % len(epub))
    refused_document(ctx, "spine.epub", epub,
                     "EPUB document refused: it unpacks to more than 128 MB in all (refused)")


def nested(tag, depth, inner=b"deep"):
    return b"<%s>" % tag * depth + inner + b"</%s>" % tag * depth


@row
def import_deep_nesting(ctx):
    # Past libxml2's 256 levels the text after the deep part is read all the
    # same; past the importers' 1,000 the document is refused, never cut.
    page = b"<html><body>%s<p>after the end</p></body></html>"
    for name, data in (("deep.html", page % nested(b"div", 300)),
                       ("deep.xhtml", page % nested(b"div", 300)),
                       ("deep.epub", epub_bytes([("c.xhtml", chapter(nested(b"div", 300)))], ["c.xhtml"]))):
        out = coded_text(ctx, name, data)
        check("$p deep\n" in out and out.endswith("$p after the end\n"), "%s cut: %r" % (name, out[-300:]))
    ctx.put("deep.md", b"Before.\n\n<div>\n" + nested(b"div", 300) + b"\n</div>\n\nafter the end\n")
    ctx.qorondel_run(["deep.md", "/Q"], outputs=("deep.EMB", "QORNAMES.FIL"))
    emb = ctx.get("deep.EMB")
    check(b"DEEP" in emb and b"AF ! 5D" in emb, "deep.md cut: %r" % emb[-300:])
    deeper = page % nested(b"span", 1500)
    problem = "document refused: it nests elements more than 1000 deep (refused)"
    refused_document(ctx, "deeper.html", deeper, "HTML " + problem)
    refused_document(ctx, "deeper.xhtml", deeper, "XHTML " + problem)
    refused_document(ctx, "deeper.epub", epub_bytes([("c.xhtml", chapter(nested(b"div", 1500)))], ["c.xhtml"]),
                     "EPUB document refused: it has a document c.xhtml that nests elements more than "
                     "1000 deep (refused)")
    span = ODF_CONTENT.replace(b"<text:p>Hello", b"<text:p>" + nested(b"text:span", 300) + b"Hello")
    refused_document(ctx, "deeper.odt", odt_bytes(content=span),
                     "ODT document refused: it nests its text more than 256 levels deep (refused)")


@row
def import_many_attributes(ctx):
    # 100,000 attributes on one element: refused before the parser's work
    # grows with their square.
    tag = b"<p " + b" ".join(b"a%d='x'" % i for i in range(100000)) + b">text</p>"
    problem = "document refused: it has an element with more than 256 attributes (refused)"
    refused_document(ctx, "attrs.html", b"<html><body>" + tag + b"</body></html>", "HTML " + problem)
    refused_document(ctx, "attrs.xhtml", chapter(tag), "XHTML " + problem)
    refused_document(ctx, "attrs.docx", zip_bytes([("word/document.xml", WORD_XML.replace(
        b"<w:p>", b"<w:p " + b" ".join(b"w:a%d='x'" % i for i in range(1000)) + b">"))]),
        "Word document refused: it has a word/document.xml that has an element with more than 256 "
        "attributes (refused)")


@row
def import_long_text_node(ctx):
    # 17 MB of text in one paragraph, past the bound of one node.
    refused_document(ctx, "long.html", b"<html><body><p>" + b"words " * (3 << 20) + b"</p></body></html>",
                     "HTML document refused: it has more than 16 MB of text in one element (refused)")


ODF_CONTENT = (b'<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:'
               b'opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
               b'<office:body><office:text><text:p>Hello</text:p></office:text></office:body>'
               b'</office:document-content>')


def odt_bytes(mimetype=b"application/vnd.oasis.opendocument.text", content=ODF_CONTENT):
    return zip_bytes([("mimetype", mimetype), ("content.xml", content)], zipfile.ZIP_STORED)


@row
def documents_by_content(ctx):
    # What a document holds decides, not its name: one the suite cannot read
    # is refused as what it looks like, under its own name or a text's.
    pdf = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n%%EOF\n"
    png = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(256)) * 4
    jpeg = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(256)) * 4
    sheet = odt_bytes(b"application/vnd.oasis.opendocument.spreadsheet", b"<office:document-content/>")
    for name, data, what in (("report.ods", sheet, "an OpenDocument spreadsheet"),
                             ("report.odt", sheet, "an OpenDocument spreadsheet"),
                             ("paper.pdf", pdf, "a PDF document"),
                             ("paper.txt", pdf, "a PDF document"),
                             ("photo.png", png, "a PNG image"),
                             ("photo.docx", jpeg, "a JPEG image"),
                             ("sheet.xlsx", zip_bytes([("[Content_Types].xml",
                                                        b'<Types><Override ContentType="application/vnd.'
                                                        b'openxmlformats-officedocument.spreadsheetml.sheet.'
                                                        b'main+xml"/></Types>')]), "an Excel workbook")):
        refused_document(ctx, name, data, what + ": not read")
    # A Word file, an EPUB and an OpenDocument text under a text's or each
    # other's name are read as what they are.
    for name, data in (("letter.txt", zip_bytes([("word/document.xml", WORD_XML)])),
                       ("report.txt", odt_bytes()),
                       ("report.docx", odt_bytes()),
                       ("book.txt", epub_bytes([("c.xhtml", chapter(b"<p>Hello</p>"))], ["c.xhtml"])),
                       ("book.docx", epub_bytes([("c.xhtml", chapter(b"<p>Hello</p>"))], ["c.xhtml"]))):
        ctx.put(name, data)
        base = os.path.splitext(name)[0]
        ctx.qorondel_run([name, "/Q"], outputs=(base + ".EMB", "QORNAMES.FIL"))
        check(b"HELLO" in ctx.get(base + ".EMB") and b"<" not in ctx.get(base + ".EMB"),
              "%s not read as a document" % name)


@row
def import_damaged_parts(ctx):
    # An entry that fails its checksum, or a Word file's styles cut short:
    # the document is refused, its headings never lost without a word.
    styles = (b'<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
              b'<w:style w:styleId="H1"><w:name w:val="heading 1"/></w:style></w:styles>')
    good = zip_bytes([("word/document.xml", WORD_XML), ("word/styles.xml", styles)], zipfile.ZIP_STORED)
    bad = bytearray(good)
    at = bad.find(b"heading 1")
    bad[at] ^= 1
    refused_document(ctx, "crc.docx", bytes(bad),
                     "Word document refused: it has a damaged entry word/styles.xml (CRC error)")
    refused_document(ctx, "styles.docx", zip_bytes([("word/document.xml", WORD_XML),
                                                    ("word/styles.xml", styles[:70])]),
                     "Word document refused: it has a word/styles.xml that is not well-formed XML (line 1:")
    epub = bytearray(epub_bytes([("c.xhtml", chapter(b"<p>Hello</p>"))], ["c.xhtml"], zipfile.ZIP_STORED))
    at = epub.find(b"Hello")
    epub[at] ^= 1
    refused_document(ctx, "crc.epub", bytes(epub),
                     "EPUB document refused: it has a damaged entry c.xhtml (CRC error)")
    odt = bytearray(odt_bytes())
    at = odt.find(b"Hello")
    odt[at] ^= 1
    refused_document(ctx, "crc.odt", bytes(odt), "ODT document refused: it has a damaged entry content.xml (CRC error)")


def address_space(limit):
    import resource
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


@row
def import_out_of_memory(ctx):
    # Memory running out while a document is imported: status 255 with the
    # message, nothing written, no uncaught exception.
    with open(ctx.qorondel, "rb") as f:
        if b"__asan_init" in f.read():
            print("skipped: the sanitizers' runtime cannot run under an address-space limit")
            raise Skip()
    body = b"<p>the quick brown fox jumps over the lazy dog</p>" * 20000
    ctx.put("big.epub", epub_bytes([("c.xhtml", chapter(body))], ["c.xhtml"] * 100))
    out, _ = ctx.qorondel_run(["big.epub", "/Q"], outputs=("QORNAMES.FIL",), status=EXIT_MEMORY,
                              preexec=address_space(160 << 20))
    check(box("main", "Not enough memory to go on: the run stopped") in out, "no message:\n" + out[-2000:])
    check("bad_alloc" not in out and not ctx.exists("big.EMB") and not ctx.exists("QORNAMES.FIL"),
          "a file written or an uncaught exception:\n" + out[-2000:])
    status, _, err = ctx.run([os.path.join(ctx.bin, "qorimport"), "big.epub", "big.txt"],
                             preexec=address_space(160 << 20))
    check(status == 255 and err == "qorimport: not enough memory: nothing written\n",
          "qorimport: status %d, %s" % (status, err[-2000:]))
    check(not ctx.exists("big.txt"), "qorimport left a coded text")


# What a run tells its caller: the exit status, the names file only for a
# complete embosser file, error boxes on standard error and the progress on
# standard output, nothing at all with /Q.

STALE_NAMES = b"/an/earlier/run.EMB\r\n"


def status_run(ctx, args, status, src=SAMPLE, settings=b""):
    """A run from a start-up directory holding a names file of an earlier
    run; returns (stdout, stderr). The names file must be gone after a
    failure and name the embosser file after a success."""
    ctx.put("doc.txt", src)
    ctx.put("QORNAMES.FIL", STALE_NAMES)
    if settings:
        with open(os.path.join(ctx.prog, "QORBRL.LST"), "ab") as f:
            f.write(settings)
    got, out, err = ctx.run([ctx.qorondel] + args, outputs=(
        "doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"))
    check(got == status, "%s: status %d, not %d" % (args, got, status))
    names = ctx.get("QORNAMES.FIL") if ctx.exists("QORNAMES.FIL") else None
    if status == EXIT_DONE:
        check(names == os.path.join(ctx.start, "doc.EMB").encode() + b"\r\n",
              "%s: names file %r" % (args, names))
    else:
        check(names is None, "%s: names file %r after status %d" % (args, names, status))
    return out, err


@row
def exit_status_table(ctx):
    # One run for each line of the table that a run from outside can reach
    # (255 needs a heap that runs out; the interrupt rows give 3).
    cases = (
        ("complete", ["doc.txt"], EXIT_DONE, b""),
        ("quiet", ["doc.txt", "/Q"], EXIT_DONE, b""),
        ("missing source", ["absent.txt"], EXIT_FILE, b""),
        ("missing table", ["doc.txt"], EXIT_FILE, b"Brl_Trans_Table nowhere.TAB\n"),
        ("no document named", [], EXIT_USAGE, b""),
        ("no source name", ["/Q", "/FBEout.EMB"], EXIT_USAGE, b""),
        ("missing settings file", ["doc.txt", "/CBabsent.lst"], EXIT_USAGE, b""),
        ("grade out of range", ["doc.txt"], EXIT_USAGE, b"Brl_Trans_Grade 3\n"),
        # A folder where the PEF book should go: that output fails the run.
        ("PEF book not written", ["doc.txt"], EXIT_FILE, b"Brl_Pef_File Yes\n"),
    )
    for name, args, status, settings in cases:
        sub = Ctx(ctx.bin)
        try:
            print("--", name)
            if name.startswith("PEF"):
                os.mkdir(os.path.join(sub.start, "doc.pef"))
            out, err = status_run(sub, args, status, settings=settings)
            if not args:
                # The usage, on the error output, and nothing else.
                check(out == "" and "QORONDEL [sourcename]" in err, "no arguments: %r %r" % (out, err[:200]))
        finally:
            sub.close()
    # Help and version are no run: status 0, and the names file stays.
    for arg in ("/h", "/?", "-h", "--help", "--version"):
        ctx.put("QORNAMES.FIL", STALE_NAMES)
        got, out, err = ctx.run([ctx.qorondel, arg])
        check(got == EXIT_DONE and err == "", "%s: status %d\n%s" % (arg, got, err))
        check(("QORONDEL [sourcename]" in out) != (arg == "--version"), "%s printed %r" % (arg, out[:200]))
        check(ctx.get("QORNAMES.FIL") == STALE_NAMES, "%s touched the names file" % arg)


@row
def missing_source(ctx):
    # The box on standard error, word for word; nothing made, nothing named.
    out, err = status_run(ctx, ["absent.txt"], EXIT_FILE)
    check(err == box("braille_translate", "File %s/absent.txt does not exist" % ctx.start),
          "standard error: %r" % err)
    check("QOR Error Message" not in out, "an error box on standard output:\n" + out)
    check(os.listdir(ctx.start) == ["doc.txt"] and os.listdir(ctx.keep) == [],
          "files made for a missing source: %s %s" % (os.listdir(ctx.start), os.listdir(ctx.keep)))


@row
def quiet_run_prints_nothing(ctx):
    # /Q: no memory check, banner, progress or pause; a warning still shows.
    src = SAMPLE + b"\n\nabc \x80 def\n"
    out, err = status_run(ctx, ["doc.txt", "/Q"], EXIT_DONE, src=src)
    check(out == "", "standard output of a quiet run: %r" % out[:500])
    check("QOR Error Message" in err, "the warning about the byte went too: %r" % err)


@row
def console_is_a_log(ctx):
    # Standard output no terminal: the phases' opening lines, no backspace,
    # no escape, and the last line names the embosser file and its pages.
    out, err = status_run(ctx, ["doc.txt"], EXIT_DONE, src=prose(30000))
    check("\b" not in out and "\x1b" not in out and "\r" not in out, "control characters: %r" % out[-500:])
    emb = ctx.get("doc.EMB")
    pages = emb.count(b"\f")
    last = "Embosser file %s: %d page%s\n" % (os.path.join(ctx.start, "doc.EMB"), pages,
                                            "" if pages == 1 else "s")
    check(out.endswith(last + "\n\aPress any key to continue "), "last lines: %r" % out[-300:])
    check(err == "", "standard error: %r" % err)


@row
def console_on_a_terminal(ctx):
    # Standard output a terminal: the progress is one line rewritten in
    # place (carriage return, no backspace), through the three phases, then
    # the line naming the embosser file.
    import pty
    ctx.put("doc.txt", prose(200000))
    master, slave = pty.openpty()
    before = ctx.snapshot()
    p = subprocess.Popen([ctx.qorondel, "doc.txt"], cwd=ctx.start, stdin=subprocess.DEVNULL,
                         stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    chunks, deadline = [], time.monotonic() + RUN_TIMEOUT
    while True:
        if time.monotonic() > deadline:
            p.kill()
            raise Failure("hang on a terminal")
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    err = lat(p.stderr.read())
    status = p.wait()
    out = lat(b"".join(chunks))
    show([ctx.qorondel, "doc.txt", "(on a terminal)"], status, out.replace("\r", "\\r\n"), err)
    ctx.after_run(status, err, before, ("doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"))
    check(status == EXIT_DONE, "status %d" % status)
    check("\b" not in out, "backspaces on the terminal")
    check("QOR Translate Process" not in out, "the log's opening lines on a terminal")
    for phase in ("Acronyms", "Translating", "Formatting"):
        check(re.search(r"\r%s \S+: +\d+%%, \d+ words" % phase, out), "no progress line of %s" % phase)
        check(re.search(r"\r%s [^\r\n]*: 100%%" % phase, out), "%s never reached 100%%" % phase)
    pages = ctx.get("doc.EMB").count(b"\f")
    check(("\rEmbosser file %s: %d pages\x1b[K" % (os.path.join(ctx.start, "doc.EMB"), pages)) in out,
          "no last line naming the embosser file:\n%r" % out[-400:])
    # One line in place: no line end between the first progress and the last line.
    first = out.index("\rAcronyms")
    check("\n" not in out[first:out.index("\rEmbosser file")], "the progress took more than one line")


# ---------------------------------------------------------------------------
# Dollar words, '|', and runs at once in one folder


@row
def dollar_words_kept_as_text(ctx):
    # Shell and technical text: a $ word that is no format code is text,
    # named once on standard error; the real codes still act, no error box.
    src = (b"$hd Notes $nl Set $HOME and $PATH first, then $HOME again.\n"
           b"The quotation \"$#$%#^%!\" costs $5 or $100.\n\n"
           b"$cs Centred $nl $p Text after $b3 three blanks and $table.\n")
    ctx.put("doc.txt", src)
    status, out, err = ctx.run([ctx.qorondel, "doc.txt"],
                               outputs=("doc.EMB", "QORNAMES.FIL", "qoacrofl.tmp") + ctx.brl_trap("doc"))
    check(status == 0, "QORONDEL ended with status %d\n%s" % (status, out[-2000:]))
    check("QOR Error Message" not in out, "an error box\n" + out[-2000:])
    for w in ("$HOME", "$PATH", '$#$%#^%!"', "$table."):
        check(err.count("Warning: Not a format code, kept as text: %s\n" % w) == 1,
              "%s not named once\n%s" % (w, err))
    check("Warning" not in err.replace("Warning: Not a format code, kept as text:", ""),
          "another warning\n" + err)
    check("$5" not in err and "$100" not in err, "an amount named\n" + err)
    brl = lat(ctx.brl("doc"))
    for braille in ("4HOME", "4PA?", "4HOME", "4TA#4"):
        check(braille in brl, "%r not in the braille\n%s" % (braille, brl))
    for code in ("\x01HD", "\x01" "CS", "\x01" "B3"):
        check(code in brl, "the code %r lost\n%s" % (code, brl))
    no_braille_lost(ctx, src, ctx.brl("doc"), ctx.get("doc.EMB"))


@row
def bar_has_its_sign(ctx):
    # '|' is written with its sign, never taken for the end of the text:
    # nothing after it is lost, and nothing is reported.
    src = b"Choose a|b or c | d, then pipe ls | sort | uniq at the end of the line.\n" * 40
    out, brl, emb = translate(ctx, src)
    check("Unidentified" not in out, "'|' reported\n" + out[-1500:])
    check(lat(brl).count("_\\") == 4 * 40, "not every '|' has its sign\n" + lat(brl)[:600])


PARALLEL = 8


@row
def parallel_runs_in_one_folder(ctx):
    # Eight runs at once in one folder on eight documents give the same
    # embosser files as eight runs one after the other.
    docs = {}
    for i in range(PARALLEL):
        name = "doc%d" % i
        docs[name] = prose(60000 + 7000 * i, seed=100 + i)
        ctx.put(name + ".txt", docs[name])
    serial = {}
    for name in docs:
        status, out, err = ctx.run([ctx.qorondel, name + ".txt"],
                                   outputs=(name + ".EMB", "QORNAMES.FIL", "qoacrofl.tmp",
                                            os.path.join(ctx.keep, name + ".BRL")))
        check(status == 0, "serial run of %s: status %d\n%s" % (name, status, out[-1500:]))
        serial[name] = ctx.get(name + ".EMB")
        os.remove(os.path.join(ctx.start, name + ".EMB"))
    procs = [(name, subprocess.Popen([ctx.qorondel, name + ".txt"], cwd=ctx.start,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE))
             for name in docs]
    wrong = []
    for name, p in procs:
        try:
            out, err = p.communicate(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            p.kill()
            raise Failure("hang: a parallel run of %s" % name)
        if p.returncode != 0:
            wrong.append("%s: status %d %s" % (name, p.returncode, lat(out)[-300:]))
        elif not ctx.exists(name + ".EMB") or ctx.get(name + ".EMB") != serial[name]:
            wrong.append("%s: embosser file differs from the serial run's" % name)
    check(not wrong, "parallel runs:\n" + "\n".join(wrong))
    check(not ctx.exists("qoacrofl.tmp"), "a qoacrofl.tmp left in the folder")


# ---------------------------------------------------------------------------
# qorimport's and qorbatch's outputs: a link to a file outside the folder, or
# a FIFO, planted under an output's name is refused with its name; nothing is
# written through it, it stays, no temporary is left, and the document's
# earlier outputs stay as they were.


def output_temporaries(folder):
    return [n for n in os.listdir(folder) if re.match(r"^\..+\.......$", n)]


def planted_victim(ctx):
    victim = os.path.join(ctx.root, "victim.txt")
    with open(victim, "wb") as f:
        f.write(b"the victim's thesis\n")
    return victim


def victim_intact(victim):
    with open(victim, "rb") as f:
        check(f.read() == b"the victim's thesis\n", "written through the link")


MEMO = b"# Memo\n\nThe quick brown fox jumps over lazy dogs.\n"


@row
def planted_names_file_refused_first(ctx):
    # A QORNAMES.FIL that cannot be written once failed the run at its end,
    # after the embosser file was written: now before anything is.
    ctx.put("doc.txt", SAMPLE)
    names = os.path.join(ctx.start, "QORNAMES.FIL")
    for kind in ("symlink", "folder"):
        if kind == "symlink":
            os.symlink(os.path.join(ctx.root, "nowhere"), names)
        else:
            os.mkdir(names)
        out, _ = ctx.qorondel_run(["doc.txt", "/Q"], status=EXIT_FILE)
        check(box("StoreMacroFilenames", "Not a regular file, not written: %s" % names) in out,
              "%s: no refusal\n%s" % (kind, out))
        check(sorted(os.listdir(ctx.start)) == ["QORNAMES.FIL", "doc.txt"] and not os.listdir(ctx.keep),
              "%s: written: %s %s" % (kind, os.listdir(ctx.start), os.listdir(ctx.keep)))
        (os.remove if kind == "symlink" else os.rmdir)(names)


@row
def planted_names_under_qorimport_output(ctx):
    ctx.put("memo.md", MEMO)
    victim = planted_victim(ctx)
    qorimport = os.path.join(ctx.bin, "qorimport")
    os.mkdir(os.path.join(ctx.start, "coded"))
    for kind in ("symlink", "fifo"):
        # The default name in the current folder, and one named in another.
        for args, rel in ((["memo.md"], "memo.txt"), (["memo.md", "coded/out.txt"], "coded/out.txt")):
            print("-- %s as %s" % (kind, rel))
            path = os.path.join(ctx.start, rel)
            plant(path, kind, victim)
            status, out, err = ctx.run([qorimport] + args)
            shown = args[1] if len(args) > 1 else rel
            check(status == 1 and err == "qorimport: Not a regular file, not written: %s\n" % shown,
                  "status %d, %r" % (status, err))
            check(planted_intact(path, kind), "the planted %s is gone" % kind)
            victim_intact(victim)
            folder = os.path.dirname(path)
            check(not output_temporaries(folder), "temporaries left: %s" % output_temporaries(folder))
            os.remove(path)
    # The same run writes once the name is free, and over its own earlier file.
    for _ in range(2):
        status, out, err = ctx.run([qorimport, "memo.md"], outputs=("memo.txt",))
        check(status == 0 and b"$p The quick brown fox" in ctx.get("memo.txt"),
              "status %d, %r" % (status, err))
    check(not output_temporaries(ctx.start), "temporaries left: %s" % output_temporaries(ctx.start))


@row
def planted_names_under_qorbatch_outputs(ctx):
    shutil.copy2(os.path.join(ctx.bin, "qorbatch"), ctx.prog)
    qorbatch = os.path.join(ctx.prog, "qorbatch")
    # PEF books as well: a document has two outputs.
    with open(os.path.join(ctx.prog, "QORBRL.LST"), "rb") as f:
        ctx.put("QORBRL.LST", f.read() + b"Brl_Pef_File Yes\n")
    ctx.put("doc.txt", SAMPLE)
    ctx.put("memo.md", MEMO)
    out_dir = os.path.join(ctx.start, "out")
    os.mkdir(out_dir)
    victim = planted_victim(ctx)
    for kind in ("symlink", "fifo"):
        for planted, earlier in (("doc.EMB", "doc.pef"), ("doc.pef", "doc.EMB")):
            print("-- %s as %s" % (kind, planted))
            path = os.path.join(out_dir, planted)
            plant(path, kind, victim)
            ctx.put(os.path.join("out", earlier), b"an earlier output\n")
            status, out, err = ctx.run([qorbatch, "--out", "out", "doc.txt", "memo.md"],
                                       outputs=("out/memo.EMB", "out/memo.pef"))
            check(status == 1, "status %d" % status)
            check(re.search(r"^doc\.txt +- +\d+ +failed: Not a regular file, not written: %s$"
                            % re.escape(path), out, re.M),
                  "no refusal naming %s\n%s" % (path, out))
            # The other document goes on.
            check(re.search(r"^memo\.md +[1-9]\d* +\d+ +ok$", out, re.M), "memo.md not converted\n" + out)
            check(b"<pef" in ctx.get("out/memo.pef"), "memo.md's book missing")
            check(planted_intact(path, kind), "the planted %s is gone" % kind)
            victim_intact(victim)
            check(not output_temporaries(out_dir), "temporaries left: %s" % output_temporaries(out_dir))
            os.remove(path)
            os.remove(os.path.join(out_dir, earlier))


@row
def brlpef_date_past_the_schema(ctx):
    # PEF's dc:date has a four-digit year: a SOURCE_DATE_EPOCH past 9999 once
    # gave a book the schema refused, with status 0.
    ctx.put("doc.EMB", b"AB\r\n\f")
    for epoch in ("999999999999", "99999999999999999999"):
        status, out, err = ctx.run([os.path.join(ctx.bin, "brlpef"), "doc.EMB"],
                                   wrap=lambda argv: ["env", "SOURCE_DATE_EPOCH=" + epoch] + argv)
        check(status == 1 and err == "brlpef: SOURCE_DATE_EPOCH %s is past 9999-12-31, the last date "
              "a PEF file holds\n" % epoch[:20], "status %d, %r" % (status, err))
        check(not ctx.exists("doc.pef") and not output_temporaries(ctx.start), "written")
    status, out, err = ctx.run([os.path.join(ctx.bin, "brlpef"), "doc.EMB"], outputs=("doc.pef",),
                               wrap=lambda argv: ["env", "SOURCE_DATE_EPOCH=253402300799"] + argv)
    check(status == 0 and b"<dc:date>9999-12-31</dc:date>" in ctx.get("doc.pef"), "status %d, %r" % (status, err))


@row
def qorbatch_out_dangling_link(ctx):
    # An output folder that is a link leading nowhere once gave "File
    # exists": the refusal names the link and where it leads.
    qorbatch = os.path.join(ctx.bin, "qorbatch")
    ctx.put("doc.txt", SAMPLE)
    gone = os.path.join(ctx.root, "gone")
    os.symlink(gone, os.path.join(ctx.start, "out"))
    for out_dir in ("out", "out/sub"):
        status, out, err = ctx.run([qorbatch, "--out", out_dir, "doc.txt"])
        check(status == 2 and err == "qorbatch: cannot use %s as the output folder: out is a link to %s, "
              "which does not exist\n" % (out_dir, gone), "status %d, %r" % (status, err))
        check(not os.path.lexists(gone), "the link's target was made")
    status, out, err = ctx.run([qorbatch, "--out", "doc.txt/sub", "doc.txt"])
    check(status == 2 and err == "qorbatch: cannot use doc.txt/sub as the output folder: doc.txt is not a "
          "folder\n", "status %d, %r" % (status, err))


def terminating_symbol():
    """The byte of the shipped table's terminating alphabet entry: the
    line of class FF that ends its alphabet."""
    m = re.search(rb"^(.) FF\r?\nwindow size", english(), re.M)
    check(m is not None, "no terminating entry in data/english.txt")
    return m.group(1)


@row
def terminating_symbol_8bit_flood(ctx):
    # In 8-bit text the terminating entry's byte is no character either:
    # one report with its count, not a box for each, and the braille of the
    # text without it.
    end = terminating_symbol()
    plain = prose(256 << 10, seed=7)
    src = b" ".join(w + end for w in plain.split(b" "))
    n = src.count(end)
    _, _, want = translate(ctx, plain)
    sub = Ctx(ctx.bin)
    try:
        out, brl, emb = translate(sub, src, check_braille=False)
        check(out.count("Unidentified character U+%04X (%d times) dropped" % (end[0], n)) == 1,
              "no single report of %d bytes\n%s" % (n, out[-2000:]))
        check("Unidentified Character in file" not in out and len(out) < 20000,
              "%d bytes of console" % len(out))
        check(emb == want, "not the braille of the text without the byte")
    finally:
        sub.close()


@row
def control_bytes_counted_once(ctx):
    # Byte 1 after every word, vertical tabs between words and NULs inside
    # them: one report for each byte with its count, no box for each, the
    # braille of the text as if byte 1 and NUL were not there and a
    # vertical tab were a blank; qortrans the same.
    words = prose(64 << 10, seed=5).split(b" ")
    src = b" ".join(w + b"\x01" for w in words).replace(b"\x01 ", b"\x01\x0b", 50)
    src = src.replace(b"the\x01", b"t\x00he\x01").rstrip(b"\x01")  # no line of byte 1 alone
    ones, nuls = src.count(b"\x01"), src.count(b"\x00")
    check(nuls > 0 and src.count(b"\x0b") == 50, "the source has not its bytes")
    plain = src.replace(b"\x01", b"").replace(b"\x00", b"").replace(b"\x0b", b" ")
    _, _, want = translate(ctx, plain)
    sub = Ctx(ctx.bin)
    try:
        out, _, emb = translate(sub, src, check_braille=False)
        for code, n in ((1, ones), (0, nuls)):
            check(out.count("Unidentified character U+%04X (%d times) dropped" % (code, n)) == 1,
                  "no single report of %d bytes %d\n%s" % (n, code, out[-2000:]))
        check("Unidentified Character in file" not in out and len(out) < 20000,
              "%d bytes of console" % len(out))
        check(emb == want, "not the braille of the text without the bytes")
    finally:
        sub.close()
    _, want_out, _ = qortrans(ctx, [], plain)
    status, got, err = qortrans(ctx, [], src)
    check(status == 0 and got == want_out, "qortrans: status %d, or not the braille of the text" % status)
    check(err.count("U+0001 (%d times) dropped" % ones) == 1 and "Unidentified Character in file" not in err
          and len(err) < 20000, "qortrans: %d bytes on standard error\n%s" % (len(err), err[-1000:]))


def peak_memory_on(ctx, source_argv):
    """qortrans's peak resident memory (KiB) once it has read 256 MiB from
    the endless output of source_argv; then it is stopped."""
    src = subprocess.Popen(source_argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    q = subprocess.Popen([os.path.join(ctx.bin, "qortrans"), "-t", os.path.join(ctx.prog, "QORBRL.TAB")],
                         stdin=src.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    src.stdout.close()
    try:
        deadline = time.time() + RUN_TIMEOUT
        read = 0
        while read < (256 << 20):
            check(q.poll() is None, "qortrans ended (status %s) on endless input" % q.returncode)
            check(time.time() < deadline, "qortrans read only %d bytes in %d s" % (read, RUN_TIMEOUT))
            with open("/proc/%d/io" % q.pid) as f:
                read = int(re.search(r"^rchar: (\d+)", f.read(), re.M).group(1))
            time.sleep(0.05)
        with open("/proc/%d/status" % q.pid) as f:
            return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))
    finally:
        for p in (q, src):
            p.kill()
            p.wait()


@row
def qortrans_endless_nuls_bounded(ctx):
    # /dev/zero, and an endless line of blanks: qortrans reads on in memory
    # that stays small.
    for argv in (["cat", "/dev/zero"], ["sh", "-c", "tr '\\0' ' ' < /dev/zero"]):
        peak = peak_memory_on(ctx, argv)
        print("%s: peak %d KiB" % (" ".join(argv), peak))
        check(peak < 128 << 10, "%s: qortrans grew to %d KiB" % (" ".join(argv), peak))


@row
def characters_without_sign_in_notes(ctx):
    # A character that neither code has a sign for is written where it
    # stood as a transcriber's note naming it, listed once with its count,
    # and counted in the run's last line; nothing of it is dropped.
    n = 2000
    src = b" ".join(b"snow\xe2\x98\x83" for _ in range(n)) + b" face \xf0\x9f\x98\x80.\n"
    out, _, emb = translate(ctx, src, check_braille=False)
    check(emb.count(b"SN[@.<@# SN[MAN@.>") == n and emb.count(b"@.<@# GR9N+ FACE@.>") == 1,
          "not a note for each character:\n%r" % emb[:400])
    check(out.count("No sign for U+2603 SNOWMAN (%d times): a transcriber's note" % n) == 1
          and out.count("No sign for U+1F600 GRINNING FACE (1 time): a transcriber's note") == 1
          and len(out) < 20000, "no single report of each\n" + out[-2000:])
    check(re.search(r"Embosser file .*: \d+ pages, %d characters in transcriber's notes\n" % (n + 1), out),
          "no count in the last line\n" + out[-500:])
    for code in ("seb", "ueb"):
        status, got, err = qortrans(ctx, ["-c", code], src)
        check(status == 0 and got.count("@.<@# SN[MAN@.>") == n, "qortrans -c %s: %d %r" % (code, status, got[:300]))
        check(err.count("No sign for U+2603 SNOWMAN (%d times)" % n) == 1 and
              "qortrans: %d characters with no sign written as transcriber's notes\n" % (n + 1) in err,
              "qortrans -c %s:\n%s" % (code, err[-1000:]))


# ---------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--row")
    ap.add_argument("--keep")
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    if a.list:
        print(";".join(ROWS))
        return 0
    global KEEP_LIB
    KEEP_LIB = os.path.abspath(a.keep or os.path.join(
        a.bin, "..", "tests", "matrix", "libqor_matrix_keep.so"))
    if not a.list and not os.path.exists(KEEP_LIB):
        print("no %s: build the suite first" % KEEP_LIB)
        return 1
    fn = ROWS.get(a.row)
    if fn is None:
        print("no such row: %s" % a.row)
        return 1
    ctx = Ctx(os.path.abspath(a.bin))
    try:
        fn(ctx)
    except Skip:
        return SKIP
    except Failure as f:
        print("FAIL %s: %s" % (a.row, f))
        if a.row in KNOWN:
            print("known failure, skipped: %s" % KNOWN[a.row])
            return SKIP
        return 1
    finally:
        ctx.close()
    if a.row in KNOWN:
        print("%s: known failure no longer fails; take it out of KNOWN" % a.row)
    print("ok %s" % a.row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
