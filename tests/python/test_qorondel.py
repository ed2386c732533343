"""The Python module over libqorondel: the braille qortrans gives for the
same lines, the diagnostics as records and exceptions, tables by code or by
path, and separate translators on separate threads.

Run by ctest with PYTHONPATH=build/python and QORONDEL_BIN=build/bin.
"""
import os
import pathlib
import subprocess
import tempfile
import threading

import pytest

import qorondel

BIN = os.environ["QORONDEL_BIN"]
SOURCE = os.environ["QORONDEL_SOURCE"]

TEXTS = [
    "The cat sat on the mat.",
    "The BBC said: 7a costs £5.",
    "Knowledge and understanding; however, the children would not go.",
    "Line one\nline two, with 3/4 of it\n\nand after a blank line",
]


def qortrans(text, *args):
    r = subprocess.run([os.path.join(BIN, "qortrans"), *args], input=text.encode(),
                       capture_output=True, check=True)
    return r.stdout.decode("utf-8" if "-u" in args else "latin-1")


@pytest.mark.parametrize("code,flag", [("british", "seb"), ("seb", "seb"), ("ueb", "ueb")])
@pytest.mark.parametrize("grade", [1, 2])
def test_translate_gives_what_qortrans_gives(code, flag, grade):
    for text in TEXTS:
        want = qortrans(text + "\n", "-c", flag, "-g", str(grade)).rstrip("\n")
        assert qorondel.translate(text, code=code, grade=grade) == want, text
        want_u = qortrans(text + "\n", "-c", flag, "-g", str(grade), "-u").rstrip("\n")
        assert qorondel.translate(text, code=code, grade=grade, unicode=True) == want_u, text


BRAILLE = [
    ",! CAT SAT ON ! MAT4",
    "#ABC ,,HELLO\n,the dog",
    "\u2820\u2819\u2815\u281b \u2801\u281d\u2819 CAT",
    "A@@B",
]


@pytest.mark.parametrize("code,flag", [("british", "seb"), ("ueb", "ueb")])
@pytest.mark.parametrize("grade", [1, 2])
def test_back_translate_gives_what_qortrans_b_gives(code, flag, grade):
    for braille in BRAILLE:
        r = subprocess.run([os.path.join(BIN, "qortrans"), "-b", "-c", flag, "-g", str(grade)],
                           input=(braille + "\n").encode(), capture_output=True, check=True)
        diags = []
        print_ = qorondel.back_translate(braille, code=code, grade=grade, diagnostics=diags)
        assert print_ == r.stdout.decode().rstrip("\n"), braille
        assert [f"Warning: line {d.line}: {d.message}" for d in diags] == r.stderr.decode().splitlines()
        assert all(d.severity == "warning" and d.code == "back.unread-cells" for d in diags)
    tr = qorondel.Translator(qorondel.Table(code))
    assert tr.back_translate(BRAILLE[0].lower().encode(), grade) == \
        qorondel.back_translate(BRAILLE[0], code=code, grade=grade)


def test_back_translate_keeps_unread_cells_and_refuses_a_bad_grade(capfd):
    diags = []
    assert qorondel.back_translate("A@@B", code="ueb", diagnostics=diags) == \
        "a\u27e6\u2808\u2808\u27e7b"
    assert [(d.code, d.line) for d in diags] == [("back.unread-cells", 1)]
    for text in TEXTS[:3]:
        assert qorondel.back_translate(qorondel.translate(text, code="ueb"), code="ueb") == text
    with pytest.raises(qorondel.QorondelError) as e:
        qorondel.back_translate("CAT", code="ueb", grade=3)
    assert e.value.diagnostics[0].code == "argument.invalid"
    assert capfd.readouterr() == ("", "")


def test_the_readme_example():
    assert qorondel.translate("The cat sat.", code="ueb", grade=2) == ",! CAT SAT4"
    assert qorondel.translate("The cat sat.", code="ueb") == ",! CAT SAT4"
    assert qorondel.translate(b"caf\xe9", code="ueb") == qorondel.translate("café", code="ueb")
    assert qorondel.back_translate(",! CAT SAT4", code="ueb", grade=2) == "The cat sat."


def test_a_table_by_path_is_the_table_of_its_code():
    for path, code in [(os.path.join(BIN, "QORUEB.TAB"), "ueb"),
                       (os.path.join(SOURCE, "data", "english.txt"), "british")]:
        tr = qorondel.Translator(qorondel.Table(path))
        for text in TEXTS:
            assert tr.translate(text) == qorondel.translate(text, code=code), (path, text)


def test_warnings_are_records_and_the_braille_comes_back():
    diags = []
    braille = qorondel.translate("snow \u2603 man $HOME", code="ueb", diagnostics=diags)
    # A character with no sign is written as a transcriber's note naming it.
    assert braille.startswith("SN[ @.<@# ") and "@.> MAN" in braille
    codes = [(d.severity, d.code) for d in diags]
    assert ("warning", "text.unidentified-character") in codes
    assert ("warning", "text.not-a-format-code") in codes
    assert any("U+2603" in d.message for d in diags)
    # Without a list they are dropped, and nothing is raised.
    assert qorondel.translate("snow \u2603 man", code="ueb") == braille[:braille.index(" @S")]


@pytest.mark.parametrize("call,code", [
    (lambda: qorondel.translate("x", code="klingon"), "table.not-found"),
    (lambda: qorondel.Table(os.path.join(SOURCE, "README.md")), "table.invalid"),
    (lambda: qorondel.translate("x", grade=3), "argument.invalid"),
    (lambda: qorondel.translate("\ufeffwide".encode("utf-16-le"), code="ueb"), "text.wide"),
])
def test_failures_raise_with_their_records(call, code):
    with pytest.raises(qorondel.QorondelError) as e:
        call()
    assert code in [d.code for d in e.value.diagnostics]
    assert all(isinstance(d, qorondel.Diagnostic) for d in e.value.diagnostics)
    assert str(e.value)


def test_a_translator_outlives_its_table_and_translators_run_on_threads():
    table = qorondel.Table("ueb")
    translators = [qorondel.Translator(table) for _ in range(4)]
    del table
    want = [qorondel.translate(t, code="ueb") for t in TEXTS]
    results = [None] * len(translators)

    def work(i):
        results[i] = [[translators[i].translate(t) for t in TEXTS] for _ in range(20)]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(translators))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == [want] * 20 for r in results)


def test_the_library_version():
    parts = qorondel.library_version().split(".")
    assert len(parts) == 3 and all(p.isdigit() for p in parts)


def qorondel_writes(source, code, settings, pef):
    """What the built QORONDEL writes for the document: (embosser, pef). In
    a short folder of its own: the program's names have 80 characters."""
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        return _qorondel_writes(pathlib.Path(folder), source, code, settings, pef)


def _qorondel_writes(run, source, code, settings, pef):
    doc = run / os.path.basename(source)
    doc.write_bytes(open(source, "rb").read())
    base = open(os.path.join(BIN, "QORUEB.LST" if code == "ueb" else "QORBRL.LST")).read()
    lines = "".join(f"{k} {v}\n" for k, v in settings.items())
    (run / "mine.lst").write_text(base + lines + ("Brl_Pef_File Yes\n" if pef else ""))
    subprocess.run([os.path.join(BIN, "QORONDEL"), str(doc), "/CBmine.lst", "/Q"], cwd=run,
                   check=True, capture_output=True)
    stem = os.path.splitext(str(doc))[0]
    return (open(stem + ".EMB", "rb").read(),
            open(stem + ".pef", "rb").read() if pef else None)


FIXTURES = os.path.join(SOURCE, "tests", "import", "fixtures")


@pytest.mark.parametrize("name,code,settings,pef", [
    ("letter.md", "ueb", {}, True),
    ("letter.docx", "british", {"Brl_Trans_Grade": "1"}, False),
    ("letter-coded.txt", "british", {"Brl_Emb_Page_Length": "12"}, True),
])
def test_convert_gives_the_bytes_qorondel_writes(name, code, settings, pef):
    source = os.path.join(FIXTURES, name)
    embosser, book_pef = qorondel_writes(source, code, settings, pef)
    for _ in range(2):
        book = qorondel.convert(source, code=code, settings=settings, pef=pef)
        assert book.embosser == embosser
        assert book.pef == book_pef
        assert "\f".join(book.pages) + "\f" == embosser.decode("latin-1")
        assert len(book.pages) >= 1


@pytest.mark.parametrize("path,settings,code", [
    ("missing.txt", {}, "document.unreadable"),
    ("a.txt", {"Brl_Trans_Grade": "3"}, "settings.bad-value"),
])
def test_convert_failures_raise_with_records_and_print_nothing(tmp_path, capfd, path, settings, code):
    (tmp_path / "a.txt").write_text("The cat sat.\n")
    with pytest.raises(qorondel.QorondelError) as e:
        qorondel.convert(str(tmp_path / path), code="ueb", settings=settings)
    assert code in [d.code for d in e.value.diagnostics]
    out, err = capfd.readouterr()
    assert out == "" and err == ""
