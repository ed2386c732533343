#!/usr/bin/env python3
"""Each program's --help and its manual page's source name the same options:
every option the help names is in the page, and every option the page's
OPTIONS section describes is in the help, but for the convention's own
(-h, --help, --version, -q, --quiet, and the DOS help /?), which QORONDEL's help, a fixed text of
the DOS program, does not list. The built pages exist and say the version.

    help_and_manual.py BIN_DIR MAN_SOURCE_DIR MAN_BUILD_DIR VERSION
"""
import gzip
import os
import re
import subprocess
import sys

BIN, SOURCE, BUILT, VERSION = sys.argv[1:5]
PAGES = {
    "QORONDEL": "QORONDEL.1", "qortrans": "qortrans.1", "qorimport": "qorimport.1",
    "qorbatch": "qorbatch.1", "qorstudio": "qorstudio.1", "brlpef": "brlpef.1",
    "brlproof": "brlproof.1", "tablecomp": "tablecomp.1", "cdfromfile": "cdfromfile.1",
    "cdfromfile-dir": "cdfromfile.1",
}
CONVENTION = {"-h", "--help", "--version", "-q", "--quiet", "/?"}
# A Unix option (-x, --long-name) or a DOS switch (/CS, /FBT, /Q): the
# switch's upper-case letters, without the name that follows them.
OPTION = re.compile(r"(?<![\w/.:-])(--?[A-Za-z][A-Za-z-]*|/[A-Z?]+)")


def options(text):
    return {o.rstrip("-") for o in OPTION.findall(text)}


def page_sections(md):
    """The page's source without its markup's escapes, and its OPTIONS section."""
    md = md.replace("\\-", "-")
    m = re.search(r"^# OPTIONS\n(.*?)(?=^# )", md, re.S | re.M)
    return md, (m.group(1) if m else "")


def main():
    failures = []
    for program, page in PAGES.items():
        help_text = subprocess.run([os.path.join(BIN, program), "--help"], capture_output=True,
                                   timeout=30).stdout.decode("latin-1")
        with open(os.path.join(SOURCE, page + ".md"), encoding="utf-8") as f:
            whole, section = page_sections(f.read())
        in_help, in_page, described = options(help_text), options(whole), options(section)
        if not in_help:
            failures.append(f"{program}: --help names no option")
        if in_help - in_page:
            failures.append(f"{program}: --help names {sorted(in_help - in_page)}, {page} does not")
        if described - in_help - CONVENTION:
            failures.append(f"{program}: {page} describes {sorted(described - in_help - CONVENTION)}, "
                            "--help does not")
        if not {"-h", "--help", "--version"} <= described:
            failures.append(f"{program}: {page} lacks -h, --help or --version")
    for page in set(PAGES.values()) | {"qorondel-settings.5", "qorondel-codes.7"}:
        path = os.path.join(BUILT, "man" + page[-1], page + ".gz")
        if not os.path.exists(path):
            failures.append(f"not built: {path}")
            continue
        with gzip.open(path, "rt", encoding="utf-8") as f:
            roff = f.read()
        if not roff.startswith(".\\\"") and ".TH" not in roff:
            failures.append(f"{page}: no manual page")
        if f"QORONDEL {VERSION}" not in roff:
            failures.append(f"{page}: no version in the footer")
    for f in failures:
        print(f)
    print(f"{len(PAGES)} programs' help against their pages, {len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
