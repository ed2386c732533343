// The studio page: sends the form to /pages and shows the braille pages
// beside the print; the same form to /brf and /pef for the downloads.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const form = $("studio"), text = $("text"), file = $("file");
  const status = $("status"), errorBox = $("error"), pagesEl = $("pages"), nav = $("goto");
  let shown = null;        // the last pages answer
  let controller = null;   // the request in flight, aborted by a newer one
  let timer = 0;
  const LIMIT = 20 * 1024 * 1024;  // the server's upload limit

  function say(message) { status.textContent = message; }
  function showError(message) {
    errorBox.textContent = message;
    errorBox.hidden = false;
  }
  function clearError() { errorBox.hidden = true; errorBox.textContent = ""; }

  function hasDocument() { return file.files.length > 0 || text.value.trim() !== ""; }

  // The form as the server reads it; null (with the message shown) when a
  // number is out of its range.
  function formData() {
    const data = new FormData();
    if (file.files.length > 0 && file.files[0].size > LIMIT) {
      showError(file.files[0].name + " is larger than the 20 MB limit.");
      say("Not translated: the document is too large.");
      return null;
    }
    if (file.files.length > 0) data.append("document", file.files[0], file.files[0].name);
    else data.append("document", new Blob([text.value], { type: "text/plain" }), "pasted.txt");
    for (const id of ["code", "grade", "width", "length", "header"]) {
      const el = $(id);
      if (el.type === "number") {
        const v = Number(el.value);
        let lo = Number(el.min), hi = Number(el.max);
        if (id === "length") [lo, hi] = $("header").value === "3" ? [3, 33] : [2, 32];
        const ok = el.value !== "" && Number.isInteger(v) && ((v >= lo && v <= hi) || (id === "length" && v === 0));
        if (!ok) {
          showError(el.labels[0].textContent + ": give a whole number in that range.");
          say("Not translated: a setting is out of range.");
          return null;
        }
      }
      data.append(id, el.value);
    }
    return data;
  }

  async function plainError(response) {
    const body = (await response.text()).trim();
    return body || ("The server answered " + response.status);
  }

  async function render() {
    if (!hasDocument()) {
      say("Paste some text or choose a file first.");
      return;
    }
    const data = formData();
    if (!data) return;
    if (controller) controller.abort();
    controller = new AbortController();
    const mine = controller;
    clearError();
    say("Translating…");
    form.setAttribute("aria-busy", "true");
    try {
      const response = await fetch("/pages", { method: "POST", body: data, signal: mine.signal });
      if (!response.ok) {
        const message = await plainError(response);
        if (mine !== controller) return;
        shown = null;
        pagesEl.replaceChildren();
        nav.hidden = true;
        showError(message);
        say("The document could not be translated: " + message);
        return;
      }
      const answer = await response.json();
      if (mine !== controller) return;
      shown = answer;
      draw(answer);
    } catch (e) {
      if (e.name !== "AbortError") {
        showError("The studio could not be reached: " + e.message);
        say("The studio could not be reached.");
      }
    } finally {
      if (mine === controller) form.removeAttribute("aria-busy");
    }
  }

  function printPagesOf(answer, n) {
    const list = [];
    for (const u of answer.units)
      if (u.first <= n && n <= u.last)
        for (const p of u.print) if (!list.includes(p)) list.push(p);
    return list;
  }

  function draw(answer) {
    const frag = document.createDocumentFragment();
    answer.pages.forEach((lines, i) => {
      const n = i + 1;
      const section = document.createElement("section");
      section.className = "page";
      section.id = "braille-page-" + n;
      section.tabIndex = -1;
      const h = document.createElement("h2");
      h.id = "braille-page-" + n + "-title";
      const pp = printPagesOf(answer, n);
      h.textContent = "Braille page " + n + (pp.length ? (pp.length > 1 ? ", print pages " + pp[0] + " to " + pp[pp.length - 1] : ", print page " + pp[0]) : "");
      section.setAttribute("aria-labelledby", h.id);
      const pre = document.createElement("pre");
      pre.className = "braille";
      pre.setAttribute("aria-label", "Braille of page " + n);
      pre.textContent = lines.join("\n");
      const print = document.createElement("div");
      print.className = "print";
      print.setAttribute("aria-label", "Print text of braille page " + n);
      let lastPrint = null;
      for (const u of answer.units) {
        if (u.first > n || u.last < n || u.text === "") continue;
        const label = u.print.length ? u.print[u.print.length - 1] : null;
        if (label !== null && label !== lastPrint) {
          const tag = document.createElement("p");
          tag.className = "pp";
          tag.textContent = "Print page " + u.print.join(", ");
          print.append(tag);
          lastPrint = label;
        }
        const p = document.createElement("p");
        p.textContent = u.text;
        print.append(p);
      }
      section.append(h, pre, print);
      frag.append(section);
    });
    pagesEl.replaceChildren(frag);
    nav.hidden = answer.pages.length === 0;
    $("braille-page").max = String(answer.pages.length);
    const prints = [];
    for (const u of answer.units) for (const p of u.print) if (!prints.includes(p)) prints.push(p);
    let message = answer.pages.length + (answer.pages.length === 1 ? " braille page" : " braille pages");
    message += prints.length ? ", print pages " + prints[0] + " to " + prints[prints.length - 1] : ", no print page numbers";
    if (answer.warnings > 0) message += "; " + answer.warnings + (answer.warnings === 1 ? " warning: " : " warnings, the first: ") + answer.firstWarnings[0];
    say(message + ".");
  }

  function goToPage(n, what) {
    const section = $("braille-page-" + n);
    if (!section) return false;
    section.scrollIntoView({ block: "start" });
    section.focus();
    say("Braille page " + n + (what ? ", " + what : "") + ".");
    return true;
  }

  $("goto-braille").addEventListener("submit", (e) => {
    e.preventDefault();
    const v = Number($("braille-page").value);
    if (!shown || !Number.isInteger(v) || !goToPage(v, ""))
      say("There is no braille page " + $("braille-page").value + (shown ? "; pages 1 to " + shown.pages.length + "." : "."));
  });

  $("goto-print").addEventListener("submit", (e) => {
    e.preventDefault();
    const want = $("print-page").value.trim();
    const unit = shown && shown.units.find((u) => u.print.some((p) => p.toLowerCase() === want.toLowerCase()));
    if (!unit) {
      say("There is no print page " + want + " in this document.");
      return;
    }
    goToPage(unit.first, "where print page " + want + " begins");
  });

  async function download(kind) {
    if (!hasDocument()) {
      say("Paste some text or choose a file first.");
      return;
    }
    const data = formData();
    if (!data) return;
    clearError();
    say(kind === "pef" ? "Making the PEF…" : "Making the embosser file…");
    try {
      const response = await fetch("/" + kind, { method: "POST", body: data });
      if (!response.ok) {
        const message = await plainError(response);
        showError(message);
        say("No file: " + message);
        return;
      }
      const blob = await response.blob();
      const cd = response.headers.get("Content-Disposition") || "";
      const m = /filename="([^"]+)"/.exec(cd);
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = m ? m[1] : "document." + kind;
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
      say("Downloaded " + a.download + ".");
    } catch (e) {
      showError("The studio could not be reached: " + e.message);
      say("The studio could not be reached.");
    }
  }

  function soon(ms) {
    clearTimeout(timer);
    timer = setTimeout(render, ms);
  }

  form.addEventListener("submit", (e) => {
    e.preventDefault();
    clearTimeout(timer);
    render();
  });
  for (const id of ["code", "grade", "width", "length", "header"]) $(id).addEventListener("change", () => soon(0));
  file.addEventListener("change", () => soon(0));
  text.addEventListener("input", () => { if (file.files.length === 0) soon(800); });
  $("clear-file").addEventListener("click", () => {
    file.value = "";
    say("The pasted text is used.");
    soon(0);
  });
  // A file dropped anywhere on the page is the document, as if chosen.
  document.addEventListener("dragover", (e) => {
    if (e.dataTransfer && [...e.dataTransfer.types].includes("Files")) e.preventDefault();
  });
  document.addEventListener("drop", (e) => {
    if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    file.files = e.dataTransfer.files;
    soon(0);
  });
  $("download-brf").addEventListener("click", () => download("brf"));
  $("download-pef").addEventListener("click", () => download("pef"));
})();
