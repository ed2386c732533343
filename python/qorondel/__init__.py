"""QORONDEL's translator for Python: English braille (UEB or the British
code before it, grade 1 or 2) from text and print from braille, through
libqorondel's C interface.

    >>> import qorondel
    >>> qorondel.translate("The cat sat.", code="ueb", grade=2)
    ',! CAT SAT4'
    >>> qorondel.back_translate(",! CAT SAT4", code="ueb", grade=2)
    'The cat sat.'

Problems come back as records (Diagnostic): a table that cannot be opened or
a text that cannot be translated raises QorondelError with them; warnings
(a character the table lacks, a $ word that is no format code) are appended
to the list given as diagnostics=, else dropped. Braille cells that
back_translate cannot read are kept in the print as Unicode braille between
U+27E6 and U+27E7, with a warning (back.unread-cells).

A whole document (plain or coded text, Markdown, HTML, .docx, .odt) goes
through convert, which gives the bytes QORONDEL writes for it:

    >>> book = qorondel.convert("letter.md", code="ueb", pef=True)
    >>> book.pages[0], len(book.embosser), book.pef[:5]

For now convert runs QORONDEL's whole run inside the library, one call at a
time, in a private temporary folder that is removed afterwards.
"""
import ctypes
import os
import threading
from dataclasses import dataclass

__all__ = ["translate", "back_translate", "convert", "Book", "Table", "Translator", "Diagnostic", "QorondelError",
           "TranslationIncomplete", "library_version", "CODES"]

# The shipped codes the library opens by name; any other name is a table's path.
CODES = ("ueb", "british", "seb")
WARNING, ERROR = 1, 2
_ASCII, _UNICODE = 0, 1


class _Record(ctypes.Structure):
    _fields_ = [("severity", ctypes.c_int), ("code", ctypes.c_char_p),
                ("message", ctypes.c_char_p), ("function", ctypes.c_char_p),
                ("source", ctypes.c_char_p), ("line", ctypes.c_ulong),
                ("column", ctypes.c_ulong)]


def _load():
    """libqorondel: the one inside this package (a wheel), the one of the
    prefix this package is installed in (PREFIX/lib/python3/dist-packages),
    or the one the dynamic loader finds (an installed package's /usr/lib)."""
    here = os.path.dirname(os.path.realpath(__file__))
    candidates = [os.path.join(here, "libqorondel.so.0"),
                  os.path.normpath(os.path.join(here, "..", "..", "..", "libqorondel.so.0")),
                  "libqorondel.so.0"]
    errors = []
    for path in candidates:
        if os.sep in path and not os.path.exists(path):
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            errors.append(str(e))
    raise ImportError("libqorondel.so.0 not found (install the qorondel package, or "
                      "pip install . from the source): " + "; ".join(errors))


_lib = _load()
_lib.qor_version.restype = ctypes.c_char_p
_lib.qor_diagnostics_new.restype = ctypes.c_void_p
_lib.qor_diagnostics_free.argtypes = [ctypes.c_void_p]
_lib.qor_diagnostics_count.restype = ctypes.c_size_t
_lib.qor_diagnostics_count.argtypes = [ctypes.c_void_p]
_lib.qor_diagnostics_get.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Record)]
_lib.qor_table_open.restype = ctypes.c_void_p
_lib.qor_table_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
_lib.qor_table_free.argtypes = [ctypes.c_void_p]
_lib.qor_translator_new.restype = ctypes.c_void_p
_lib.qor_translator_new.argtypes = [ctypes.c_void_p]
_lib.qor_translator_free.argtypes = [ctypes.c_void_p]
_lib.qor_translate.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                               ctypes.c_int, ctypes.POINTER(ctypes.c_void_p),
                               ctypes.POINTER(ctypes.c_size_t), ctypes.c_void_p]
_lib.qor_back_translate.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                                    ctypes.c_void_p]
_lib.qor_convert.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p),
                             ctypes.POINTER(ctypes.c_char_p), ctypes.c_size_t,
                             ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                             ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                             ctypes.c_void_p]
_lib.qor_free.argtypes = [ctypes.c_void_p]


def library_version():
    """libqorondel's version, "MAJOR.MINOR.PATCH"."""
    return _lib.qor_version().decode()


@dataclass(frozen=True)
class Diagnostic:
    """One record: severity ("warning" or "error"), a stable code such as
    "table.not-found", the message as the error box or warning line shows
    it, the function the box names, and where (the table's file, or the line
    of the text; empty and 0 when nothing applies)."""
    severity: str
    code: str
    message: str
    function: str = ""
    source: str = ""
    line: int = 0
    column: int = 0

    def __str__(self):
        return f"{self.severity}: {self.code}: {self.message}"


class QorondelError(Exception):
    """A table that cannot be opened, or a text that was not translated."""

    def __init__(self, diagnostics):
        self.diagnostics = list(diagnostics)
        errors = [d for d in self.diagnostics if d.severity == "error"] or self.diagnostics
        super().__init__("; ".join(d.message for d in errors) or "qorondel: failed")


class TranslationIncomplete(QorondelError):
    """Some line stopped the translator: its braille is cut short, the other
    lines are whole; the braille is in .braille."""

    def __init__(self, braille, diagnostics):
        super().__init__(diagnostics)
        self.braille = braille


class _Sink:
    def __init__(self):
        self.handle = _lib.qor_diagnostics_new()
        if not self.handle:
            raise MemoryError("qorondel: no diagnostics sink")

    def records(self):
        out = []
        rec = _Record()
        for i in range(_lib.qor_diagnostics_count(self.handle)):
            if _lib.qor_diagnostics_get(self.handle, i, ctypes.byref(rec)) != 0:
                break
            text = lambda b: b.decode("utf-8", "replace") if b else ""
            out.append(Diagnostic("error" if rec.severity == ERROR else "warning", text(rec.code),
                                  text(rec.message), text(rec.function), text(rec.source),
                                  int(rec.line), int(rec.column)))
        return out

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        _lib.qor_diagnostics_free(self.handle)


class Table:
    """A translation table: a shipped code ("ueb", "british" or "seb") or
    the path of a compiled (.TAB) or text table. data_dir names the folder
    of the shipped data (default: beside the library)."""

    def __init__(self, code="british", data_dir=None, diagnostics=None):
        name = os.fsencode(code)
        folder = os.fsencode(data_dir) if data_dir is not None else None
        with _Sink() as sink:
            self._handle = _lib.qor_table_open(name, folder, sink.handle)
            records = sink.records()
        if diagnostics is not None:
            diagnostics.extend(records)
        if not self._handle:
            raise QorondelError(records)
        self.code = code

    def close(self):
        if getattr(self, "_handle", None):
            _lib.qor_table_free(self._handle)
            self._handle = None

    __del__ = close


class Translator:
    """A translator with a table; one thread at a time uses it (separate
    translators may be used on separate threads)."""

    def __init__(self, table):
        self._handle = _lib.qor_translator_new(table._handle)
        if not self._handle:
            raise QorondelError([Diagnostic("error", "argument.invalid", "no table")])

    def translate(self, text, grade=2, unicode=False, diagnostics=None):
        """Each line of text (str, or bytes in UTF-8 or Latin-1) as one line
        of braille: braille ASCII, or Unicode braille with unicode=True."""
        data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        out = ctypes.c_void_p()
        size = ctypes.c_size_t()
        with _Sink() as sink:
            status = _lib.qor_translate(self._handle, data, len(data), int(grade),
                                        _UNICODE if unicode else _ASCII, ctypes.byref(out),
                                        ctypes.byref(size), sink.handle)
            records = sink.records()
        braille = None
        if out.value:
            braille = ctypes.string_at(out.value, size.value).decode("utf-8" if unicode else "latin-1")
            _lib.qor_free(out)
        if diagnostics is not None:
            diagnostics.extend(records)
        if status < 0:
            raise QorondelError(records)
        if status > 0:
            raise TranslationIncomplete(braille, records)
        return braille

    def back_translate(self, braille, grade=2, diagnostics=None):
        """Each line of braille (str of braille ASCII in either case or
        Unicode braille, or those as UTF-8 bytes) as one line of print, as
        qortrans -b gives it. Cells with no reading stay in the print as
        Unicode braille between U+27E6 and U+27E7, with a warning
        (back.unread-cells) for each line that has them."""
        data = braille.encode("utf-8") if isinstance(braille, str) else bytes(braille)
        out = ctypes.c_void_p()
        size = ctypes.c_size_t()
        with _Sink() as sink:
            status = _lib.qor_back_translate(self._handle, data, len(data), int(grade),
                                             ctypes.byref(out), ctypes.byref(size), sink.handle)
            records = sink.records()
        text = None
        if out.value:
            text = ctypes.string_at(out.value, size.value).decode("utf-8", "replace")
            _lib.qor_free(out)
        if diagnostics is not None:
            diagnostics.extend(records)
        if status < 0:
            raise QorondelError(records)
        return text

    def close(self):
        if getattr(self, "_handle", None):
            _lib.qor_translator_free(self._handle)
            self._handle = None

    __del__ = close


_tables = {}
_tables_lock = threading.Lock()


def _table(code):
    """The table of code, opened once."""
    with _tables_lock:
        table = _tables.get(code)
        if table is None:
            table = _tables[code] = Table(code)
    return table


def translate(text, code="british", grade=2, unicode=False, diagnostics=None):
    """Text into braille with a shipped code ("ueb", "british"/"seb") or a
    table's path; see Translator.translate. The table is opened once."""
    return Translator(_table(code)).translate(text, grade, unicode, diagnostics)


def back_translate(braille, code="british", grade=2, diagnostics=None):
    """Braille into print with a shipped code ("ueb", "british"/"seb") or a
    table's path; see Translator.back_translate. The table is opened once."""
    return Translator(_table(code)).back_translate(braille, grade, diagnostics)


@dataclass(frozen=True)
class Book:
    """A converted document: the embosser file's bytes, the PEF book's bytes
    (None unless asked for), and the embosser file's pages split at its form
    feeds (braille ASCII, each without its form feed, CR LF line ends)."""
    embosser: bytes
    pef: object
    pages: list


def convert(path, code="british", settings=None, pef=False, diagnostics=None):
    """The document at path in braille as QORONDEL formats it: code ("ueb"
    or "british") picks the shipped settings, and settings (a dict of the
    braille settings keys, such as {"Brl_Trans_Grade": "1"}) goes over
    them. Raises QorondelError with the records when the document cannot be
    read, a setting is bad or the run fails; the records of a good call
    (warnings) are appended to diagnostics when given."""
    items = [(str(k), str(v)) for k, v in (settings or {}).items()]
    keys = (ctypes.c_char_p * max(len(items), 1))(*[k.encode() for k, _ in items])
    values = (ctypes.c_char_p * max(len(items), 1))(*[v.encode() for _, v in items])
    emb, emb_len = ctypes.c_void_p(), ctypes.c_size_t()
    book, book_len = ctypes.c_void_p(), ctypes.c_size_t()
    with _Sink() as sink:
        status = _lib.qor_convert(os.fsencode(path), os.fsencode(code), keys, values, len(items),
                                  ctypes.byref(emb), ctypes.byref(emb_len),
                                  ctypes.byref(book) if pef else None,
                                  ctypes.byref(book_len) if pef else None, sink.handle)
        records = sink.records()
    if diagnostics is not None:
        diagnostics.extend(records)
    if status != 0:
        raise QorondelError(records)
    embosser = ctypes.string_at(emb.value, emb_len.value) if emb.value else b""
    _lib.qor_free(emb)
    pef_bytes = None
    if pef:
        pef_bytes = ctypes.string_at(book.value, book_len.value) if book.value else b""
        _lib.qor_free(book)
    pages = embosser.decode("latin-1").split("\f")
    if pages and pages[-1] == "":
        pages.pop()
    return Book(embosser, pef_bytes, pages)
