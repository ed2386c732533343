"""What the studio's tests share: a qorstudio of their own on a free port,
a multipart form poster, and QORONDEL's own output for a document and settings."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
import uuid

# Braille ASCII by dot pattern (bit 0 dot 1 ... bit 5 dot 6).
BRAILLE_ASCII = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)="


def unicode_braille(line):
    return "".join(chr(0x2800 + BRAILLE_ASCII.index(ch.upper())) for ch in line)


def ascii_line(line):
    """A line of Unicode braille as braille ASCII."""
    return "".join(BRAILLE_ASCII[ord(ch) - 0x2800] if 0x2800 <= ord(ch) < 0x2840 else ch for ch in line)


def print_words(answer):
    """The words of a /pages answer's print, by their numbers: {number: text}."""
    words = {}
    for b in answer.get("print", []):
        runs = [x for cell in b.get("c", []) for x in cell] + b.get("i", [])
        for x in runs:
            if x.get("e") in ("nl", "pt"):
                continue
            for t, w in zip(x["t"].split(), x["w"]):
                words[w] = t
    return words


def emb_pages(emb):
    """The embosser file's pages as lists of Unicode braille lines."""
    text = emb.decode("ascii")
    pages = text.split("\f")
    if pages and pages[-1] == "":
        pages.pop()
    return [[unicode_braille(l) for l in p.split("\r\n")][: -1 if p.endswith("\r\n") else None] for p in pages]


class Studio:
    """qorstudio started on a free loopback port, with a private TMPDIR; stopped on exit."""

    def __init__(self, bindir, args=(), env=None):
        self.bindir = bindir
        self.args = list(args)
        self.extra_env = env or {}

    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="studio-tmp-")
        env = dict(os.environ, TMPDIR=self.tmp, SOURCE_DATE_EPOCH="1766534400", **self.extra_env)
        self.proc = subprocess.Popen([os.path.join(self.bindir, "qorstudio"), "--port", "0"] + self.args,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        line = self.proc.stdout.readline()
        m = re.match(r"qorstudio: (http://127\.0\.0\.1:\d+/)$", line.strip())
        if not m:
            self.proc.kill()
            raise RuntimeError("qorstudio did not start: %r %r" % (line, self.proc.stderr.read()))
        self.url = m.group(1)
        return self

    def leftovers(self):
        return os.listdir(self.tmp)

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


class fake_bin:
    """A folder with qorstudio, qorimport and the settings of bindir beside a
    QORONDEL that is this shell script; removed on exit."""

    def __init__(self, bindir, script):
        self.bindir, self.script = bindir, script

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="studio-fake-")
        for f in ("qorstudio", "qorimport", "QORBRL.LST", "QORUEB.LST", "QOBEMBFC.TAB"):
            shutil.copy2(os.path.join(self.bindir, f), self.dir)
        with open(os.path.join(self.dir, "QORONDEL"), "w") as f:
            f.write("#!/bin/sh\n" + self.script)
        os.chmod(os.path.join(self.dir, "QORONDEL"), 0o755)
        return self.dir

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def multipart(fields, files):
    boundary = uuid.uuid4().hex
    out = bytearray()
    for name, value in fields.items():
        out += b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (
            boundary.encode(), name.encode(), str(value).encode())
    for name, (filename, data) in files.items():
        out += b"--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n" \
               b"Content-Type: application/octet-stream\r\n\r\n" % (boundary.encode(), name.encode(), filename.encode())
        out += data + b"\r\n"
    out += b"--%s--\r\n" % boundary.encode()
    return bytes(out), "multipart/form-data; boundary=" + boundary


def post(url, path, fields=None, files=None, body=None, content_type=None, timeout=120, headers=None):
    """(status, headers, body bytes) of a POST from the studio's own page (its
    Origin unless headers say otherwise); the form built from fields and
    files unless body is given."""
    if body is None:
        body, content_type = multipart(fields or {}, files or {})
    h = {"Content-Type": content_type, "Origin": url.rstrip("/")}
    h.update(headers or {})
    req = urllib.request.Request(url.rstrip("/") + path, data=body, method="POST",
                                 headers={k: v for k, v in h.items() if v is not None})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()


def get(url, path):
    try:
        with urllib.request.urlopen(url.rstrip("/") + path, timeout=30) as r:
            return r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()


KEYS = {"grade": "Brl_Trans_Grade", "width": "Brl_Emb_Page_Width", "length": "Brl_Emb_Page_Length",
        "header": "Brl_Header_Type"}


def qorondel(bindir, data, ext, settings, pef=False):
    """QORONDEL's embosser file (and PEF) for a document of these bytes, given
    to it as document.EXT beside a settings file with the values in place."""
    code = settings.get("code", "seb")
    with open(os.path.join(bindir, "QORUEB.LST" if code == "ueb" else "QORBRL.LST")) as f:
        lines = f.read().splitlines()
    for key, name in KEYS.items():
        if key in settings:
            lines = [l for l in lines if not l.lower().startswith(name.lower() + " ")] + [
                "%s %s" % (name, settings[key])]
    if pef:
        lines.append("Brl_Pef_File Yes")
    with tempfile.TemporaryDirectory(prefix="studio-ref-") as d:
        with open(os.path.join(d, "QORBRL.LST"), "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(d, "document" + ext), "wb") as f:
            f.write(data)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1766534400")
        r = subprocess.run([os.path.join(bindir, "QORONDEL"), "document" + ext, "/Q"], cwd=d, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        emb_path = os.path.join(d, "document.EMB")
        if not os.path.exists(emb_path):
            raise RuntimeError("QORONDEL wrote nothing: %r" % r.stdout[-500:])
        with open(emb_path, "rb") as f:
            emb = f.read()
        if not pef:
            return emb
        with open(os.path.join(d, "document.pef"), "rb") as f:
            return emb, f.read()


def fixture(source, name):
    """The bytes of a document the suite ships: the sample or an import fixture."""
    path = os.path.join(source, "examples", name) if name == "sample.txt" else \
        os.path.join(source, "tests", "import", "fixtures", name)
    with open(path, "rb") as f:
        return f.read()


def pupil_story(source):
    """The pupil's story of tests/data/pupil: its BRF's bytes and the print
    it reads back as."""
    pupil = os.path.join(source, "tests", "data", "pupil")
    with open(os.path.join(pupil, "story.brf"), "rb") as f:
        story = f.read()
    with open(os.path.join(pupil, "story-print.txt"), encoding="utf-8") as f:
        return story, f.read()


def chromium_options(chromium, profile):
    """Headless Chromium on loopback alone, in a profile of its own."""
    from selenium import webdriver
    opts = webdriver.ChromeOptions()
    opts.binary_location = chromium
    for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--window-size=1400,1000", "--user-data-dir=" + profile):
        opts.add_argument(a)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return opts


class Checks:
    """Counts failed checks, printing each; the exit status at the end."""

    def __init__(self):
        self.failed = 0

    def check(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            self.failed += 1
        return ok

    def status(self):
        print("%d checks failed" % self.failed if self.failed else "all checks passed")
        return 1 if self.failed else 0


def parse_args():
    import argparse
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True)
    p.add_argument("--source", required=True)
    a = p.parse_args()
    a.bin, a.source = os.path.abspath(a.bin), os.path.abspath(a.source)
    return a
