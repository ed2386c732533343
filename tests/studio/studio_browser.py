"""The studio page in a real browser (headless Chromium through Selenium),
used from the keyboard alone: paste a paragraph and read its braille from
the page; choose the sample as a file, change the grade and see the pages
change; download the embosser file and compare it with QORONDEL's; go to a
print page and a braille page by number; drop a Word file on the page; see a
refusal's message."""
import os
import shutil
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

from studio_common import Checks, Studio, emb_pages, fixture, qorondel, parse_args, unicode_braille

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

opts = webdriver.ChromeOptions()
opts.binary_location = chromium
for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--window-size=1400,1000", "--user-data-dir=" + profile):
    opts.add_argument(a)
if os.geteuid() == 0:
    opts.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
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

        def page_braille(n):
            return js("return document.querySelector('#braille-page-%d pre.braille').textContent" % n).split("\n")

        browser.get(s.url)
        c.check(browser.title == "Braille studio", "the page loads")
        unlabelled = js("return [...document.querySelectorAll('input,select,textarea')]"
                        ".filter(e => e.labels.length === 0).map(e => e.id)")
        c.check(unlabelled == [], "every control has a label: %s unlabelled" % unlabelled)
        st = browser.find_element(By.ID, "status")
        c.check(st.get_attribute("role") == "status" and st.get_attribute("aria-live") == "polite",
                "the status is a live region")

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
        c.check(len(browser.find_elements(By.CSS_SELECTOR, "section.page")) == len(g2) and page_braille(1) == g2[0],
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
        c.check(len(browser.find_elements(By.CSS_SELECTOR, "section.page")) == len(short) and len(short) > 5,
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
        got = [page_braille(n) for n in range(1, len(browser.find_elements(By.CSS_SELECTOR, "section.page")) + 1)]
        c.check(got == want, "a dropped Word file: QORONDEL's %d pages" % len(want))
        c.check("What to bring" in js("return document.getElementById('pages').textContent"), "  beside its print")

        # A document that cannot be read: the importer's message on the page.
        browser.find_element(By.ID, "file").send_keys(bad_path)
        wait.until(lambda b: b.find_element(By.ID, "error").is_displayed())
        err = browser.find_element(By.ID, "error").text
        c.check("worksheet.docx: Word document refused" in err, "a damaged Word file shows: %r" % err)
        c.check(browser.find_elements(By.CSS_SELECTOR, "section.page") == [], "  and no pages")
        status = c.status()
    finally:
        browser.quit()
for d in (profile, downloads, work):
    shutil.rmtree(d, ignore_errors=True)
sys.exit(status)
