#!/usr/bin/env python3
"""The byte-for-byte oracle of a refactoring: every program of a build run on
every document the suite has (its fixtures, examples, fuzz seeds, the
real-documents corpus from Debian's packages and the benchmark's prose),
in both codes and both grades, with PEF and with a book's settings, and
every output kept: embosser files, PEF books, translated files where kept,
standard output, standard error and exit status.

    oracle.py collect DOCS            gather the documents once into DOCS
    oracle.py run BINDIR DOCS OUT     run BINDIR's programs on DOCS into OUT

Record OUT from the commit before a change and from each step after it, then
`diff -r` the two: the refactoring holds when nothing differs. The documents
are gathered once and shared by both runs, so that what is compared is the
programs alone. Paths of the work folder in the programs' text are written
as @W@; PEF dates are fixed through SOURCE_DATE_EPOCH.
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROSE = "/work/shared/tools/g2compare/corpus/dev/prose.txt"

STRUCTURED = (".md", ".html", ".htm", ".xhtml", ".epub", ".xml", ".docx")

# The settings a document is run with: the shipped settings of each code in
# each grade with a PEF book, and a book with volumes, contents and
# interpoint.
CONFIGS = {
    "brl2": ("QORBRL.LST", {"Brl_Pef_File": "Yes"}),
    "brl1": ("QORBRL.LST", {"Brl_Pef_File": "Yes", "Brl_Trans_Grade": "1"}),
    "ueb2": ("QORUEB.LST", {"Brl_Pef_File": "Yes"}),
    "ueb1": ("QORUEB.LST", {"Brl_Pef_File": "Yes", "Brl_Trans_Grade": "1"}),
    "brlbook": ("QORBRL.LST", {"Brl_Pef_File": "Yes", "Brl_Volume_Pages": "12",
                               "Brl_Contents_Page": "Yes", "Brl_Interpoint": "Yes"}),
    "uebbook": ("QORUEB.LST", {"Brl_Pef_File": "Yes", "Brl_Volume_Pages": "30",
                               "Brl_Contents_Page": "Yes", "Brl_Interpoint": "Yes",
                               "Brl_Running_Page_Numbers": "Yes",
                               "Brl_Header_Print_Page_At_Top": "Yes"}),
    "brlkeep": ("QORBRL.LST", {"Brl_Keep_Line_Ends": "Yes", "Brl_Print_Page_Indicators": "Yes"}),
}
# Big documents run with fewer settings, to keep the oracle quick.
BIG = 300_000
BIG_CONFIGS = ("brl2", "ueb2", "uebbook")


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def collect(docs):
    """Copies or makes every document under DOCS/<group>/<name>."""
    os.makedirs(docs, exist_ok=True)

    def copy_dir(src, group, keep=lambda n: True):
        if not os.path.isdir(src):
            return
        for name in sorted(os.listdir(src)):
            p = os.path.join(src, name)
            if os.path.isfile(p) and keep(name):
                os.makedirs(os.path.join(docs, group), exist_ok=True)
                shutil.copyfile(p, os.path.join(docs, group, name))

    copy_dir(os.path.join(ROOT, "examples"), "examples", lambda n: n.endswith(".txt"))
    copy_dir(os.path.join(ROOT, "tests/import/fixtures"), "import", lambda n: not n.endswith(".png"))
    copy_dir(os.path.join(ROOT, "tests/e2e/qorondel/fixtures"), "e2e", lambda n: n.endswith(".txt") and n != "table.txt")
    for case in sorted(os.listdir(os.path.join(ROOT, "tests/e2e/qorondel/cases"))):
        start = os.path.join(ROOT, "tests/e2e/qorondel/cases", case, "start")
        copy_dir(start, "e2e-" + case, lambda n: n.lower().endswith((".txt",) + STRUCTURED))
    # Fuzz seeds: texts for the translator and the formatter, documents for
    # the importers under their format's extension.
    seeds = os.path.join(ROOT, "fuzz/corpus")
    ext = {"qotrans": ".txt", "formatexec": ".txt", "acronyms": ".txt", "import_markdown": ".md",
           "import_html": ".html", "import_dtbook": ".xml", "import_epub": ".epub",
           "import_docx": ".docx"}
    for target, e in ext.items():
        d = os.path.join(seeds, target)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            with open(os.path.join(d, name), "rb") as f:
                put(os.path.join(docs, "fuzz-" + target, name[:40] + e), f.read())
    # The real documents: licences, manual pages and fortunes, as the corpus
    # test gathers them.
    sys.path.insert(0, os.path.join(ROOT, "tests/corpus"))
    import corpus  # noqa: E402
    for source in ("licences", "manpages", "fortunes"):
        got = getattr(corpus, source)()
        for title, data in got or []:
            name = "".join(c if c.isalnum() or c in "-_." else "_" for c in title) + ".txt"
            put(os.path.join(docs, "corpus-" + source, name), data)
    # The benchmark's prose: 1 MB of it as plain text, Markdown, HTML and Word.
    bench = os.path.join(docs, "bench")
    os.makedirs(bench, exist_ok=True)
    src = PROSE if os.path.isfile(PROSE) else os.path.join(ROOT, "examples/sample.txt")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench/make_document.py"), src, "1000000",
                    os.path.join(bench, "prose.txt")], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(ROOT, "bench/make_imports.py"),
                    os.path.join(bench, "prose.txt"), os.path.join(bench, "prose")], check=True)
    # A Word file's bytes hold the time it was zipped: fix them once here.
    docx = os.path.join(bench, "prose.docx")
    with zipfile.ZipFile(docx) as z:
        entries = [(i.filename, z.read(i)) for i in z.infolist()]
    with zipfile.ZipFile(docx, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in entries:
            z.writestr(zipfile.ZipInfo(n, (2020, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)


def settings_file(bindir, base, changes):
    lines, seen = [], set()
    with open(os.path.join(bindir, base), encoding="latin-1") as f:
        for line in f.read().splitlines():
            key = line.split(" ", 1)[0]
            if key in changes:
                line = key + " " + changes[key]
                seen.add(key)
            lines.append(line)
    lines += [k + " " + v for k, v in changes.items() if k not in seen]
    return ("\n".join(lines) + "\n").encode("latin-1")


def scrub(data, work):
    return data.replace(os.fsencode(work), b"@W@")


def run_one(job):
    bindir, doc, name, config, out = job
    base, changes = CONFIGS[config]
    # A short folder and name: the programs keep DOS's limits on names.
    work = tempfile.mkdtemp(prefix="qo", dir="/tmp")
    docname = "doc" + os.path.splitext(doc)[1]
    shutil.copyfile(doc, os.path.join(work, docname))
    put(os.path.join(work, "run.lst"), settings_file(bindir, base, changes))
    env = dict(os.environ, SOURCE_DATE_EPOCH="0", LC_ALL="C")
    p = subprocess.run([os.path.join(bindir, "QORONDEL"), docname, "/CBrun.lst"], cwd=work,
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, timeout=600)
    dest = os.path.join(out, name, config)
    os.makedirs(dest, exist_ok=True)
    put(os.path.join(dest, "status"), b"%d\n" % p.returncode)
    put(os.path.join(dest, "stdout"), scrub(p.stdout, work))
    put(os.path.join(dest, "stderr"), scrub(p.stderr, work))
    for f in sorted(os.listdir(work)):
        if f in (docname, "run.lst"):
            continue
        path = os.path.join(work, f)
        if os.path.isfile(path):
            with open(path, "rb") as fh:
                put(os.path.join(dest, "file." + f), scrub(fh.read(), work))
    # The embosser file through the other writers.
    emb = [f for f in os.listdir(work) if f.endswith(".EMB")]
    if emb and config in ("brl2", "ueb2"):
        e = os.path.join(work, emb[0])
        for tool, args, tag in (("brlproof", [e], "brlproof"),
                                ("brlpef", ["--date", "2020-01-01", e, "-"], "brlpef")):
            q = subprocess.run([os.path.join(bindir, tool)] + args, cwd=work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=600)
            put(os.path.join(dest, tag + ".out"), scrub(q.stdout, work))
            put(os.path.join(dest, tag + ".err"), scrub(q.stderr, work) + b"status %d\n" % q.returncode)
    shutil.rmtree(work, ignore_errors=True)
    return name, config


def run_qortrans(job):
    bindir, doc, name, out = job
    dest = os.path.join(out, name, "qortrans")
    os.makedirs(dest, exist_ok=True)
    env = dict(os.environ, LC_ALL="C")
    for code in ("seb", "ueb"):
        for grade in ("1", "2"):
            for uni in ([], ["-u"]):
                if uni and grade == "1":
                    continue
                tag = code + grade + ("u" if uni else "")
                with open(doc, "rb") as f:
                    p = subprocess.run([os.path.join(bindir, "qortrans"), "-c", code, "-g", grade] + uni,
                                       stdin=f, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                       timeout=600)
                put(os.path.join(dest, tag + ".out"), p.stdout)
                put(os.path.join(dest, tag + ".err"), p.stderr + b"status %d\n" % p.returncode)
    return name, "qortrans"


def run_qorimport(job):
    bindir, doc, name, out = job
    dest = os.path.join(out, name, "qorimport")
    os.makedirs(dest, exist_ok=True)
    p = subprocess.run([os.path.join(bindir, "qorimport"), doc, "-"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    put(os.path.join(dest, "out"), p.stdout)
    put(os.path.join(dest, "err"), p.stderr.replace(os.fsencode(doc), b"@DOC@") + b"status %d\n" % p.returncode)
    return name, "qorimport"


def run(bindir, docs, out):
    bindir, docs, out = map(os.path.abspath, (bindir, docs, out))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    jobs, qt, qi = [], [], []
    for group in sorted(g for g in os.listdir(docs) if not g.startswith(".")):
        for f in sorted(os.listdir(os.path.join(docs, group))):
            doc = os.path.join(docs, group, f)
            name = group + "/" + f
            big = os.path.getsize(doc) > BIG
            for config in CONFIGS:
                if not big or config in BIG_CONFIGS:
                    jobs.append((bindir, doc, name, config, out))
            if f.lower().endswith(STRUCTURED):
                qi.append((bindir, doc, name, out))
            else:
                qt.append((bindir, doc, name, out))
    # The biggest first, so that the pool ends together.
    jobs.sort(key=lambda j: -os.path.getsize(j[1]))
    workers = int(os.environ.get("ORACLE_JOBS", "8"))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        list(pool.map(run_one, jobs))
        list(pool.map(run_qortrans, qt))
        list(pool.map(run_qorimport, qi))
    print("oracle: %d runs of QORONDEL, %d of qortrans, %d of qorimport into %s"
          % (len(jobs), len(qt), len(qi), out))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "collect":
        collect(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "run":
        run(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
