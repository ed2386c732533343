"""The studio's "Read braille as print" in a real browser (headless Chromium
through Selenium), as a teacher uses it from the keyboard: choose a pupil's
BRF, read each braille page beside its print; the same story as a PEF book;
a file that is no braille, refused beside the pages read before; the
section checked by axe-core (when installed) and at 320 px wide.
STUDIO_SCREENSHOTS=DIR writes the view there as PNG."""
import os
import shutil
import sys
import tempfile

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

from studio_common import Checks, Studio, chromium_options, parse_args, pupil_story, unicode_braille

args = parse_args()
chromium = shutil.which("chromium") or shutil.which("chromium-browser")
driver_exe = shutil.which("chromedriver")
if not chromium or not driver_exe:
    print("skipped: chromium or chromedriver is not installed (apt-get install chromium chromium-driver)")
    sys.exit(77)

c = Checks()
story, story_print = pupil_story(args.source)
work = tempfile.mkdtemp(prefix="studio-reader-")
profile = tempfile.mkdtemp(prefix="studio-chromium-")
brf_path = os.path.join(work, "ella-story.brf")
with open(brf_path, "wb") as f:
    f.write(story)
pages = [p for p in story.decode("ascii").split("\f") if p]
pef_path = os.path.join(work, "ella-story.pef")
with open(pef_path, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?><pef version="2008-1" xmlns="http://www.daisy.org/ns/2008/pef">'
            '<head/><body><volume cols="40" rows="25" rowgap="0" duplex="false"><section>%s</section></volume>'
            '</body></pef>' % "".join("<page>%s</page>" % "".join("<row>%s</row>" % unicode_braille(r)
                                                                for r in p.split("\r\n")[:-1]) for p in pages))
bad_path = os.path.join(work, "homework.docx")
with open(bad_path, "wb") as f:
    f.write(b"PK\x03\x04 not braille")

opts = chromium_options(chromium, profile)

# The print the page shows, as brlproof --print writes it.
expected = []
for block in story_print.split("--- ")[1:]:
    title, _, text = block.partition(" ---\n")
    expected.append((title, text.rstrip("\n")))

status = 0
with Studio(args.bin) as s:
    browser = webdriver.Chrome(service=Service(executable_path=driver_exe), options=opts)
    try:
        wait = WebDriverWait(browser, 60)
        js = browser.execute_script

        def press(*keys):
            webdriver.ActionChains(browser).send_keys(*keys).perform()

        def active_id():
            return js("return document.activeElement ? document.activeElement.id : ''")

        def tab_to(element_id):
            for _ in range(80):
                if active_id() == element_id:
                    return True
                press(Keys.TAB)
            return c.check(False, "the keyboard reaches #" + element_id)

        def read_status():
            return browser.find_element(By.ID, "read-status").text

        def shown_pages():
            return js("return [...document.querySelectorAll('#read-pages .read-page')].map(a => ["
                      "a.querySelector('h3').textContent, a.querySelector('pre.read-braille').textContent,"
                      "a.querySelector('pre.read-print').textContent, a.getAttribute('aria-labelledby')])")

        browser.get(s.url)
        wait.until(lambda b: b.find_element(By.ID, "read-form"))
        # The pupil's BRF, UEB grade 2 (the section's defaults), sent from the keyboard.
        c.check(js("return [document.getElementById('read-code').value, document.getElementById('read-grade').value]")
                == ["ueb", "2"], "UEB grade 2 is the braille the section reads first")
        browser.find_element(By.ID, "read-file").send_keys(brf_path)
        c.check("ella-story.brf" in browser.find_element(By.ID, "read-chosen").text, "the chosen file is named")
        tab_to("read-show")
        press(Keys.ENTER)
        wait.until(lambda b: "read as print" in read_status())
        c.check(read_status() == "2 pages read as print.", "the status says what was read: %r" % read_status())
        got = shown_pages()
        c.check(len(got) == 2, "each braille page shown: %d" % len(got))
        for n, (title, text) in enumerate(expected):
            if n >= len(got):
                break
            h, braille, printed, label = got[n]
            c.check(h == "Braille " + title and label, "page %d headed %r" % (n + 1, h))
            cells = "\n".join(unicode_braille(l) for l in pages[n].split("\r\n")[:-1])
            c.check(braille == cells, "page %d: its braille as the file has it" % (n + 1))
            c.check(printed == text, "page %d: its print beside it, as the pupil meant it:\n%s" % (n + 1, printed))
        c.check("We built a big sand-castle with 3 towers" in got[1][2] and "GREAT day!" in got[1][2],
                "the hand-typed page: numbers, the capitals word and the divided word read")
        labels = js("return [...document.querySelectorAll('#read-pages .read-page')[1].querySelectorAll("
                    "'pre.read-braille > span')].map(s => s.getAttribute('role') + ':' + s.getAttribute('aria-label'))")
        c.check(labels and all(l == "img:braille line %d of page 2" % i for i, l in enumerate(labels, 1)),
                "each braille line is spoken as its label, never as dot names: %s" % labels[:2])

        shots = os.environ.get("STUDIO_SCREENSHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            js("document.getElementById('reader').scrollIntoView()")
            browser.save_screenshot(os.path.join(shots, "reader-desktop.png"))

        # axe-core over the section with its pages, injected for the test only.
        axe_path = os.environ.get("AXE_CORE_JS") or os.path.join(
            os.environ.get("QOR_TEST_CACHE") or os.path.join(os.environ.get("XDG_CACHE_HOME") or
                                                             os.path.expanduser("~/.cache"), "qorondel"),
            "npm", "node_modules", "axe-core", "axe.min.js")
        if os.path.exists(axe_path):
            with open(axe_path, encoding="utf-8") as f:
                js(f.read())
            browser.set_script_timeout(60)
            result = browser.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "axe.run(document.getElementById('reader')).then(r => done(r.violations.map(v => [v.impact, v.id,"
                " v.nodes.length, v.nodes.slice(0, 2).map(n => n.target.join(' '))])),"
                " e => done([['critical', String(e), 0, []]]));")
            bad = [v for v in result if v[0] in ("serious", "critical")]
            c.check(bad == [], "axe-core: no serious or critical violation in the section (%d lesser); %s"
                    % (len(result) - len(bad), bad))
        else:
            print("skip  axe-core is not installed (bash .ci/install-deps.sh all puts it in %s)" % axe_path)

        # The same story as a PEF book.
        before = read_status()
        js("document.getElementById('read-pages').textContent = ''")
        browser.find_element(By.ID, "read-file").send_keys(pef_path)
        tab_to("read-show")
        press(Keys.ENTER)
        wait.until(lambda b: len(shown_pages()) == 2)
        c.check([g[2] for g in shown_pages()] == [e[1] for e in expected], "a PEF book reads the same, page by page")

        # A file that is no braille: the message where a screen reader hears it, the pages kept.
        browser.find_element(By.ID, "read-file").send_keys(bad_path)
        tab_to("read-show")
        press(Keys.ENTER)
        wait.until(lambda b: b.find_element(By.ID, "read-error").is_displayed())
        err = browser.find_element(By.ID, "read-error")
        c.check("Cannot read homework.docx as braille" in err.text and err.get_attribute("role") == "alert",
                "a file that is no braille is refused, said in an alert: %r" % err.text)
        c.check(len(shown_pages()) == 2, "the pages read before stay")

        # A phone, 320 px wide: no sideways scrolling of the page.
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 320, "height": 700, "deviceScaleFactor": 1, "mobile": True})
        js("document.getElementById('reader').scrollIntoView()")
        wide = js("return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
        c.check(wide[0] <= wide[1], "320 px wide: no sideways scrolling (%s)" % wide)
        if shots:
            browser.save_screenshot(os.path.join(shots, "reader-phone.png"))
        c.check(s.leftovers() == [], "no request folder left behind: %s" % s.leftovers())
        status = c.status()
    finally:
        browser.quit()
for d in (profile, work):
    shutil.rmtree(d, ignore_errors=True)
sys.exit(status)
