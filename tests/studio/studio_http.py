"""qorstudio's form interface end to end: the files equal QORONDEL's, the
pages are its pages, every refusal has its status and message, and the
limits hold (upload size, time, private folders removed, loopback only)."""
import json
import os
import shutil
import stat
import sys
import tempfile
import time

from studio_common import Checks, Studio, ascii_line, emb_pages, fixture, get, post, print_words, qorondel, parse_args

args = parse_args()
c = Checks()
sample = fixture(args.source, "sample.txt")

with Studio(args.bin) as s:
    # The page and its own files; nothing else is served, whatever the path.
    st, h, body = get(s.url, "/")
    c.check(st == 200 and b'<label for="file">' in body and b"/studio.js" in body, "GET / is the page")
    for path, kind in (("/studio.js", "javascript"), ("/studio.css", "css")):
        st, h, body = get(s.url, path)
        c.check(st == 200 and kind in h.get("Content-Type", "") and len(body) > 100, "GET " + path)
    for path in ("/index.html", "/QORBRL.LST", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/brf"):
        st, h, body = get(s.url, path)
        c.check(st == 404, "GET %s is not found (%d)" % (path, st))

    # The embosser file and the PEF are QORONDEL's bytes for the same settings.
    cases = [
        ("sample.txt", "sample.txt", {}),
        ("sample.txt", "sample.txt", {"code": "ueb", "grade": "1", "width": "32", "length": "20", "header": "1"}),
        ("sample.txt", "sample.txt", {"grade": "1", "length": "0", "header": "2"}),
        ("letter.docx", "Letter.DOCX", {"code": "ueb"}),
        ("letter.md", "letter.md", {"width": "30"}),
        ("letter.html", "letter.html", {}),
        ("letter.epub", "letter.epub", {"grade": "1"}),
        ("walk.xml", "walk.xml", {"length": "12"}),
        ("route.odt", "Route.ODT", {"code": "ueb"}),
    ]
    for name, client, settings in cases:
        data = fixture(args.source, name)
        ext = os.path.splitext(client)[1].lower()
        want = qorondel(args.bin, data, ext, settings)
        st, h, body = post(s.url, "/brf", settings, {"document": (client, data)})
        c.check(st == 200 and body == want, "POST /brf %s %s equals QORONDEL's %d bytes" % (name, settings, len(want)))
        c.check(h.get("Content-Disposition") == 'attachment; filename="%s.brf"' % os.path.splitext(client)[0],
                "  named after the document: %s" % h.get("Content-Disposition"))
    for name, settings in (("sample.txt", {}), ("letter.docx", {"code": "ueb", "width": "36"})):
        data = fixture(args.source, name)
        emb, pef = qorondel(args.bin, data, os.path.splitext(name)[1], settings, pef=True)
        st, h, body = post(s.url, "/pef", settings, {"document": (name, data)})
        c.check(st == 200 and body == pef and body.startswith(b"<?xml"), "POST /pef %s equals QORONDEL's PEF" % name)
        c.check("pef" in h.get("Content-Type", ""), "  as PEF: " + h.get("Content-Type", ""))

    # A structured document's coded text comes with its pages, and sent back
    # as coded text it gives that document's braille, pages and files alike.
    for name, settings in (("letter.docx", {"code": "ueb"}), ("letter.epub", {"grade": "1", "length": "8"}),
                           ("walk.xml", {}), ("odt-notes.odt", {})):
        data = fixture(args.source, name)
        st, h, body = post(s.url, "/pages", settings, {"document": (name, data)})
        doc = json.loads(body) if st == 200 else {}
        coded = doc.get("coded", "")
        stem = os.path.splitext(name)[0]
        st2, h, body = post(s.url, "/pages", dict(settings, coded="1"), {"document": (stem + ".txt", coded.encode())})
        again = json.loads(body) if st2 == 200 else {}
        c.check("$" in coded and again.get("pages") == doc.get("pages") and again.get("spans") == doc.get("spans")
                and again.get("print") == doc.get("print")
                and "coded" not in again,
                "%s: its coded text sent back with coded=1 gives its %d pages and print" % (name, len(doc.get("pages", []))))
        st3, h, brf = post(s.url, "/brf", dict(settings, coded="1"), {"document": (stem + ".txt", coded.encode())})
        c.check(st3 == 200 and brf == qorondel(args.bin, data, os.path.splitext(name)[1], settings),
                "  and its embosser file, byte for byte")
    st, h, body = post(s.url, "/pages", {}, {"document": ("sample.txt", sample)})
    c.check(st == 200 and "coded" not in json.loads(body), "plain text is its own print: no coded text")

    # Pasted text: a form field without a file name is plain text.
    boundary = "b0undary"
    form = ("--%s\r\nContent-Disposition: form-data; name=\"document\"\r\n\r\nthe cat sat on the mat\r\n--%s--\r\n"
            % (boundary, boundary)).encode()
    st, h, body = post(s.url, "/brf", body=form, content_type="multipart/form-data; boundary=" + boundary)
    c.check(st == 200 and body == qorondel(args.bin, b"the cat sat on the mat", ".txt", {}),
            "a pasted text field is read as plain text")

    # The pages as JSON: QORONDEL's pages cell for cell, the print beside them.
    st, h, body = post(s.url, "/pages", {"grade": "1"}, {"document": ("sample.txt", sample)})
    pages = json.loads(body) if st == 200 else {}
    want = emb_pages(qorondel(args.bin, sample, ".txt", {"grade": "1"}))
    c.check(st == 200 and pages["pages"] == want, "POST /pages: QORONDEL's %d pages in Unicode braille" % len(want))
    c.check(pages.get("settings") == {"code": "seb", "grade": 1, "width": 40, "length": 25, "header": 3},
            "  with the settings used")
    # Each line beside the print it came from: the words of its span.
    spans = pages.get("spans", [])
    words = print_words(pages)
    c.check([len(p) for p in spans] == [len(p) for p in want] and spans[0][0] == 0,
            "  a span for every line, none for the header line")
    text_lines = [(p, l) for p, page in enumerate(spans) for l, sp in enumerate(page) if sp]
    firsts = [spans[p][l][0] for p, l in text_lines]
    c.check(firsts == sorted(firsts) and len(text_lines) > 20 and
            all(any(sp and sp[0] <= w < sp[1] for page in spans for sp in page) for w in words),
            "  the spans in order, and every word of the print on a line")
    turns = pages.get("turns", [])
    c.check([t[1] for t in turns] == ["1", "2"] and words.get(turns[1][0] + 1) == "The"
            and words.get(turns[1][0] + 2) == "tombola",
            "  the print's page turns at their words: %s" % turns)
    kinds = [b["k"] for b in pages.get("print", [])]
    c.check(kinds[:2] == ["pt", "p"] and "News" not in words.values() and all("$" not in t for t in words.values()),
            "  the print in blocks, its running head not among them, without the format codes: %s" % kinds[:4])
    # Exact in a book of many pages: in grade 1, a word of letters alone is
    # its letters in braille, so each line is the words of its span.
    book = " ".join("k" + chr(97 + i % 26) + chr(97 + i // 26 % 26) + chr(97 + i // 676) for i in range(900)).encode()
    for code in ("seb", "ueb"):
        st, h, body = post(s.url, "/pages", {"code": code, "grade": "1", "length": "10", "width": "24"},
                           {"document": ("book.txt", book)})
        got = json.loads(body) if st == 200 else {}
        words = print_words(got)
        lines = [(ascii_line(got["pages"][p][l]), sp) for p, page in enumerate(got.get("spans", []))
                 for l, sp in enumerate(page) if sp]
        wrong = [(line, sp) for line, sp in lines
                 if line.split() != [words[w].upper() for w in range(sp[0], sp[1]) if w in words]]
        c.check(st == 200 and len(got["pages"]) > 10 and len(lines) > 80 and not wrong,
                "%s: a %d-page book: every line's span is exactly its words: %s"
                % (code, len(got.get("pages", [])), wrong[:2]))

    # Refusals: status and a plain message, shown by the page as they are.
    big = b"word " * (21 * 1024 * 1024 // 5)
    refusals = [
        ("no form", dict(body=b"document=abc", content_type="application/x-www-form-urlencoded"), 400, "Bad form"),
        ("no document", dict(fields={"grade": "1"}), 400, "field 'document'"),
        ("width 99", dict(fields={"width": "99"}, files={"document": ("a.txt", b"cat")}), 400,
         "Bad form: width must be a whole number from 10 to 47"),
        ("code", dict(fields={"code": "QORBRL.LST"}, files={"document": ("a.txt", b"cat")}), 400,
         "Bad form: code must be seb or ueb"),
        ("coded", dict(fields={"coded": "yes"}, files={"document": ("a.txt", b"cat")}), 400,
         "Bad form: coded must be 0 or 1"),
        ("pdf", dict(files={"document": ("scan.pdf", b"%PDF-1.4")}), 415, "Cannot read scan.pdf"),
        ("bad docx", dict(files={"document": ("worksheet.docx", b"PK\x03\x04garbage")}), 415,
         "worksheet.docx: Word document refused: it is not a ZIP archive"),
        ("bad xml", dict(files={"document": ("book.xml", b"<dtbook><p>open")}), 415, "book.xml"),
        ("empty", dict(files={"document": ("empty.txt", b"")}), 500, "Empty file .. Nothing to format!"),
        ("too large", dict(files={"document": ("big.txt", big)}), 413, "20 MB"),
    ]
    for what, kw, status, text in refusals:
        for path in ("/brf", "/pages"):
            st, h, body = post(s.url, path, **kw)
            c.check(st == status and text in body.decode("utf-8", "replace")
                    and h.get("Content-Type", "").startswith("text/plain"),
                    "%s %s: %d %r" % (what, path, st, body[:90]))
    time.sleep(0.2)
    c.check(s.leftovers() == [], "every request's private folder removed: %s" % s.leftovers())

# The time limit: a worker that never ends is killed, with the group it made.
with tempfile.TemporaryDirectory(prefix="studio-slow-") as d:
    for f in ("qorstudio", "qorimport", "QORBRL.LST", "QORUEB.LST", "QOBEMBFC.TAB"):
        shutil.copy2(os.path.join(args.bin, f), d)
    pids = os.path.join(d, "pids")
    with open(os.path.join(d, "QORONDEL"), "w") as f:
        f.write("#!/bin/sh\necho $$ >> \"$STUDIO_TEST_PIDS\"\nsleep 300 &\necho $! >> \"$STUDIO_TEST_PIDS\"\nwait\n")
    os.chmod(os.path.join(d, "QORONDEL"), 0o755)
    with Studio(d, ["--time-limit", "1"], env={"STUDIO_TEST_PIDS": pids}) as s:
        t0 = time.monotonic()
        st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"cat")})
        took = time.monotonic() - t0
        c.check(st == 500 and b"time limit" in body, "a worker past the time limit: %d %r" % (st, body))
        c.check(took < 30, "  answered after %.1f s" % took)
        alive = []
        for _ in range(100):
            with open(pids) as f:
                alive = [p for p in f.read().split() if os.path.exists("/proc/" + p) and
                         "Z" not in open("/proc/%s/stat" % p).read().split(")")[-1].split()[0]]
            if not alive:
                break
            time.sleep(0.05)
        c.check(not alive, "  the worker and its child killed: %s left" % alive)
        c.check(s.leftovers() == [], "  its private folder removed")

# Only loopback unless --host says otherwise, and then a warning.
import subprocess
r = subprocess.run([os.path.join(args.bin, "qorstudio"), "--host", "192.0.2.1", "--port", "0"],
                   capture_output=True, text=True, timeout=30)
c.check("warning" in r.stderr and "not only on this machine" in r.stderr, "--host elsewhere warns: %r" % r.stderr)
r = subprocess.run([os.path.join(args.bin, "qorstudio"), "--port", "70000"], capture_output=True, text=True, timeout=30)
c.check(r.returncode == 2 and "usage" in r.stderr, "a bad port is a usage error")

sys.exit(c.status())
