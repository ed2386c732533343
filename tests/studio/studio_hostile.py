"""qorstudio used by the wrong page and by hostile or unlucky clients: other
hosts and origins refused, chunked uploads held to the limit, slow clients
cut off at the request's deadline while others are served, worker consoles
and results bounded, and nothing left behind when the server is killed."""
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import sys
import time

from studio_common import Checks, Studio, fake_bin, multipart, post, qorondel, parse_args

args = parse_args()
c = Checks()


def port_of(url):
    return int(re.search(r":(\d+)/", url).group(1))


def exchange(port, data, timeout=60):
    """What the server answers raw bytes with, until it closes or a whole answer has come."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    out = b""
    try:
        s.sendall(data)
        while True:
            b = s.recv(65536)
            if not b:
                break
            out += b
            head, sep, body = out.partition(b"\r\n\r\n")
            m = re.search(rb"\r\nContent-Length: (\d+)", head)
            if sep and m and len(body) >= int(m.group(1)):
                break
    except OSError:
        pass
    finally:
        s.close()
    return out


def wait_for(cond):
    for _ in range(400):
        if cond():
            return True
        time.sleep(0.05)
    return cond()


def status_of(answer):
    m = re.match(rb"HTTP/1\.1 (\d+)", answer)
    return int(m.group(1)) if m else None


def body_of(answer):
    return answer.partition(b"\r\n\r\n")[2]


def request(port, headers, body=b"", chunked=False):
    """A POST /brf of body with exactly these headers (and its length or chunks)."""
    head = "POST /brf HTTP/1.1\r\n" + "".join("%s: %s\r\n" % kv for kv in headers)
    if chunked:
        head += "Transfer-Encoding: chunked\r\n\r\n"
        step = 1 << 16
        data = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + step]), body[i:i + step])
                        for i in range(0, len(body), step)) + b"0\r\n\r\n"
    else:
        head += "Content-Length: %d\r\n\r\n" % len(body)
        data = body
    return exchange(port, head.encode() + data)


cat_form, cat_type = multipart({}, {"document": ("a.txt", b"the cat sat on the mat")})
cat_brf = qorondel(args.bin, b"the cat sat on the mat", ".txt", {})

with Studio(args.bin) as s:
    port = port_of(s.url)
    here, local = "127.0.0.1:%d" % port, "localhost:%d" % port

    # Host and Origin: only the studio's own page, under either of its names.
    cases = [
        # what, Host, further headers, status
        ("its own page", here, [("Origin", "http://" + here)], 200),
        ("its page under localhost", local.upper(), [("Origin", "http://" + local)], 200),
        ("a same-origin fetch without Origin", here, [("Sec-Fetch-Site", "same-origin")], 200),
        ("a page on a name rebound to this machine", "evil.example:%d" % port,
         [("Origin", "http://evil.example:%d" % port)], 421),
        ("another port of this machine", "127.0.0.1:%d" % (port + 1), [("Origin", "http://" + here)], 421),
        ("no Host", None, [("Origin", "http://" + here)], 421),
        ("a form from another site", here, [("Origin", "http://evil.example")], 403),
        ("a form from another port", here, [("Origin", "http://127.0.0.1:%d" % (port + 1))], 403),
        ("an opaque origin", here, [("Origin", "null")], 403),
        ("no Origin", here, [], 403),
        ("a cross-site fetch without Origin", here, [("Sec-Fetch-Site", "cross-site")], 403),
    ]
    for what, host, extra, want in cases:
        headers = ([("Host", host)] if host else []) + [("Content-Type", cat_type)] + extra
        got = request(port, headers, cat_form)
        ok = status_of(got) == want and (want != 200 or body_of(got) == cat_brf)
        c.check(ok, "%s: %s (%r)" % (what, status_of(got), body_of(got)[:100]))
    got = exchange(port, b"GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n")
    c.check(status_of(got) == 421 and b"<html" not in got and b"http://" + here.encode() in body_of(got),
            "the page is not given to another host: %r" % body_of(got)[:100])
    got = exchange(port, ("GET / HTTP/1.1\r\nHost: %s\r\nHost: evil.example\r\n\r\n" % here).encode())
    c.check(status_of(got) == 421, "two Hosts are refused: %s" % status_of(got))
    st, h, body = post(s.url, "/pages", files={"document": ("a.txt", b"cat")}, headers={"Origin": "http://evil.example"})
    c.check(st == 403 and b"own page" in body, "a refused form's message: %r" % body)

    # Upload limits hold however the body is framed.
    big_form, big_type = multipart({}, {"document": ("big.txt", b"word " * (21 * 1024 * 1024 // 5))})
    own = [("Host", here), ("Content-Type", cat_type), ("Origin", "http://" + here)]
    got = request(port, own, cat_form, chunked=True)
    c.check(status_of(got) == 200 and body_of(got) == cat_brf, "a chunked upload is read: %s" % status_of(got))
    got = request(port, [("Host", here), ("Content-Type", big_type), ("Origin", "http://" + here)], big_form, chunked=True)
    c.check(status_of(got) == 413 and b"20 MB" in body_of(got), "a chunked upload past 20 MB: %r" % got[:60])
    got = exchange(port, ("POST /brf HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\nContent-Type: %s\r\n"
                          "Content-Length: 10000000000\r\n\r\n" % (here, here, cat_type)).encode() + cat_form)
    c.check(status_of(got) == 413, "a length of 10 GB is refused before its body: %s" % status_of(got))
    st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"cat")})
    c.check(st == 200, "  and the studio still answers: %d" % st)
    c.check(wait_for(lambda: s.leftovers() == []), "no request folder left: %s" % s.leftovers())

# Slow clients: each request has a deadline for the whole of it, and they
# hold no one else up.
class SlowClients:
    """n connections, half sending a header line and half a byte of body every
    half second, until the server closes them; what each was answered."""

    def __init__(self, port, n=40):
        self.slow, self.ended, self.stop = [], {}, threading.Event()
        for i in range(n):
            k = socket.create_connection(("127.0.0.1", port), timeout=120)
            if i % 2:
                k.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port)
            else:
                k.sendall(b"POST /brf HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
                          b"Content-Type: %s\r\nContent-Length: %d\r\n\r\n" % (port, port, cat_type.encode(), len(cat_form)))
            self.slow.append(k)
        self.threads = [threading.Thread(target=self.drip)] + [
            threading.Thread(target=self.watch, args=(i, k)) for i, k in enumerate(self.slow)]
        for t in self.threads:
            t.start()

    def drip(self):
        for step in range(len(cat_form) - 1):
            if self.stop.wait(0.5):
                return
            for i, k in enumerate(self.slow):
                if i not in self.ended:
                    try:
                        k.sendall(b"X-Slow: %d\r\n" % step if i % 2 else cat_form[step:step + 1])
                    except OSError:
                        pass

    def watch(self, i, k):
        got = b""
        try:
            while True:
                b = k.recv(4096)
                if not b:
                    break
                got += b
        except OSError:
            pass
        self.ended[i] = got

    def finish(self, wait):
        for t in self.threads[1:]:
            t.join(timeout=wait)
        self.stop.set()
        self.threads[0].join()
        for k in self.slow:
            k.close()


with Studio(args.bin) as s:
    slow = SlowClients(port_of(s.url))
    st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"the cat sat on the mat")}, timeout=60)
    c.check(st == 200 and body == cat_brf and not slow.ended,
            "answered while 40 slow clients hang on (%d of them cut off by then)" % len(slow.ended))
    slow.stop.set()
with Studio(args.bin, ["--request-time", "2"]) as s:
    slow = SlowClients(port_of(s.url))
    slow.finish(120)
    ended = slow.ended
    c.check(len(ended) == len(slow.slow), "every slow client cut off at its deadline: %d of %d" % (len(ended), len(slow.slow)))
    c.check(all(status_of(a) == 408 and b"not received in time" in a for a in ended.values()),
            "  told it was too slow: %s" % sorted(set(str(status_of(a)) for a in ended.values())))
    c.check(wait_for(lambda: s.leftovers() == []), "  no request folder left: %s" % s.leftovers())


# Workers that flood their consoles or write too much: what the studio
# keeps of them is bounded, and the answer says what happened.
def emb_writer(body):
    return "printf 'document.EMB\\r\\n' > QORNAMES.FIL\n" + body


# A diagnostics record as QORONDEL writes it on descriptor 3 (real tabs).
def record(severity, code, function, message):
    return "\t".join([severity, code, function, "", "0", "0", message])


BOX_WARNING = record("warning", "translate.unidentified-character", "translate_chr", "a character with no braille")
FLOOD = emb_writer(
    # 264 MB of records, one warning after another, then four more and
    # 100 MB of a line without an end
    "yes '%s' | head -n 3000000 >&3\n" % BOX_WARNING +
    "printf '%s\\n' one two three four >&3\n" % record("warning", "text.not-a-format-code", "", "Not a format code, kept as text: %s") +
    "head -c 100000000 /dev/zero | tr '\\0' x >&3\n"
    # and 300 MB of console, which counts nothing: error boxes, and a line without an end
    "yes '\n **** QOR Error Message ****\n in function read_file\n error : not counted' | head -c 150000000\n"
    "head -c 150000000 /dev/zero | tr '\\0' x >&2\n"
    "echo '#A' > document.EMB\n")
with fake_bin(args.bin, FLOOD) as d, Studio(d) as s:
    st, h, body = post(s.url, "/pages", files={"document": ("a.txt", b"cat")}, timeout=280)
    ans = json.loads(body) if st == 200 else {}
    c.check(st == 200 and ans["firstWarnings"][:3] == ["a character with no braille"] * 3,
            "660 MB of worker records and console: %d, first warnings %s" % (st, ans.get("firstWarnings")))
    c.check(ans.get("warnings") == 3000000 + 4,
            "  every record counted, the console not: %s of %d" % (ans.get("warnings"), 3000000 + 4))

with fake_bin(args.bin, emb_writer("a=$(du -sk . | cut -f1)\nhead -c 300000000 /dev/zero >&2\n"
                                   "echo $a $(du -sk . | cut -f1) > document.EMB\n")) as d, Studio(d) as s:
    st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"cat")}, timeout=280)
    sizes = body.split()
    c.check(st == 200 and len(sizes) == 2 and sizes[0] == sizes[1],
            "  nor does it land in the request folder: %s kB before, %s kB after" % tuple((sizes + [b"?", b"?"])[:2]))

ERROR_THEN_HANG = "printf '%s\\n' >&3\nexec sleep 300\n" % record("error", "file.cannot-read", "read_file", "bad document")
with fake_bin(args.bin, ERROR_THEN_HANG) as d, Studio(d, ["--time-limit", "200"]) as s:
    st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"cat")}, timeout=150)
    c.check(st == 500 and body == b"bad document\n", "a worker that reports an error is stopped, and answers with it: %d %r" % (st, body))

BIG = emb_writer("head -c %d /dev/zero | tr '\\0' '@' > document.EMB\n" % (40 << 20))
with fake_bin(args.bin, BIG) as d, Studio(d) as s:
    st, h, body = post(s.url, "/pages", files={"document": ("a.txt", b"cat")})
    c.check(st == 500 and b"32 MB" in body and b"download the embosser file" in body,
            "braille too large to show as pages: %d %r" % (st, body))
    st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"cat")})
    c.check(st == 200 and len(body) == 40 << 20 and body[:1] == b"@" and body[-1:] == b"@",
            "  but sent whole as a file: %d, %d bytes" % (st, len(body)))
    c.check(s.leftovers() == [], "  its folder already removed: %s" % s.leftovers())

HUGE = emb_writer("exec head -c %d /dev/zero > document.EMB\n" % ((256 << 20) + 4096))
with fake_bin(args.bin, HUGE) as d, Studio(d) as s:
    st, h, body = post(s.url, "/brf", files={"document": ("a.txt", b"cat")})
    c.check(st == 500 and b"256 MB limit for a file" in body, "a worker writing past 256 MB is stopped: %d %r" % (st, body))
    c.check(s.leftovers() == [], "  and its folder removed: %s" % s.leftovers())

# Killed outright: its worker goes with it, and the next studio to start
# removes the folder it left, and nothing else.
HANG = "echo $$ > \"$STUDIO_TEST_PIDS\"\nexec sleep 300\n"
with tempfile.TemporaryDirectory(prefix="studio-kill-") as t:
    pids = os.path.join(t, "pids")
    tmp = os.path.join(t, "tmp")
    os.mkdir(tmp, 0o700)
    env = {"STUDIO_TEST_PIDS": pids}

    def start(bindir):
        p = subprocess.Popen([os.path.join(bindir, "qorstudio"), "--port", "0"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, env=dict(os.environ, TMPDIR=tmp, **env))
        return p, p.stdout.readline().strip().split(" ")[-1]

    def alive(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().split(")")[-1].split()[0] != "Z"
        except OSError:
            return False

    # What is not a dead studio's: a folder of another name, one named like
    # the studio's without its lock, a link to a folder that has one.
    os.mkdir(os.path.join(tmp, "qorstudio-notes"))
    os.mkdir(os.path.join(tmp, "qorstudio.nolock"), 0o700)
    target = os.path.join(t, "target")
    os.mkdir(target, 0o700)
    open(os.path.join(target, ".qorstudio-lock"), "w").close()
    os.symlink(target, os.path.join(tmp, "qorstudio.linked"))
    others = sorted(os.listdir(tmp))

    with fake_bin(args.bin, HANG) as d:
        p, url = start(d)
        def hang():
            try:
                post(url, "/brf", files={"document": ("a.txt", b"cat")}, timeout=60)
            except OSError:
                pass  # the studio is killed under it
        threading.Thread(target=hang, daemon=True).start()
        c.check(wait_for(lambda: os.path.exists(pids) and open(pids).read().strip()), "a worker running")
        worker = int(open(pids).read())
        made = sorted(set(os.listdir(tmp)) - set(others))
        # A second studio started meanwhile leaves the living one's folder.
        p2, url2 = start(args.bin)
        c.check(sorted(set(os.listdir(tmp)) - set(others)) == made and len(made) == 1,
                "a studio starting leaves a living studio's folder: %s" % made)
        p2.terminate()
        p2.wait()
        p.kill()
        p.wait()
        c.check(wait_for(lambda: not alive(worker)), "the worker dies with its studio (kill -9)")
        c.check(sorted(set(os.listdir(tmp)) - set(others)) == made, "  leaving its folder: %s" % made)
        p3, url3 = start(args.bin)
        left = sorted(os.listdir(tmp))
        p3.terminate()
        p3.wait()
        c.check(left == others, "the next studio removes it, and only it: %s" % left)
        c.check(os.path.exists(os.path.join(target, ".qorstudio-lock")), "  a link is not followed")
        if alive(worker):
            os.kill(worker, signal.SIGKILL)

sys.exit(c.status())
