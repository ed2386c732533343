// Braille read back as print: a braille file (BRF or PEF) sent to /print,
// its pages shown as braille beside their print. Apart from studio.js: it
// shares only the page's look.
"use strict";

(function () {
  const kPagesAtOnce = 50;  // pages drawn per step, so that a long book stays light

  const form = document.getElementById("read-form");
  const file = document.getElementById("read-file");
  const chosen = document.getElementById("read-chosen");
  const status = document.getElementById("read-status");
  const error = document.getElementById("read-error");
  const pagesBox = document.getElementById("read-pages");
  if (!form || !file || !pagesBox) return;

  let inFlight = null;  // the request under way, cancelled by a newer one
  let answer = null;    // the last good answer
  let shown = 0;        // its pages drawn so far

  function showError(message) {
    error.textContent = message;
    error.hidden = false;
    status.textContent = "";
  }

  function clearError() {
    error.textContent = "";
    error.hidden = true;
  }

  function pageTitle(page) {
    // brlproof's "page 3, print page 2: The Story"
    const t = page.title || "";
    return (page.volume ? "Volume " + page.volume + ", braille " : "Braille ") + t;
  }

  function drawPage(page, n) {
    const art = document.createElement("article");
    art.className = "read-page";
    const id = "read-page-" + n;
    const h = document.createElement("h3");
    h.id = id;
    h.textContent = pageTitle(page);
    art.setAttribute("aria-labelledby", id);
    // Each braille line is spoken as a short label, never as dot names, as
    // the studio's own pages are: the print beside it is the text to read.
    const braille = document.createElement("pre");
    braille.className = "read-braille";
    page.braille.forEach((line, i) => {
      if (i > 0) braille.append("\n");
      const span = document.createElement("span");
      span.setAttribute("role", "img");
      span.setAttribute("aria-label", "braille line " + (i + 1) + " of page " + n);
      span.textContent = line;
      braille.append(span);
    });
    const print = document.createElement("pre");
    print.className = "read-print";
    print.textContent = page.print.join("\n");
    art.append(h, braille, print);
    return art;
  }

  function drawMore() {
    const old = document.getElementById("read-more");
    if (old) old.remove();
    const pages = answer.pages;
    const end = Math.min(pages.length, shown + kPagesAtOnce);
    const frag = document.createDocumentFragment();
    for (; shown < end; ++shown) frag.append(drawPage(pages[shown], shown + 1));
    pagesBox.append(frag);
    if (shown < pages.length) {
      const more = document.createElement("button");
      more.type = "button";
      more.id = "read-more";
      more.textContent = "Show more pages (" + (pages.length - shown) + " more)";
      more.addEventListener("click", () => {
        const first = shown + 1;
        drawMore();
        const h = document.getElementById("read-page-" + first);
        if (h) {
          h.tabIndex = -1;
          h.focus();
        }
      });
      pagesBox.append(more);
    }
  }

  function draw(a) {
    answer = a;
    shown = 0;
    pagesBox.textContent = "";
    drawMore();
    const n = a.pages.length;
    let msg = n + (n === 1 ? " page" : " pages") + " read as print";
    if (a.warnings > 0) {
      msg += "; " + a.warnings + (a.warnings === 1 ? " warning" : " warnings") +
             (a.firstWarnings && a.firstWarnings.length ? ": " + a.firstWarnings[0] : "");
    }
    status.textContent = msg + ".";
  }

  file.addEventListener("change", () => {
    const f = file.files[0];
    chosen.textContent = f ? "Chosen: " + f.name : "No braille file chosen.";
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    clearError();
    const f = file.files[0];
    if (!f) {
      showError("Choose a braille file first: an embosser file or BRF (.brf) or a PEF book (.pef).");
      file.focus();
      return;
    }
    if (inFlight) inFlight.abort();
    const ctrl = new AbortController();
    inFlight = ctrl;
    const data = new FormData();
    data.append("code", document.getElementById("read-code").value);
    data.append("grade", document.getElementById("read-grade").value);
    data.append("document", f, f.name);
    status.textContent = "Reading " + f.name + "…";
    form.setAttribute("aria-busy", "true");
    try {
      const response = await fetch("/print", { method: "POST", body: data, signal: ctrl.signal });
      const body = await response.text();
      if (ctrl !== inFlight) return;
      if (!response.ok) {
        showError(body.trim() || "The braille could not be read (status " + response.status + ").");
        return;
      }
      draw(JSON.parse(body));
    } catch (e) {
      if (e.name !== "AbortError") showError("The studio did not answer: " + e.message);
    } finally {
      if (ctrl === inFlight) {
        inFlight = null;
        form.removeAttribute("aria-busy");
      }
    }
  });
})();
