// The studio page: sends the form to /pages and shows the braille pages
// beside the print, line by line; the same form to /brf and /pef for the
// downloads.
//
// The pages are windowed: every page row has one height, measured from the
// first row drawn, and only the rows in view (and a few either side) are in
// the document, so a book of thousands of pages holds no more of the page
// than a short one. A row is drawn from the answer by drawRow(n): the
// braille by brailleLines(n) beside the print each line came from (below,
// "The print line by line").
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const form = $("studio"), text = $("text"), file = $("file");
  const status = $("status"), errorBox = $("error"), pagesEl = $("pages"), win = $("pages-window");
  const nav = $("goto"), staleBox = $("stale"), progressBox = $("progress-box"), progress = $("progress");
  const OPTIONS = ["code", "grade", "width", "length", "header"];
  const VIEW = ["cells", "zoom", "contrast"];
  const STORE = "qorstudio.v1";
  const LIMIT = 20 * 1024 * 1024;  // the server's upload limit
  const STORE_LIMIT = 3 * 1024 * 1024;  // the largest file kept for next time
  // Braille ASCII by dot pattern (bit 0 dot 1 ... bit 5 dot 6).
  const ASCII = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";

  let shown = null;       // the last good pages answer, and the key it was asked with
  let shownKey = "";
  let chosen = null;      // the chosen file: {name, blob}, read when chosen
  let codedOf = null;     // the file whose coded text the text field holds, being edited
  let busy = null;        // the key of the request in flight
  let queued = false;     // a render asked for while one is in flight
  let timer = 0;
  let rowH = 0;           // the height of every page row
  let current = 1;        // the page the reader is at
  const rows = new Map(); // page number -> its row in the document
  let hits = [], hit = -1, hitQuery = null;

  // Announcements: the status once per result, the alert once per error.
  function say(message) { status.textContent = message; }
  function showError(message, field) {
    errorBox.textContent = message;
    errorBox.hidden = false;
    if (field) {
      field.setAttribute("aria-invalid", "true");
      field.setAttribute("aria-describedby", "error");
      field.focus();
    }
  }
  function clearError() {
    errorBox.hidden = true;
    errorBox.textContent = "";
    for (const el of document.querySelectorAll("[aria-invalid]")) {
      el.removeAttribute("aria-invalid");
      el.removeAttribute("aria-describedby");
    }
  }

  function hasDocument() { return chosen !== null || text.value.trim() !== ""; }

  // ---- Remembered options and document -------------------------------------

  function remember() {
    const saved = { options: {}, view: {} };
    for (const id of OPTIONS) saved.options[id] = $(id).value;
    for (const id of VIEW) saved.view[id] = $(id).type === "checkbox" ? $(id).checked : $(id).value;
    saved.text = text.value;
    if (codedOf) saved.codedOf = codedOf;
    if (chosen && chosen.data !== undefined) saved.file = { name: chosen.name, data: chosen.data };
    try {
      localStorage.setItem(STORE, JSON.stringify(saved));
    } catch (e) {
      // Over the browser's quota: the options and the text at least.
      delete saved.file;
      try { localStorage.setItem(STORE, JSON.stringify(saved)); } catch (e2) { /* storage refused */ }
    }
  }

  function restore() {
    let saved = null;
    try { saved = JSON.parse(localStorage.getItem(STORE) || "null"); } catch (e) { saved = null; }
    if (!saved) return false;
    for (const id of OPTIONS) if (saved.options && saved.options[id] !== undefined) $(id).value = saved.options[id];
    for (const id of VIEW) {
      if (!saved.view || saved.view[id] === undefined) continue;
      if ($(id).type === "checkbox") $(id).checked = !!saved.view[id];
      else $(id).value = saved.view[id];
    }
    text.value = saved.text || "";
    if (typeof saved.codedOf === "string") setCodedOf(saved.codedOf);
    if (saved.file && typeof saved.file.data === "string") {
      const bytes = Uint8Array.from(atob(saved.file.data), (ch) => ch.charCodeAt(0));
      setChosen(saved.file.name, new Blob([bytes]), saved.file.data);
    }
    return hasDocument();
  }

  function base64(buffer) {
    const bytes = new Uint8Array(buffer);
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  // ---- The document ----------------------------------------------------------

  // The text field holds the coded text of the file name (null: pasted text).
  function setCodedOf(name) {
    codedOf = name;
    $("text-label").textContent = name === null ? "Paste text (the braille follows as you type)"
      : "The print of " + name + ", as coded text (the braille follows as you type)";
    if (name === null) return;
    $("chosen").textContent = "Editing the print of " + name + " in the text field above.";
    $("clear-file").textContent = "Use pasted text instead";
    $("clear-file").hidden = false;
  }

  function setChosen(name, blob, data) {
    if (codedOf) text.value = "";
    setCodedOf(null);
    $("clear-file").textContent = "Use the pasted text instead of the file";
    chosen = { name, blob, data, version: (chosen ? chosen.version : 0) + 1 };
    $("chosen").textContent = "Document: " + name + " (" + sizeText(blob.size) + ").";
    $("clear-file").hidden = false;
  }

  function sizeText(n) {
    return n < 1024 ? n + " bytes" : n < 1048576 ? Math.round(n / 1024) + " KB" : (n / 1048576).toFixed(1) + " MB";
  }

  // A file chosen or dropped is read at once, and the chooser emptied, so
  // that choosing the same file again reads it again.
  async function takeFile(f) {
    file.value = "";
    if (f.size > LIMIT) {
      showError(f.name + " is larger than the 20 MB limit.", file);
      return;
    }
    let buffer;
    try {
      buffer = await f.arrayBuffer();
    } catch (e) {
      showError("Cannot read " + f.name + ": " + e.message, file);
      return;
    }
    setChosen(f.name, new Blob([buffer]), buffer.byteLength <= STORE_LIMIT ? base64(buffer) : undefined);
    remember();
    soon(0);
  }

  // The form as the server reads it; null (with the field marked and the
  // message shown) when a number is out of its range.
  function formData() {
    const data = new FormData();
    if (chosen) data.append("document", chosen.blob, chosen.name);
    else data.append("document", new Blob([text.value], { type: "text/plain" }),
      codedOf ? codedOf.replace(/\.[^.]*$/, "") + ".txt" : "pasted.txt");
    if (!chosen && codedOf) data.append("coded", "1");
    for (const id of OPTIONS) {
      const el = $(id);
      if (el.type === "number") {
        const v = Number(el.value);
        let lo = Number(el.min), hi = Number(el.max);
        if (id === "length") [lo, hi] = $("header").value === "3" ? [3, 33] : [2, 32];
        const ok = el.value !== "" && Number.isInteger(v) && ((v >= lo && v <= hi) || (id === "length" && v === 0));
        if (!ok) {
          showError(el.labels[0].textContent + ": give a whole number in that range.", el);
          return null;
        }
      }
      data.append(id, el.value);
    }
    return data;
  }

  // What a request would ask for: the same key, the same answer.
  function requestKey() {
    return JSON.stringify([chosen ? ["file", chosen.name, chosen.version] : ["text", codedOf, text.value],
      OPTIONS.map((id) => $(id).value)]);
  }

  async function plainError(response) {
    const body = (await response.text()).trim();
    return body || ("The server answered " + response.status);
  }

  // ---- Jobs: one at a time, a progress bar past a second ----------------------

  let jobs = 0, progressTimer = 0;
  function jobStarted(label) {
    if (jobs++ === 0) {
      for (const id of ["download-brf", "download-pef"]) $(id).disabled = true;
      progressTimer = setTimeout(() => { progressBox.hidden = false; }, 1000);
    }
    $("progress-label").textContent = label;
    progress.removeAttribute("value");
  }
  function jobEnded() {
    if (--jobs > 0) return;
    clearTimeout(progressTimer);
    progressBox.hidden = true;
    for (const id of ["download-brf", "download-pef"]) $(id).disabled = false;
  }

  // The answer's body, read with the progress bar showing how much is in.
  async function readBody(response) {
    const total = Number(response.headers.get("Content-Length")) || 0;
    if (!response.body || !total) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    progress.max = total;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      progress.value = got;
    }
    const all = new Uint8Array(got);
    let at = 0;
    for (const p of parts) { all.set(p, at); at += p.length; }
    return all;
  }

  async function render(pressed) {
    if (!hasDocument()) {
      say("Paste some text or choose a file first.");
      return;
    }
    clearError();
    const key = requestKey();
    if (busy !== null) {
      // The same request already on its way is not sent again; another is
      // sent when the one in flight has come back.
      if (key !== busy) queued = true;
      return;
    }
    if (pressed && key === shownKey && !pagesEl.classList.contains("stale")) {
      say(status.textContent);  // the same pages: their result again, no request
      return;
    }
    const data = formData();
    if (!data) return;
    remember();
    busy = key;
    jobStarted("Translating…");
    form.setAttribute("aria-busy", "true");
    try {
      const response = await fetch("/pages", { method: "POST", body: data });
      if (!response.ok) {
        failed(await plainError(response));
        return;
      }
      const answer = JSON.parse(new TextDecoder().decode(await readBody(response)));
      shown = answer;
      shownKey = key;
      draw(answer);
    } catch (e) {
      failed("The studio could not be reached: " + e.message);
    } finally {
      busy = null;
      form.removeAttribute("aria-busy");
      jobEnded();
      if (queued) {
        queued = false;
        if (requestKey() !== shownKey) render(false);
      }
    }
  }

  // A failure keeps the last good pages, marked as from before with the
  // settings they were made with.
  function failed(message) {
    showError(message);
    if (!shown) {
      say("");
      return;
    }
    pagesEl.classList.add("stale");
    const s = shown.settings;
    staleBox.textContent = "The pages below are from before the last change, not from the document and options now chosen (" +
      (s.code === "ueb" ? "UEB" : "British braille") + ", grade " + s.grade + ", " + s.width + " cells by " +
      s.length + " lines): " + message;
    staleBox.hidden = false;
  }

  // ---- Drawing ----------------------------------------------------------------

  function pageTitle(n) {
    const pp = alignedPrintPages(n);
    return "Braille page " + n + (pp.length ? (pp.length > 1 ? ", print pages " + pp[0] + " to " + pp[pp.length - 1] : ", print page " + pp[0]) : "");
  }

  function brailleLines(n) { return shown.pages[n - 1]; }

  function asShown(line) {
    if ($("cells").value !== "ascii") return line;
    let out = "";
    for (const ch of line) {
      const c = ch.codePointAt(0) - 0x2800;
      out += c >= 0 && c < 64 ? ASCII[c] : ch;
    }
    return out;
  }

  // Text with the current search's matches marked.
  function appendMarked(el, s, query, isCurrent) {
    if (!query) {
      el.append(s);
      return;
    }
    const hay = query.fold ? s.toLowerCase() : s;
    let at = 0;
    for (let i; (i = hay.indexOf(query.needle, at)) >= 0; at = i + query.needle.length) {
      el.append(s.slice(at, i));
      const m = document.createElement("mark");
      m.textContent = s.slice(i, i + query.needle.length);
      if (isCurrent && isCurrent(i)) m.className = "current";
      el.append(m);
    }
    el.append(s.slice(at));
  }

  // ---- The print line by line --------------------------------------------------
  //
  // An answer with "print" and "spans" (the studio's own pages) has, for each
  // braille line, the words [first, last) of the print it came from; the
  // print is blocks (headings, paragraphs, list items, table rows, page
  // turns) of runs of words, each word with its number. A row shows its
  // page's braille lines beside the print of those words, and a line and
  // its print light up together: hovering or focusing a braille line lights
  // its words, hovering or focusing print lights the lines it is on.

  // The words [a, b) of page n's lines, or null for a page with none.
  function pageWords(n) {
    let a = Infinity, b = -Infinity;
    for (const s of shown.spans[n - 1] || []) if (s) { a = Math.min(a, s[0]); b = Math.max(b, s[1]); }
    return a < b ? [a, b] : null;
  }

  // The words shown beside page n: its lines' words, and what stands
  // between them and the page before's (a page turn, codes).
  function pagePrintWords(n) {
    const r = pageWords(n);
    if (!r) return null;
    for (let m = n - 1; m >= 1; --m) {
      const before = pageWords(m);
      if (before) return [Math.min(before[1], r[0]), r[1]];
    }
    return [0, r[1]];
  }

  // The first block that ends after word w.
  function blockAfter(w) {
    let lo = 0, hi = shown.print.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (shown.print[mid].z <= w) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The print pages of braille page n: the one its first word is on, and
  // those that begin on it.
  function alignedPrintPages(n) {
    const r = pageWords(n);
    const list = [];
    if (!r) return list;
    let at = null;
    for (const [w, label] of shown.turns) {
      if (w <= r[0]) at = label;
      else if (w < r[1]) { if (at !== null && !list.includes(at)) list.push(at); at = label; }
      else break;
    }
    if (at !== null && !list.includes(at)) list.push(at);
    return list;
  }

  // The braille page whose words hold word w (the first after it, else).
  function pageOfWord(w) {
    for (let n = 1; n <= shown.pages.length; ++n) {
      const r = pageWords(n);
      if (r && w < r[1]) return n;
    }
    return shown.pages.length;
  }

  // The words of run x, each [word, number].
  function runWords(x) {
    const out = [];
    let k = 0;
    for (const t of x.t.split(" ")) if (t !== "") out.push([t, x.w[k++]]);
    return out;
  }

  // The print words of a line's span, as text for its label.
  function spanText(span) {
    if (!span) return "";
    const words = [];
    for (let k = blockAfter(span[0]); k < shown.print.length && shown.print[k].a < span[1]; ++k) {
      const b = shown.print[k];
      const runs = b.c ? b.c.flat() : b.i || [];
      if (b.k === "pt") words.push("print page " + b.t);
      for (const x of runs) for (const [t, w] of runWords(x)) if (w >= span[0] && w < span[1]) words.push(t);
    }
    return words.join(" ");
  }

  // A run's words in the element el, those in [a, b) only; each word a span
  // that names its number, marked when found (in marks, the current match
  // the word current).
  function appendRun(el, x, a, b, marks, current) {
    if (x.e === "nl") { el.append(document.createElement("br")); return; }
    if (x.e === "pt") {
      const tag = document.createElement("span");
      tag.className = "pp";
      tag.dataset.w = String(x.w[0]);
      tag.textContent = "[print page " + x.t + "]";
      el.append(" ", tag, " ");
      return;
    }
    let into = el;
    const wrap = { i: "em", b: "strong", u: "u", c: "code", img: "span", ref: "sup" };
    for (const e of (x.e && !wrap[x.e] ? x.e : x.e ? [x.e] : [])) {
      const tag = document.createElement(wrap[e] || (e === "b" ? "strong" : e === "u" ? "u" : "em"));
      into.append(tag);
      into = tag;
    }
    if (x.e === "img") { into.className = "img"; into.append("[image: "); }
    let any = false;
    for (const [t, w] of runWords(x)) {
      if (w < a || w >= b) continue;
      const word = document.createElement("span");
      word.dataset.w = String(w);
      if (marks && marks.has(w)) {
        const m = document.createElement("mark");
        m.textContent = t;
        if (w === current) m.className = "current";
        word.append(m);
      } else {
        word.textContent = t;
      }
      if (any || el.childNodes.length) into.append(" ");
      into.append(word);
      any = true;
    }
    if (x.e === "img") into.append("]");
    if (!any && into !== el) into.remove();
  }

  // The print of words [a, b) into el: the blocks they are in, headings as
  // headings, list items as a list, table rows as a table.
  function printOfWords(el, a, b, query, current) {
    let list = null, table = null;
    for (let k = blockAfter(a); k < shown.print.length && shown.print[k].a < b; ++k) {
      const blk = shown.print[k];
      const marks = query ? blockMatches(blk, query).marks : null;
      if (blk.k !== "li") list = null;
      if (blk.k !== "row") table = null;
      let node;
      if (blk.k === "pt") {
        node = document.createElement("p");
        node.className = "pp";
        node.dataset.w = String(blk.a);
        node.textContent = "Print page " + blk.t;
      } else if (blk.k === "row") {
        if (!table) { table = document.createElement("table"); el.append(table); }
        const tr = document.createElement("tr");
        for (const cell of blk.c) {
          const td = document.createElement("td");
          for (const x of cell) appendRun(td, x, -Infinity, Infinity, marks, current);
          tr.append(td);
        }
        table.append(tr);
        tr.tabIndex = -1;
        tr.dataset.a = String(blk.a);
        tr.dataset.z = String(blk.z);
        tr.className = "pblock";
        continue;
      } else {
        if (blk.k === "h") node = document.createElement(blk.l <= 1 ? "h3" : "h4");
        else if (blk.k === "li") node = document.createElement("li");
        else if (blk.k === "code") node = document.createElement("pre");
        else node = document.createElement("p");
        if (blk.k === "li" && blk.b) {
          const label = document.createElement("span");
          label.className = "label";
          label.textContent = blk.b + " ";
          node.append(label);
        }
        if (blk.k === "li") node.style.marginLeft = (blk.l || 0) * 1.5 + "rem";
        if (blk.a < a) node.append("…");
        for (const x of blk.i || []) appendRun(node, x, a, b, marks, current);
        if (blk.z > b) node.append(" …");
      }
      node.classList.add("pblock");
      node.tabIndex = -1;
      node.dataset.a = String(blk.a);
      node.dataset.z = String(blk.z);
      if (blk.q) node.style.marginLeft = blk.q * 1.5 + "rem";
      if (blk.k === "li") {
        if (!list) { list = document.createElement("ul"); list.className = "plist"; el.append(list); }
        list.append(node);
      } else {
        el.append(node);
      }
    }
    const first = el.querySelector(".pblock");
    if (first) first.tabIndex = 0;
  }

  // Lights the braille lines of a row whose spans meet [a, b), and the print
  // words of those lines; none for a null range.
  function light(row, a, b) {
    for (const el of row.querySelectorAll(".lit")) el.classList.remove("lit");
    if (a === null) return;
    const n = Number(row.dataset.page);
    const spans = shown.spans[n - 1] || [];
    let lo = Infinity, hi = -Infinity;
    row.querySelectorAll(".bl").forEach((line, i) => {
      const s = spans[i];
      if (s && s[0] < b && a < s[1]) {
        line.classList.add("lit");
        lo = Math.min(lo, s[0]);
        hi = Math.max(hi, s[1]);
      }
    });
    const print = row.querySelector(".print");
    let firstLit = null;
    for (const w of print.querySelectorAll("[data-w]")) {
      const v = Number(w.dataset.w);
      if (v >= lo && v < hi) { w.classList.add("lit"); firstLit = firstLit || w; }
    }
    // The print beside the line in view within its own box, the window unmoved.
    if (firstLit) {
      const box = print.getBoundingClientRect(), r = firstLit.getBoundingClientRect();
      if (r.top < box.top || r.bottom > box.bottom) print.scrollTop += r.top - box.top - box.height / 3;
    }
  }

  function lineRange(row, line) {
    const s = (shown.spans[Number(row.dataset.page) - 1] || [])[Number(line.dataset.line)];
    return s ? [s[0], s[1]] : [null, null];
  }

  // Hover and focus, pointer and keyboard: what is under them lights up.
  function wireAlignment(row) {
    const lit = (target) => {
      const line = target.closest(".bl");
      if (line) return light(row, ...lineRange(row, line));
      const word = target.closest("[data-w]");
      if (word) return light(row, Number(word.dataset.w), Number(word.dataset.w) + 1);
      const blk = target.closest(".pblock");
      if (blk) return light(row, Number(blk.dataset.a), Number(blk.dataset.z));
      return undefined;
    };
    row.addEventListener("mouseover", (e) => lit(e.target));
    row.addEventListener("focusin", (e) => lit(e.target));
    row.addEventListener("mouseleave", () => { if (!row.contains(document.activeElement)) light(row, null, null); });
    row.addEventListener("click", (e) => {
      const target = e.target.closest(".bl, .pblock");
      if (target) target.focus({ preventScroll: true });
    });
    // Up and Down move the focus through the lines, or through the print's
    // blocks; Home and End to the first and the last.
    row.addEventListener("keydown", (e) => {
      const el = e.target.closest(".bl, .pblock");
      if (!el || e.altKey || e.ctrlKey || e.metaKey) return;
      const all = [...row.querySelectorAll(el.classList.contains("bl") ? ".bl" : ".pblock")];
      let i = all.indexOf(el);
      if (e.key === "ArrowDown") i = Math.min(all.length - 1, i + 1);
      else if (e.key === "ArrowUp") i = Math.max(0, i - 1);
      else if (e.key === "Home") i = 0;
      else if (e.key === "End") i = all.length - 1;
      else return;
      e.preventDefault();
      for (const other of all) other.tabIndex = -1;
      all[i].tabIndex = 0;
      all[i].focus({ preventScroll: true });
    });
  }

  function drawRow(n) {
    const row = document.createElement("article");
    row.className = "page aligned";
    row.id = "braille-page-" + n;
    row.dataset.page = String(n);
    row.tabIndex = -1;
    row.style.top = (n - 1) * rowH + "px";
    const h = document.createElement("h2");
    h.id = "braille-page-" + n + "-title";
    h.textContent = pageTitle(n);
    row.setAttribute("aria-labelledby", h.id);
    const pre = document.createElement("pre");
    pre.className = "braille";
    pre.setAttribute("role", "group");
    pre.setAttribute("aria-label", "Braille of page " + n + ": Up and Down go through its lines");
    const lines = brailleLines(n);
    const spans = shown.spans[n - 1] || [];
    const now = hits[hit];
    const q = hitQuery && hitQuery.kind !== "print" ? hitQuery : null;
    lines.forEach((line, i) => {
      if (i) pre.append("\n");
      // Each line a short label, and the print it came from, for speech;
      // never its dot names.
      const span = document.createElement("span");
      span.className = "bl";
      span.dataset.line = String(i);
      span.tabIndex = i === 0 ? 0 : -1;
      span.setAttribute("role", "img");
      const said = spanText(spans[i]);
      span.setAttribute("aria-label", "braille line " + (i + 1) + " of page " + n + (said ? ": " + said : ""));
      appendMarked(span, asShown(line), q && { needle: asShown(q.needle), fold: false },
        (at) => now && now.page === n && now.line === i && now.at === at);
      pre.append(span);
    });
    const print = document.createElement("div");
    print.className = "print";
    print.setAttribute("role", "group");
    print.setAttribute("aria-label", "Print beside braille page " + n);
    const r = pagePrintWords(n);
    const pq = hitQuery && hitQuery.kind === "print" ? hitQuery : null;
    if (r) printOfWords(print, r[0], r[1], pq, now && now.page === n ? now.w : null);
    if (!print.querySelector(".pblock")) print.tabIndex = 0;
    row.append(h, pre, print);
    wireAlignment(row);
    return row;
  }

  // A block's words as one text, one blank apart, and where each begins;
  // the matches of a print query in it: the word each begins in, and every
  // word a match covers (marks).
  function blockMatches(blk, q, max) {
    let text = "";
    const at = [];
    for (const x of blk.c ? blk.c.flat() : blk.i || []) {
      if (x.e === "nl" || x.e === "pt") continue;
      for (const [t, w] of runWords(x)) {
        if (text) text += " ";
        at.push([text.length, w]);
        text += t.toLowerCase();
      }
    }
    const wordAt = (i) => {
      let lo = 0, hi = at.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (at[mid][0] <= i) lo = mid + 1; else hi = mid; }
      return lo - 1;
    };
    const starts = [], marks = new Set();
    for (let i = text.indexOf(q.needle); i >= 0 && (!max || starts.length < max); i = text.indexOf(q.needle, i + q.needle.length)) {
      const k = wordAt(i);
      starts.push(at[k][1]);
      for (let j = k; j <= wordAt(i + q.needle.length - 1); ++j) marks.add(at[j][1]);
    }
    return { starts, marks };
  }

  // Every match of a print query: its page and the word it begins in.
  function findAllAligned(q, max) {
    const found = [];
    const starts = [];
    for (let n = 1; n <= shown.pages.length; ++n) { const r = pageWords(n); if (r) starts.push([r[0], n]); }
    const pageOf = (w) => {
      let lo = 0, hi = starts.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (starts[mid][0] <= w) lo = mid + 1; else hi = mid; }
      return lo > 0 ? starts[lo - 1][1] : 1;
    };
    for (const b of shown.print) {
      if (found.length >= max) break;
      for (const w of blockMatches(b, q, max - found.length).starts) found.push({ page: pageOf(w), w });
    }
    return found;
  }


  // Sets the row height from a row of the first page drawn alone.
  function measure() {
    if (!shown || shown.pages.length === 0) return;
    const lines = shown.pages.reduce((m, p) => Math.max(m, p.length), 1);
    const cells = shown.pages.reduce((m, p) => p.reduce((w, l) => Math.max(w, [...l].length), m), 10);
    pagesEl.style.setProperty("--lines", String(lines));
    pagesEl.style.setProperty("--cells", String(cells));
    const zoom = $("zoom").value;
    pagesEl.classList.toggle("fit", zoom === "fit");
    if (zoom === "fit") pagesEl.style.removeProperty("--braille-size");
    else pagesEl.style.setProperty("--braille-size", 1.3 * Number(zoom) + "rem");
    // A cell's width in the braille font, for fitting a line to the window.
    const probeCells = document.createElement("pre");
    probeCells.className = "braille";
    probeCells.style.cssText = "position:absolute;visibility:hidden;font-size:100px;height:auto;padding:0;border:0";
    const cellSpan = document.createElement("span");
    cellSpan.textContent = asShown("\u283F".repeat(20)) + "\n" + "M".repeat(20);
    probeCells.append(cellSpan);
    win.append(probeCells);
    pagesEl.style.setProperty("--cell-em", String(cellSpan.getBoundingClientRect().width / 2000));
    probeCells.remove();
    for (const r of rows.values()) r.remove();
    rows.clear();
    rowH = 0;
    const probe = drawRow(1);
    probe.style.visibility = "hidden";
    win.append(probe);
    pagesEl.style.setProperty("--print-h", probe.querySelector("pre").offsetHeight + "px");
    rowH = Math.ceil(probe.getBoundingClientRect().height);
    probe.remove();
    // Room below the last page, so that it too can come to the top.
    win.style.height = rowH * shown.pages.length + Math.max(0, window.innerHeight - rowH) + "px";
  }

  // Draws the rows in view and a few either side; the focused row stays.
  function paint() {
    if (!shown || rowH === 0) return;
    const top = win.getBoundingClientRect().top;
    const total = shown.pages.length;
    const first = Math.max(1, Math.floor(-top / rowH) + 1 - 2);
    const last = Math.min(total, Math.ceil((window.innerHeight - top) / rowH) + 2);
    const keep = document.activeElement && document.activeElement.closest ? document.activeElement.closest(".page") : null;
    for (const [n, r] of rows)
      if ((n < first || n > last) && r !== keep) {
        r.remove();
        rows.delete(n);
      }
    for (let n = first; n <= last; ++n) {
      if (rows.has(n)) continue;
      const r = drawRow(n);
      r.style.top = (n - 1) * rowH + "px";
      let after = null;  // the rows kept in page order, for the keyboard
      for (const [m, other] of rows) if (m > n && (!after || m < Number(after.id.slice(13)))) after = other;
      win.insertBefore(r, after);
      rows.set(n, r);
    }
    // The reader is at the page whose row is at the top of the window.
    const at = Math.min(total, Math.max(1, Math.floor((4 - top) / rowH) + 1));
    if (at !== current) setCurrent(at);
  }

  function setCurrent(n) {
    current = n;
    const pp = alignedPrintPages(n);
    $("where").textContent = "At braille page " + n + " of " + shown.pages.length + (pp.length ? ", print page " + pp[0] : "");
  }

  function redraw() {
    if (!shown) return;
    const keepAt = current;
    measure();
    paint();
    if (keepAt > 1) scrollToPage(keepAt);
  }

  function draw(answer) {
    $("edit-coded").hidden = !(chosen && typeof answer.coded === "string");
    pagesEl.classList.remove("stale");
    staleBox.hidden = true;
    hits = [];
    hit = -1;
    hitQuery = null;
    nav.hidden = answer.pages.length === 0;
    $("braille-page").max = String(answer.pages.length);
    current = 0;
    measure();
    paint();
    if (answer.pages.length) setCurrent(Math.max(1, current));
    const prints = [];
    for (const [, p] of answer.turns) if (!prints.includes(p)) prints.push(p);
    let message = answer.pages.length + (answer.pages.length === 1 ? " braille page" : " braille pages");
    message += prints.length ? ", print pages " + prints[0] + " to " + prints[prints.length - 1] : ", no print page numbers";
    if (answer.warnings > 0) message += "; " + answer.warnings + (answer.warnings === 1 ? " warning: " : " warnings, the first: ") + answer.firstWarnings[0];
    say(message + ".");
  }

  function scrollToPage(n) {
    const y = win.getBoundingClientRect().top + window.scrollY + (n - 1) * rowH;
    window.scrollTo(0, y);
    paint();
  }

  function goToPage(n, what) {
    if (!shown || !Number.isInteger(n) || n < 1 || n > shown.pages.length) return false;
    scrollToPage(n);
    setCurrent(n);
    const row = rows.get(n);
    if (row) row.focus({ preventScroll: true });
    say("Braille page " + n + (what ? ", " + what : "") + ".");
    return true;
  }

  window.addEventListener("scroll", () => requestAnimationFrame(paint), { passive: true });
  window.addEventListener("resize", () => requestAnimationFrame(redraw));
  new ResizeObserver(() => {
    if (shown && String(win.offsetWidth) !== win.dataset.width) {
      win.dataset.width = String(win.offsetWidth);
      redraw();
    }
  }).observe(pagesEl);

  // ---- Going to pages ---------------------------------------------------------

  $("goto-braille").addEventListener("submit", (e) => {
    e.preventDefault();
    const field = $("braille-page");
    const v = Number(field.value);
    clearError();
    if (!goToPage(v, "")) {
      showError("There is no braille page " + field.value + (shown ? "; pages 1 to " + shown.pages.length + "." : "."), field);
    }
  });

  $("goto-print").addEventListener("submit", (e) => {
    e.preventDefault();
    const field = $("print-page");
    const want = field.value.trim();
    clearError();
    const same = (p) => p.toLowerCase() === want.toLowerCase();
    const turn = shown && shown.turns.find(([, label]) => same(label));
    if (!turn) {
      showError("There is no print page " + want + " in this document.", field);
      return;
    }
    goToPage(pageOfWord(turn[0]), "where print page " + want + " begins");
  });

  function step(by) {
    if (!shown) return;
    const n = Math.min(shown.pages.length, Math.max(1, current + by));
    goToPage(n, n === current && by !== 0 ? (by > 0 ? "the last page" : "the first page") : "");
  }
  $("prev-page").addEventListener("click", () => step(-1));
  $("next-page").addEventListener("click", () => step(1));
  document.addEventListener("keydown", (e) => {
    if (!e.altKey || e.ctrlKey || e.metaKey || !shown || nav.hidden) return;
    if (e.key === "PageDown" || e.key === "PageUp") {
      e.preventDefault();
      step(e.key === "PageDown" ? 1 : -1);
    }
  });

  // ---- Search -------------------------------------------------------------------

  // The query as Unicode braille (for the braille), or folded print; null
  // with the field marked when it is no braille.
  function parseQuery() {
    const field = $("search-text");
    const kind = $("search-in").value;
    const raw = field.value;
    if (raw.trim() === "") {
      showError("Type what to find.", field);
      return null;
    }
    if (kind === "print") return { kind, needle: raw.toLowerCase() };
    let cells = "";
    if (kind === "ascii") {
      for (const ch of raw.toUpperCase()) {
        const i = ASCII.indexOf(ch);
        if (i < 0) {
          showError("\"" + ch + "\" is no braille ASCII character.", field);
          return null;
        }
        cells += String.fromCodePoint(0x2800 + i);
      }
    } else {
      for (const cell of raw.trim().split(/[\s/]+/)) {
        let bits = 0;
        if (!/^([1-8]+|0)$/.test(cell)) {
          showError("\"" + cell + "\" is no cell: give its dots as digits 1 to 8 (0 for a blank cell), cells apart.", field);
          return null;
        }
        for (const d of cell) if (d !== "0") bits |= 1 << (Number(d) - 1);
        cells += String.fromCodePoint(0x2800 + bits);
      }
    }
    return { kind, needle: cells };
  }

  function findAll(q) {
    const found = [];
    const MAX = 10000;
    if (q.kind === "print") return findAllAligned(q, MAX);
    shown.pages.forEach((lines, p) => lines.forEach((line, l) => {
      for (let i = line.indexOf(q.needle); i >= 0 && found.length < MAX; i = line.indexOf(q.needle, i + q.needle.length))
        found.push({ page: p + 1, line: l, at: [...line.slice(0, i)].length });
    }));
    return found;
  }

  function search(by) {
    clearError();
    if (!shown) return;
    const q = parseQuery();
    if (!q) return;
    const same = hitQuery && hitQuery.kind === q.kind && hitQuery.needle === q.needle;
    if (!same) {
      hitQuery = q;
      hits = findAll(q);
      // From the page the reader is at.
      const idx = hits.findIndex((h) => h.page >= current);
      const start = idx < 0 ? hits.length : idx;
      hit = by > 0 ? start - 1 : start;
    }
    const what = q.kind === "print" ? "the print" : "the braille";
    if (hits.length === 0) {
      for (const r of rows.values()) r.remove();
      rows.clear();
      paint();
      showError("No match for " + $("search-text").value + " in " + what + ".", $("search-text"));
      return;
    }
    hit = (hit + by + hits.length) % hits.length;
    const h = hits[hit];
    for (const r of rows.values()) r.remove();
    rows.clear();
    goToPage(h.page, "match " + (hit + 1) + " of " + hits.length + (hits.length === 10000 ? " or more" : "") + " in " + what);
    $("search-text").focus();
    const mark = rows.get(h.page) && rows.get(h.page).querySelector("mark.current");
    if (mark) mark.scrollIntoView({ block: "nearest" });
  }

  // In braille the cells are the query's; in print, as typed.
  $("search").addEventListener("submit", (e) => {
    e.preventDefault();
    search(1);
  });
  $("search-text").addEventListener("keydown", (e) => {
    if (e.key === "Enter" && e.shiftKey) {
      e.preventDefault();
      search(-1);
    }
  });
  $("search-prev").addEventListener("click", () => search(-1));
  $("search-text").addEventListener("input", () => { hitQuery = null; });
  $("search-in").addEventListener("change", () => { hitQuery = null; });

  // ---- Downloads ------------------------------------------------------------------

  async function download(kind) {
    if (!hasDocument()) {
      say("Paste some text or choose a file first.");
      return;
    }
    clearError();
    const data = formData();
    if (!data) return;
    jobStarted(kind === "pef" ? "Making the PEF…" : "Making the embosser file…");
    try {
      const response = await fetch("/" + kind, { method: "POST", body: data });
      if (!response.ok) {
        showError("No file: " + await plainError(response));
        return;
      }
      const blob = new Blob([await readBody(response)]);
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
    } finally {
      jobEnded();
    }
  }

  // ---- Wiring -------------------------------------------------------------------------

  function soon(ms) {
    clearTimeout(timer);
    timer = setTimeout(() => render(false), ms);
  }

  function applyView() {
    document.documentElement.classList.toggle("contrast", $("contrast").checked);
    redraw();
  }

  form.addEventListener("submit", (e) => {
    e.preventDefault();
    clearTimeout(timer);
    render(true);
  });
  for (const id of OPTIONS) $(id).addEventListener("change", () => { remember(); soon(0); });
  for (const id of VIEW) $(id).addEventListener("change", () => { remember(); applyView(); });
  file.addEventListener("change", () => { if (file.files.length > 0) takeFile(file.files[0]); });
  // Typing re-renders after a pause, one request at a time.
  text.addEventListener("input", () => {
    remember();
    if (!chosen) soon(600);
  });
  // A structured document's print, as the coded text it was read into, in
  // the text field to edit: the braille follows the edits.
  $("edit-coded").addEventListener("click", () => {
    if (!chosen || !shown || typeof shown.coded !== "string") return;
    text.value = shown.coded;
    const name = chosen.name;
    chosen = null;
    file.value = "";
    setCodedOf(name);
    shownKey = requestKey();  // the pages shown are this text's
    $("edit-coded").hidden = true;
    remember();
    text.focus();
  });
  $("clear-file").addEventListener("click", () => {
    if (codedOf) text.value = "";
    setCodedOf(null);
    $("clear-file").textContent = "Use the pasted text instead of the file";
    chosen = null;
    file.value = "";
    $("chosen").textContent = "No file chosen: the pasted text is used.";
    $("clear-file").hidden = true;
    text.focus();
    remember();
    soon(0);
  });
  $("forget").addEventListener("click", () => {
    try { localStorage.removeItem(STORE); } catch (e) { /* nothing kept */ }
    say("The remembered document and options are forgotten.");
  });
  // A file dropped anywhere on the page is the document, as if chosen; the
  // drop zone shows where while one is dragged.
  const zone = $("dropzone");
  let dragDepth = 0;
  const dragsFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes("Files");
  document.addEventListener("dragenter", (e) => { if (dragsFiles(e)) { ++dragDepth; zone.classList.add("dragging"); } });
  document.addEventListener("dragleave", () => { if (--dragDepth <= 0) { dragDepth = 0; zone.classList.remove("dragging"); } });
  document.addEventListener("dragover", (e) => { if (dragsFiles(e)) e.preventDefault(); });
  document.addEventListener("drop", (e) => {
    dragDepth = 0;
    zone.classList.remove("dragging");
    if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    takeFile(e.dataTransfer.files[0]);
  });
  $("download-brf").addEventListener("click", () => download("brf"));
  $("download-pef").addEventListener("click", () => download("pef"));

  if (restore()) soon(0);
  document.documentElement.classList.toggle("contrast", $("contrast").checked);
})();
