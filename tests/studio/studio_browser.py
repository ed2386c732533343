"""The studio page in a real browser (headless Chromium through Selenium),
used from the keyboard alone: paste a paragraph and read its braille from
the page; choose the sample as a file, change the grade and see the pages
change; download the embosser file and compare it with QORONDEL's; go to a
print page and a braille page by number; drop a Word file on the page; see a
refusal's message beside the last good pages, marked stale; search, step
pages by key, the ASCII view, the remembered document; the page checked by
axe-core (when installed) and by keyboard alone, at 320 px wide too; a long
book measured against a 50-page one (a benchmark figure, printed, never a
pass or fail). STUDIO_SCREENSHOTS=DIR writes the desktop and phone views
there as PNG."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Debian's python3-selenium is in the system's Python: run there when the
# Python that CMake found lacks it.
try:
    import selenium  # noqa: F401
except ImportError:
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") \
            and not os.environ.get("STUDIO_BROWSER_REEXEC"):
        os.environ["STUDIO_BROWSER_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("skipped: python3-selenium is not installed (apt-get install python3-selenium)")
    sys.exit(77)

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from studio_common import BRAILLE_ASCII, Checks, Studio, chromium_options, emb_pages, fixture, post, print_words, \
    qorondel, parse_args, unicode_braille

args = parse_args()
chromium = shutil.which("chromium") or shutil.which("chromium-browser")
driver_exe = shutil.which("chromedriver")
if not chromium or not driver_exe:
    print("skipped: chromium or chromedriver is not installed (apt-get install chromium chromium-driver)")
    sys.exit(77)

c = Checks()
sample = fixture(args.source, "sample.txt")
profile = tempfile.mkdtemp(prefix="studio-chromium-")
downloads = tempfile.mkdtemp(prefix="studio-downloads-")
work = tempfile.mkdtemp(prefix="studio-files-")
sample_path = os.path.join(work, "sample.txt")
with open(sample_path, "wb") as f:
    f.write(sample)
bad_path = os.path.join(work, "worksheet.docx")
with open(bad_path, "wb") as f:
    f.write(b"PK\x03\x04 not a real Word file")

opts = chromium_options(chromium, profile)
opts.add_experimental_option("prefs", {"download.default_directory": downloads, "download.prompt_for_download": False})

status = 0
with Studio(args.bin) as s:
    browser = webdriver.Chrome(service=Service(executable_path=driver_exe), options=opts)
    try:
        browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        wait = WebDriverWait(browser, 60)
        js = browser.execute_script

        def active_id():
            return js("return document.activeElement ? document.activeElement.id : ''")

        def press(*keys):
            webdriver.ActionChains(browser).send_keys(*keys).perform()

        def tab_to(element_id):
            """Tab (forward) until the element has the focus; fails when it never does."""
            for _ in range(60):
                if active_id() == element_id:
                    return True
                press(Keys.TAB)
            return c.check(False, "the keyboard reaches #" + element_id)

        def status_text():
            return browser.find_element(By.ID, "status").text

        def wait_status(part, before=None):
            wait.until(lambda b: part in status_text() and (before is None or status_text() != before))
            return status_text()

        def page_count():
            return int(js("return document.getElementById('braille-page').max || 0"))

        def show_page(n):
            """Brings braille page n into the window (only the rows in view are drawn)."""
            js("const f = document.getElementById('braille-page'); f.value = arguments[0];"
               "document.getElementById('goto-braille').requestSubmit();", n)
            wait.until(lambda b: js("return !!document.querySelector('#braille-page-%d pre.braille')" % n))

        def page_braille(n):
            show_page(n)
            return js("return document.querySelector('#braille-page-%d pre.braille').textContent" % n).split("\n")

        def rows_drawn():
            return js("return document.querySelectorAll('.page').length")

        browser.get(s.url)
        c.check(browser.title == "Braille studio", "the page loads")
        unlabelled = js("return [...document.querySelectorAll('input,select,textarea')]"
                        ".filter(e => e.labels.length === 0).map(e => e.id)")
        c.check(unlabelled == [], "every control has a label: %s unlabelled" % unlabelled)
        st = browser.find_element(By.ID, "status")
        c.check(st.get_attribute("role") == "status" and st.get_attribute("aria-live") == "polite",
                "the status is a live region")
        # Before any document the navigation is hidden and the keyboard never reaches it.
        c.check(not browser.find_element(By.ID, "goto").is_displayed(), "no page navigation before a document")
        seen = set()
        for _ in range(40):
            press(Keys.TAB)
            seen.add(active_id())
        c.check(not seen & {"braille-page", "print-page", "next-page", "search-text"},
                "  and the keyboard does not reach it: %s" % sorted(seen))
        js("document.activeElement.blur(); window.scrollTo(0, 0)")

        # Paste a paragraph and show it, from the keyboard.
        paragraph = "The cat sat on the mat and would not move for anyone."
        tab_to("text")
        press(paragraph)
        tab_to("show")
        outline = js("const s = getComputedStyle(document.activeElement); return [s.outlineStyle, s.outlineWidth]")
        c.check(outline[0] != "none" and float(outline[1].rstrip("px")) >= 2, "focus is visible: outline %s" % outline)
        press(Keys.ENTER)
        wait_status("braille page")
        want = emb_pages(qorondel(args.bin, paragraph.encode(), ".txt", {}))
        c.check(page_braille(1) == want[0], "the pasted paragraph's braille page, read from the page, is QORONDEL's")
        beside = js("return document.querySelector('#braille-page-1 .print').textContent")
        c.check(paragraph in beside, "its print beside it")

        # The sample as a file: its pages; then grade 1 from the keyboard, and the pages change.
        # (The file chooser is the system's dialog: WebDriver gives the file to the
        # input the keyboard reaches.)
        tab_to("file")
        browser.find_element(By.ID, "file").send_keys(sample_path)
        before = wait_status("print pages 1 to 2")
        g2 = emb_pages(qorondel(args.bin, sample, ".txt", {}))
        c.check(page_count() == len(g2) and page_braille(1) == g2[0],
                "the sample's %d pages in grade 2" % len(g2))
        tab_to("grade")
        press(Keys.ARROW_DOWN)
        c.check(js("return document.getElementById('grade').value") == "1", "the grade is 1")
        wait_status("braille page", before)
        g1 = emb_pages(qorondel(args.bin, sample, ".txt", {"grade": "1"}))
        c.check(page_braille(1) == g1[0] and g1[0] != g2[0], "the pages change to grade 1 without a reload")
        c.check(js("return performance.getEntriesByType('navigation').length") == 1, "  the page was not reloaded")

        # Download the embosser file: QORONDEL's bytes.
        tab_to("download-brf")
        press(Keys.ENTER)
        target = os.path.join(downloads, "sample.brf")
        deadline = time.monotonic() + 60
        while not os.path.exists(target) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)
        got = open(target, "rb").read() if os.path.exists(target) else b""
        c.check(got == qorondel(args.bin, sample, ".txt", {"grade": "1"}),
                "the downloaded sample.brf (%d bytes) is QORONDEL's, byte for byte" % len(got))

        # Short pages, then go to print page 2 and braille page 3 by number.
        before = status_text()
        tab_to("length")
        press(Keys.CONTROL, "a")
        press(Keys.NULL, "6")
        tab_to("header")  # leaving the field is the change
        wait_status("braille page", before)
        short = emb_pages(qorondel(args.bin, sample, ".txt", {"grade": "1", "length": "6"}))
        c.check(page_count() == len(short) and len(short) > 5,
                "page length 6: %d pages" % len(short))
        tab_to("print-page")
        press("2", Keys.ENTER)
        wait.until(lambda b: active_id().startswith("braille-page-"))
        landed = int(active_id().rsplit("-", 1)[1])
        # The header shows the newest print page of its page at the left (;2).
        turn = next(i for i, p in enumerate(short, 1) if p[0].startswith(unicode_braille(";2 ")))
        c.check(landed in (turn - 1, turn), "print page 2: braille page %d (its header first shows 2 on %d)" % (landed, turn))
        shown = js("return document.activeElement.textContent")
        c.check("The tombola" in shown and "Print page 2" in shown, "  beside it the print of page 2")
        tab_to("braille-page")
        press("3", Keys.ENTER)
        wait.until(lambda b: active_id() == "braille-page-3")
        c.check("Braille page 3" in status_text(), "braille page 3 by number, announced")

        # A Word worksheet dropped on the page: its pages, beside its print.
        import base64
        docx = fixture(args.source, "letter.docx")
        before = status_text()
        js("const bytes = Uint8Array.from(atob(arguments[0]), ch => ch.charCodeAt(0));"
           "const dt = new DataTransfer(); dt.items.add(new File([bytes], 'worksheet.docx'));"
           "document.getElementById('pages').dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true}));",
           base64.b64encode(docx).decode())
        wait_status("braille page", before)
        want = emb_pages(qorondel(args.bin, docx, ".docx", {"grade": "1", "length": "6"}))
        got, beside = [], ""
        for n in range(1, page_count() + 1):
            got.append(page_braille(n))
            beside += js("return document.querySelector('#braille-page-%d .print').textContent" % n)
        c.check(got == want, "a dropped Word file: QORONDEL's %d pages" % len(want))
        c.check("What to bring" in beside, "  beside its print")

        # Its print edited as coded text: the braille follows the typing.
        wait.until(lambda b: b.find_element(By.ID, "edit-coded").is_displayed())
        browser.find_element(By.ID, "edit-coded").click()
        c.check("What to bring" in js("return document.getElementById('text').value") and active_id() == "text",
                "the Word file's print is offered for editing as coded text")
        press(Keys.CONTROL, Keys.END)
        press(Keys.NULL, "$p Zebra crossing at the end.")
        field = browser.find_element(By.ID, "search-text")
        found = False
        for _ in range(40):
            time.sleep(0.5)
            js("document.getElementById('status').textContent = ''")
            field.clear()
            field.send_keys("zebra crossing", Keys.ENTER)
            time.sleep(0.2)
            if "match 1 of 1" in status_text():
                found = True
                break
        c.check(found and browser.find_element(By.ID, "chosen").text.startswith("Editing the print of worksheet.docx"),
                "  typing in it re-renders the braille: the new words are found in the print")
        field.clear()
        # The edited text's pages are the last good ones (the added paragraph
        # may have made one more).
        edited = page_count()

        # A document that cannot be read: the importer's message on the page.
        browser.find_element(By.ID, "file").send_keys(bad_path)
        wait.until(lambda b: b.find_element(By.ID, "error").is_displayed())
        err = browser.find_element(By.ID, "error").text
        c.check("worksheet.docx: Word document refused" in err, "a damaged Word file shows: %r" % err)
        c.check(browser.find_element(By.ID, "stale").is_displayed() and
                js("return document.getElementById('pages').classList.contains('stale')") and page_count() == edited,
                "  and the last good pages stay, marked as from before: %r" % browser.find_element(By.ID, "stale").text)
        c.check("grade 1, 40 cells by 6 lines" in browser.find_element(By.ID, "stale").text,
                "  with the settings they were made with")
        c.check("refused" not in status_text(), "  announced once, by the alert alone (status %r)" % status_text())

        # The same file chosen again is read again.
        again = os.path.join(work, "again.txt")
        short_settings = {"grade": "1", "length": "6"}
        for words in (b"First version of the text.", b"Second, quite different words here."):
            with open(again, "wb") as f:
                f.write(words)
            want = emb_pages(qorondel(args.bin, words, ".txt", short_settings))
            browser.find_element(By.ID, "file").send_keys(again)
            try:
                wait.until(lambda b: js("const p = document.querySelector('#braille-page-1 pre.braille');"
                                        "return p ? p.textContent : ''").split("\n") == want[0])
            except Exception:
                pass
        c.check(page_braille(1) == want[0] and not js("return document.getElementById('pages').classList.contains('stale')"),
                "the same file chosen again after a change: its new braille")

        # The sample again: search the print, the braille by ASCII and by dots.
        before = status_text()
        browser.find_element(By.ID, "file").send_keys(sample_path)
        wait_status("braille page", before)
        emb = qorondel(args.bin, sample, ".txt", short_settings)
        ascii_pages = [[l for l in p.split("\r\n") if l != ""] for p in emb.decode("ascii").split("\f")]
        show_page(1)
        field = browser.find_element(By.ID, "search-text")
        field.clear()
        field.send_keys("tombola", Keys.ENTER)
        wait_status("match 1 of")
        mark = js("const m = document.querySelector('mark.current'); return m ? m.textContent : ''")
        c.check(mark.lower() == "tombola" and active_id() == "search-text",
                "find in the print: the match marked on its page (%r), the focus kept in the field" % status_text())
        needle = next(w for p in ascii_pages[2:] for l in p[1:] for w in l.split(" ") if len(w) >= 3)[:3]
        count = sum(l.count(needle) for p in ascii_pages for l in p)
        js("document.getElementById('search-in').value = 'ascii'")
        field.clear()
        field.send_keys(needle, Keys.ENTER)
        wait_status("in the braille")
        c.check(("of %d in the braille" % count) in status_text(),
                "find %r in the braille by braille ASCII: %r (%d in the file)" % (needle, status_text(), count))
        dots = " ".join("".join(str(b + 1) for b in range(6) if BRAILLE_ASCII.index(ch) >> b & 1) or "0" for ch in needle)
        js("document.getElementById('search-in').value = 'dots'")
        field.clear()
        js("document.getElementById('status').textContent = ''")
        field.send_keys(dots, Keys.ENTER)
        wait_status("in the braille")
        c.check(("of %d in the braille" % count) in status_text(), "  and by dots %r: %r" % (dots, status_text()))
        field.clear()
        field.send_keys("129", Keys.ENTER)
        wait.until(lambda b: b.find_element(By.ID, "error").is_displayed())
        c.check(field.get_attribute("aria-invalid") == "true" and active_id() == "search-text",
                "  a cell of no dots: the field marked invalid and focused: %r" % browser.find_element(By.ID, "error").text)
        js("document.getElementById('search-in').value = 'print'")
        field.clear()

        # Pages stepped by key, as the page documents.
        show_page(2)
        def alt(key):
            webdriver.ActionChains(browser).key_down(Keys.ALT).send_keys(key).key_up(Keys.ALT).perform()
        alt(Keys.PAGE_DOWN)
        wait_status("Braille page 3")
        alt(Keys.PAGE_UP)
        wait_status("Braille page 2")
        c.check(active_id() == "braille-page-2", "Alt+Page Down and Alt+Page Up step the pages")
        c.check("Alt+Page Down" in js("return document.getElementById('goto').textContent"), "  the keys shown on the page")

        # Braille ASCII view: the embosser file's own characters.
        js("const v = document.getElementById('cells'); v.value = 'ascii'; v.dispatchEvent(new Event('change'))")
        c.check(page_braille(1) == ascii_pages[0], "the braille ASCII view shows the embosser file's lines")
        js("const v = document.getElementById('cells'); v.value = 'unicode'; v.dispatchEvent(new Event('change'))")

        # Line by line: a braille line and its own print light up together,
        # by pointer and by keyboard, in a document of a heading, emphasis, a
        # list, a table and a page turn.
        structured = os.path.join(work, "structured.html")
        with open(structured, "w") as f:
            f.write("<html><head><title>T</title></head><body><h1>The Main Heading</h1>"
                    "<p>A paragraph with <em>emphasised words</em> and <strong>bold</strong> text.</p>"
                    "<ul><li>First item of the list</li><li>Second item</li></ul>"
                    "<table><tr><td>Cell one</td><td>Cell two</td></tr><tr><td>Cell three</td><td>Cell four</td></tr></table>"
                    "<span role=\"doc-pagebreak\" aria-label=\"7\"></span><p>After the page turn comes more text.</p>"
                    "</body></html>")
        options = js("return Object.fromEntries(['code', 'grade', 'width', 'length', 'header']"
                     ".map(id => [id, document.getElementById(id).value]))")
        before = status_text()
        browser.find_element(By.ID, "file").send_keys(structured)
        wait_status("braille page", before)
        st, h, body = post(s.url, "/pages", options, {"document": ("structured.html", open(structured, "rb").read())})
        answer = json.loads(body)
        words = print_words(answer)
        print_html = ""
        for n in range(1, page_count() + 1):
            show_page(n)
            print_html += js("return document.querySelector('#braille-page-%d .print').innerHTML" % n)
        c.check(all(tag in print_html for tag in ("<h3", "<em>", "<strong>", "<ul", "<li", "<table", "<td")),
                "the print beside its braille: a heading, emphasis, a list and a table as such")
        turn_page = next(n for n in range(1, page_count() + 1)
                         if any(sp and sp[0] <= answer["turns"][0][0] < sp[1] for sp in answer["spans"][n - 1])
                         or n == page_count())
        show_page(turn_page)
        c.check("Print page 7" in js("return document.querySelector('#braille-page-%d .print').textContent" % turn_page),
                "  and the page turn, beside braille page %d" % turn_page)

        def lit(n):
            return (js("return [...document.querySelectorAll('#braille-page-%d .bl.lit')].map(e => +e.dataset.line)" % n),
                    js("return [...document.querySelectorAll('#braille-page-%d .print [data-w].lit')]"
                       ".map(e => e.textContent)" % n))

        def own_words(sp, drawn):
            return [words[w] for w in range(sp[0], sp[1]) if w in words and w in drawn]

        show_page(1)
        spans = answer["spans"][0]
        drawn = set(js("return [...document.querySelectorAll('#braille-page-1 .print [data-w]')].map(e => +e.dataset.w)"))
        # The keyboard: the first line takes the focus, Down goes line by line.
        js("document.querySelector('#braille-page-1 .bl').focus()")
        checked = []
        for i, sp in enumerate(spans):
            if i:
                press(Keys.ARROW_DOWN)
            focused = js("return document.activeElement.dataset.line")
            lines, shown_words = lit(1)
            if sp:
                checked.append(focused == str(i) and lines == [i] and shown_words == own_words(sp, drawn))
        c.check(checked and all(checked) and len(checked) >= 3,
                "Down through page 1's lines: each lights exactly its print (%s)" % checked)
        # The pointer, and back: a print word lights its line, a print block its lines.
        target = next(i for i, sp in enumerate(spans) if sp and "emphasised" in own_words(sp, drawn))
        w = next(w for w in range(*spans[target]) if words.get(w) == "emphasised")
        word = browser.find_element(By.CSS_SELECTOR, "#braille-page-1 .print [data-w='%d']" % w)
        webdriver.ActionChains(browser).move_to_element(word).perform()
        lines, shown_words = lit(1)
        c.check(lines == [target] and "emphasised" in shown_words and shown_words == own_words(spans[target], drawn),
                "hovering the print word lights its braille line %d: %s" % (target, lines))
        line = browser.find_element(By.CSS_SELECTOR, "#braille-page-1 .bl[data-line='%d']" % (target + 1))
        webdriver.ActionChains(browser).move_to_element(line).perform()
        c.check(lit(1) == ([target + 1], own_words(spans[target + 1], drawn)), "  hovering the next line lights its own")
        rows = [b for b in answer["print"] if b["k"] == "row"]
        row_page = next(n for n in range(1, page_count() + 1)
                        if any(sp and sp[0] < rows[0]["z"] and rows[0]["a"] < sp[1] for sp in answer["spans"][n - 1]))
        show_page(row_page)
        js("document.querySelector('#braille-page-%d tr.pblock').focus()" % row_page)
        want_lines = [i for i, sp in enumerate(answer["spans"][row_page - 1])
                      if sp and sp[0] < rows[0]["z"] and rows[0]["a"] < sp[1]]
        c.check(lit(row_page)[0] == want_lines and want_lines,
                "the table row focused lights its braille lines %s" % want_lines)
        press(Keys.ARROW_DOWN)
        nxt = js("return document.activeElement.tagName + ' ' + document.activeElement.dataset.a")
        c.check(nxt == "TR %d" % rows[1]["a"] or nxt.startswith("P"), "  Down goes to the print's next block: %s" % nxt)
        label = js("return document.querySelector('#braille-page-1 .bl[data-line=\"%d\"]').getAttribute('aria-label')"
                   % target)
        c.check("emphasised" in label and label.startswith("braille line %d of page 1: " % (target + 1)),
                "a braille line's label gives its print: %r" % label)
        browser.find_element(By.ID, "file").send_keys(sample_path)
        wait_status("braille page")

        # Speech: each braille line a short label, one landmark for the pages.
        show_page(4)
        labels = js("return [...document.querySelectorAll('#braille-page-4 pre.braille > span')]"
                    ".map(s => s.getAttribute('role') + ':' + s.getAttribute('aria-label'))")
        c.check(labels and all(l.split(": ")[0] == "img:braille line %d of page 4" % i for i, l in enumerate(labels, 1))
                and any(": " in l for l in labels),
                "each braille line is spoken as its label and its print, never as dot names: %s" % labels[:2])
        regions = js("return [...document.querySelectorAll('main section, main [role=region]')]"
                     ".filter(e => e.getAttribute('aria-label') || e.getAttribute('aria-labelledby')).length")
        c.check(regions == 1, "one landmark for the pages (%d)" % regions)
        small = js("return [...document.querySelectorAll('button, input, select, textarea, a[href]')]"
                   ".filter(e => e.offsetParent !== null && !e.classList.contains('skip'))"
                   ".map(e => [e.id || e.tagName, e.getBoundingClientRect()])"
                   ".filter(([id, r]) => r.width < 24 || r.height < 24).map(([id, r]) => id + ' ' + r.width + 'x' + r.height)")
        c.check(small == [], "every target at least 24 by 24 px: %s" % small)

        # axe-core, injected for the test only (the studio never serves it).
        axe_path = os.environ.get("AXE_CORE_JS") or os.path.join(
            os.environ.get("QOR_TEST_CACHE") or os.path.join(os.environ.get("XDG_CACHE_HOME") or
                                                             os.path.expanduser("~/.cache"), "qorondel"),
            "npm", "node_modules", "axe-core", "axe.min.js")
        if os.path.exists(axe_path):
            with open(axe_path, encoding="utf-8") as f:
                js(f.read())
            browser.set_script_timeout(60)
            for contrast in (False, True):
                js("const c = document.getElementById('contrast'); if (c.checked !== arguments[0]) c.click()", contrast)
                result = browser.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                    "axe.run(document).then(r => done(r.violations.map(v => [v.impact, v.id, v.nodes.length,"
                    " v.nodes.slice(0, 2).map(n => n.target.join(' '))])), e => done([['critical', String(e), 0, []]]));")
                bad = [v for v in result if v[0] in ("serious", "critical")]
                c.check(bad == [], "axe-core%s: no serious or critical violation (%d lesser: %s); %s"
                        % (" in high contrast" if contrast else "", len(result) - len(bad),
                           [v[1] for v in result if v not in bad], bad))
            js("document.getElementById('contrast').click()")
        else:
            print("skip  axe-core is not installed (bash .ci/install-deps.sh all puts it in %s)" % axe_path)

        # The whole page by keyboard alone: every control and a page's braille reached.
        js("window.scrollTo(0, 0); document.activeElement.blur()")
        reached = []
        for _ in range(120):
            press(Keys.TAB)
            reached.append(js("const e = document.activeElement; return e.id || (e.tagName + '.' + e.className)"))
        for want_id in ("text", "file", "show", "download-pef", "cells", "contrast", "forget", "prev-page", "next-page",
                        "braille-page", "print-page", "search-text", "search-next", "SPAN.bl", "P.pblock"):
            if want_id not in reached:
                c.check(False, "the keyboard reaches %s: %s" % (want_id, reached[:40]))
                break
        else:
            c.check(True, "the keyboard reaches every control and the braille (%d stops)" % len(set(reached)))

        # Two quick presses: one request.
        js("performance.clearResourceTimings(); document.getElementById('width').value = '30'")
        waiting = js("const b = document.getElementById('show'); b.click(); b.click();"
                     "return ['download-brf', 'download-pef'].map(id => document.getElementById(id).disabled)")
        c.check(waiting == [True, True], "the download buttons wait while a job runs")
        wait.until(lambda b: js("return document.getElementById('braille-page').max") != str(len(short))
                   and "braille page" in status_text())
        time.sleep(0.5)
        sent = js("return performance.getEntriesByType('resource').filter(e => e.name.endsWith('/pages')).length")
        c.check(sent == 1, "two quick presses of Show send one request (%d)" % sent)

        # Remembered: after a reload the document and the options come back; forgotten, they do not.
        pages_before = page_count()
        browser.refresh()
        wait.until(lambda b: "braille page" in status_text())
        c.check(js("return document.getElementById('width').value") == "30" and page_count() == pages_before
                and "sample.txt" in browser.find_element(By.ID, "chosen").text,
                "after a reload the last document and its options come back (%d pages)" % page_count())
        browser.find_element(By.ID, "forget").click()
        browser.refresh()
        time.sleep(0.5)
        c.check(js("return document.getElementById('width').value") == "40" and page_count() == 0,
                "forgotten: a reload starts afresh")

        # A phone, 320 px wide (also 1280 px at 400%): no sideways scrolling, every cell in view.
        shots = os.environ.get("STUDIO_SCREENSHOTS")
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 320, "height": 700, "deviceScaleFactor": 1, "mobile": True})
        browser.refresh()
        js("document.getElementById('text').value = arguments[0]; document.getElementById('show').click()", sample.decode("latin-1"))
        wait.until(lambda b: "braille page" in status_text())
        show_page(1)
        wide = js("return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
        pre = js("const p = document.querySelector('#braille-page-1 pre.braille'); return [p.scrollWidth, p.clientWidth]")
        over = js("return [...document.querySelectorAll('body *')].filter(e => e.getBoundingClientRect().right >"
                  " document.documentElement.clientWidth + 0.5).map(e => e.id || e.tagName).slice(0, 8)")
        c.check(wide[0] <= wide[1] and pre[0] <= pre[1],
                "320 px wide: no sideways scrolling (page %s, braille %s, past the edge: %s)" % (wide, pre, over))
        if shots:
            os.makedirs(shots, exist_ok=True)
            browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 390, "height": 780, "deviceScaleFactor": 1, "mobile": True})
            show_page(1)
            browser.save_screenshot(os.path.join(shots, "studio-phone.png"))
        browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        if shots:
            browser.set_window_size(1280, 900)
            show_page(1)
            js("window.scrollBy(0, -document.getElementById('goto').offsetHeight - 20)")
            # A line focused: it and its print lit.
            js("document.querySelectorAll('#braille-page-1 .bl')[6].focus({preventScroll: true})")
            time.sleep(0.3)
            browser.save_screenshot(os.path.join(shots, "studio-desktop.png"))
            print("wrote the screenshots to", shots)

        # Benchmark (a figure, never a pass or fail): a 5 MB text and a Word
        # document of about 1,000 pages against a 50-page text, from choosing
        # the file to its pages on screen, and the rows held in the page.
        bench = tempfile.mkdtemp(prefix="studio-bench-")
        maker = os.path.join(args.source, "bench", "make_document.py")
        src = os.path.join(args.source, "examples", "sample.txt")
        docs = {}
        for name, size in (("fifty.txt", 60000), ("five-mb.txt", 5000000), ("book.txt", 1100000)):
            subprocess.run([sys.executable, maker, src, str(size), os.path.join(bench, name)], check=True)
        subprocess.run([sys.executable, os.path.join(args.source, "bench", "make_imports.py"),
                        os.path.join(bench, "book.txt"), os.path.join(bench, "book")], check=True)
        js("localStorage.clear()")
        browser.refresh()
        figures = {}
        for name in ("fifty.txt", "five-mb.txt", "book.docx"):
            before = status_text()
            t0 = time.monotonic()
            browser.find_element(By.ID, "file").send_keys(os.path.join(bench, name))
            WebDriverWait(browser, 280).until(lambda b: "braille page" in status_text() and status_text() != before)
            js("return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            took = time.monotonic() - t0
            n = page_count()
            t1 = time.monotonic()
            show_page(max(1, n // 2))
            jump = time.monotonic() - t1
            figures[name] = (took, n, rows_drawn(), jump)
            js("localStorage.clear()")
        base = figures["fifty.txt"][0]
        for name, (took, n, drawn, jump) in figures.items():
            print("benchmark: %-12s %5d pages on screen in %.2f s (%.1f times the 50-page text), %d rows drawn, "
                  "the middle page in %.2f s" % (name, n, took, took / base, drawn, jump))
        c.check(max(f[2] for f in figures.values()) <= 12,
                "only the rows in view are drawn, whatever the length (%s)" % [f[2] for f in figures.values()])
        shutil.rmtree(bench, ignore_errors=True)

        # The studio stopped: the pages shown stay, marked as from before, with the message.
        s.proc.terminate()
        s.proc.wait(timeout=10)
        js("const w = document.getElementById('width'); w.value = '32'; w.dispatchEvent(new Event('change'))")
        wait.until(lambda b: b.find_element(By.ID, "stale").is_displayed())
        c.check("could not be reached" in browser.find_element(By.ID, "stale").text and page_count() > 0
                and "40 cells" in browser.find_element(By.ID, "stale").text,
                "the studio stopped: the last pages stay, marked stale: %r" % browser.find_element(By.ID, "stale").text)
        status = c.status()
    finally:
        browser.quit()
for d in (profile, downloads, work):
    shutil.rmtree(d, ignore_errors=True)
sys.exit(status)
