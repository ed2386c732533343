"""8 clients at once on loopback, a bounded number of requests each, every
answer checked against QORONDEL's own output for its document and
settings: no request sees another's document, settings or module state."""
import json
import os
import sys
import threading

from studio_common import Checks, Studio, emb_pages, fixture, post, qorondel, parse_args

args = parse_args()
c = Checks()
CLIENTS, ROUNDS = 8, 4

# Each client a document and settings of its own, so that a mixed-up answer shows.
jobs = [
    ("sample.txt", {}), ("sample.txt", {"grade": "1"}), ("letter.docx", {"code": "ueb"}),
    ("letter.md", {"width": "30", "length": "10"}), ("letter.html", {"header": "1"}),
    ("letter.epub", {"code": "ueb", "grade": "1"}), ("walk.xml", {}), ("sample.txt", {"width": "20", "length": "5"}),
]
expected = []
for name, settings in jobs:
    data = fixture(args.source, name)
    expected.append((data, qorondel(args.bin, data, os.path.splitext(name)[1], settings)))

results = [[] for _ in range(CLIENTS)]
start = threading.Barrier(CLIENTS)


def client(i, url):
    name, settings = jobs[i]
    data, emb = expected[i]
    start.wait()
    for r in range(ROUNDS):
        path = "/pages" if (i + r) % 2 else "/brf"
        st, h, body = post(url, path, settings, {"document": (name, data)})
        if path == "/brf":
            ok = st == 200 and body == emb
        else:
            ok = st == 200 and json.loads(body)["pages"] == emb_pages(emb)
        results[i].append((path, st, ok))


with Studio(args.bin) as s:
    threads = [threading.Thread(target=client, args=(i, s.url)) for i in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=280)
    for i, (name, settings) in enumerate(jobs):
        got = results[i]
        c.check(len(got) == ROUNDS and all(ok for _, _, ok in got),
                "client %d (%s %s): %s" % (i, name, settings, [(p, st, ok) for p, st, ok in got]))
    c.check(s.leftovers() == [], "no private folder left")
sys.exit(c.status())
