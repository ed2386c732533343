"""The studio's /print: a braille file (a BRF, or a PEF book) read back as
print beside its braille, page by page, through brlproof run as a worker;
what is refused, with the studio's own guard (Host, Origin) before it. The
pages are brlproof's own: the proof copy's braille, brlproof --print's print."""
import json
import os
import subprocess
import sys

from studio_common import Checks, Studio, fake_bin, parse_args, post, pupil_story, unicode_braille

args = parse_args()
c = Checks()
story, story_print = pupil_story(args.source)


def pef_of(brf):
    """The BRF's pages as a PEF book of one volume."""
    pages = [p for p in brf.decode("ascii").split("\f") if p]
    rows = "".join("<page>%s</page>" % "".join("<row>%s</row>" % unicode_braille(r) for r in p.split("\r\n")[:-1])
                   for p in pages)
    return ('<?xml version="1.0" encoding="UTF-8"?><pef version="2008-1" xmlns="http://www.daisy.org/ns/2008/pef">'
            '<head/><body><volume cols="40" rows="25" rowgap="0" duplex="false"><section>%s</section></volume>'
            '</body></pef>' % rows).encode("utf-8")


def print_of(answer):
    """The answer's pages as brlproof --print writes them."""
    out = ""
    for p in answer["pages"]:
        out += "--- %s ---\n" % p["title"] + "".join(l + "\n" for l in p["print"])
    return out


with Studio(args.bin) as s:
    for name, data in (("story.brf", story), ("story.pef", pef_of(story)), ("story", story)):
        st, h, body = post(s.url, "/print", {"code": "ueb", "grade": "2"}, {"document": (name, data)})
        ok = c.check(st == 200 and h.get("Content-Type", "").startswith("application/json"),
                     "%s: read as print (%d %s)" % (name, st, body[:200]))
        if not ok:
            continue
        a = json.loads(body)
        c.check(print_of(a) == story_print, "%s: the print is brlproof --print's, page by page" % name)
        braille = [unicode_braille(l) for l in story.decode("ascii").split("\f")[0].split("\r\n")[:-1]]
        c.check(a["pages"][0]["braille"] == braille and len(a["pages"]) == 2,
                "%s: each page's braille beside it, as the file has it" % name)
        c.check(a["warnings"] == 0 and a["settings"] == {"code": "ueb", "grade": 2}, "%s: no warnings" % name)

    # Cells with no reading: counted as warnings, kept as braille in the print.
    st, _, body = post(s.url, "/print", {"code": "seb"}, {"document": ("odd.brf", b"CAT @@@ DOG\r\n\f")})
    a = json.loads(body) if st == 200 else {}
    c.check(st == 200 and a.get("warnings") == 1 and "\u27e6" in a["pages"][0]["print"][0],
            "cells with no reading: a warning, kept as braille (%d %s)" % (st, body[:200]))

    refused = [
        ("a Word file", {"document": ("letter.docx", b"PK\x03\x04")}, {}, 415, "as braille: choose"),
        ("a PEF with entities", {"document": ("x.pef", b'<?xml version="1.0"?><!DOCTYPE pef [<!ENTITY a "a">]>'
                                              b'<pef xmlns="http://www.daisy.org/ns/2008/pef"/>')}, {}, 415,
         "x.pef declares entities of its own"),
        ("no PEF book", {"document": ("x.pef", b"<html/>")}, {}, 415, "x.pef is not a PEF book"),
        ("a bad code", {"document": ("a.brf", b"CAT\r\n")}, {"code": "xyz"}, 400, "Bad form"),
        ("no document", {}, {"code": "ueb"}, 400, "field 'document'"),
    ]
    for what, files, fields, want, text in refused:
        st, _, body = post(s.url, "/print", fields, files)
        c.check(st == want and text in body.decode("utf-8", "replace"),
                "%s refused: %d %s" % (what, st, body[:160]))
    st, _, body = post(s.url, "/print", {}, {"document": ("a.brf", b"CAT\r\n")}, headers={"Origin": "http://example.com"})
    c.check(st == 403, "a form from another origin is forbidden (%d)" % st)
    st, _, body = post(s.url, "/print", {}, {"document": ("a.brf", b"CAT\r\n")}, headers={"Host": "example.com"})
    c.check(st == 421, "a request for another host name is misdirected (%d)" % st)
    c.check(s.leftovers() == [], "no request folder left behind: %s" % s.leftovers())

# A time limit: a brlproof that does not end is stopped, with its group,
# and the answer says so (a stand-in that sleeps, so no machine is too fast).
with fake_bin(args.bin, "exit 0\n") as fake:
    with open(os.path.join(fake, "brlproof"), "w") as f:
        f.write("#!/bin/sh\nsleep 60 &\nwait\n")
    os.chmod(os.path.join(fake, "brlproof"), 0o755)
    with Studio(fake, ["--time-limit", "1"]) as s:
        st, _, body = post(s.url, "/print", {"code": "ueb"}, {"document": ("long.brf", story)})
        c.check(st == 500 and b"took longer than the time limit (1 s)" in body,
                "a reading that takes longer than the limit is stopped (%d %s)" % (st, body[:120]))
        c.check(s.leftovers() == [], "no request folder left behind after the limit: %s" % s.leftovers())
sys.exit(c.status())
