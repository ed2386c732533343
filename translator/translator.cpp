#include "translator.h"

#include <algorithm>
#include <cstring>

#include "engine.h"
#include "unicode_braille.h"
#include "utf8_source.h"

std::unique_ptr<EngineState, EngineStateDelete> new_engine_state();  // engine.cpp

Translator::Translator(const Table& t) : table(t), engine(new_engine_state()) {
  synced = table.table_generation + 1;  // taken at once
  table_sync(*this);
}

Translator::~Translator() = default;

void table_sync(Translator& tr) {
  const Table& t = tr.table;
  if (tr.synced == t.table_generation) return;
  tr.synced = t.table_generation;
  // A released table keeps its flags (the acronym pass cuts its blocks by
  // them) but has no state variables: the copy then is empty.
  tr.translat_flags = t.translat_flags;
  std::memset(tr.stvar, 0, sizeof tr.stvar);
  if (t.stvar != nullptr) std::memcpy(tr.stvar, t.stvar, std::min<std::size_t>(t.nsv, MAXNSV));
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t line_block_cut(Translator& tr, std::string_view text) {
  if (text.size() <= LINE_BLOCK) return text.size();
  // Cut as the file translation cuts its blocks, less the blanks at the cut.
  std::size_t cut = block_cut(tr, text.substr(0, LINE_BLOCK));
  while (cut > 0 && is_blank(text[cut - 1])) --cut;
  return cut == 0 ? LINE_BLOCK : cut;
}

std::size_t translate_line_blocks(Translator& tr, std::string_view text, bool line_end, int grade,
                                  bool acronyms, line_blocks_state& st, std::string& braille,
                                  std::uint16_t& failed, bool& stop) {
  // The engine's output and the block, kept for their room from call to call.
  std::string& block = tr.line_block;
  if (tr.line_out == nullptr) tr.line_out.reset(new char[QOTRANS_OUTSIZE]);
  char* const outstr = tr.line_out.get();
  const std::uint16_t mode = grade_mode(grade);
  std::size_t pos = 0;
  stop = false;
  while (pos < text.size()) {
    bool spaced = st.blanks_taken;  // blanks part this block from the one before
    st.blanks_taken = false;
    std::size_t p = pos;
    while (p < text.size() && is_blank(text[p]) && (p > 0 || st.started)) {
      ++p;
      spaced = true;
    }
    // The cut looks at one block and a byte beyond it: without them, wait.
    // Blanks that end the text are taken all the same, so that a line of
    // nothing but blanks (or NULs read as blanks) is not held whole.
    if (!line_end && text.size() - p <= LINE_BLOCK) {
      if (p == text.size() && spaced) {
        st.blanks_taken = true;
        return p;
      }
      return pos;
    }
    if (p >= text.size()) return text.size();
    std::size_t n = line_block_cut(tr, text.substr(p));
    block.assign(text.substr(p, n));
    pos = p + n;
    st.started = true;
    if (acronyms) {
      std::size_t cap = acronym_room(tr, block.size());
      block.resize(cap > block.size() ? cap : block.size() + 1, '\0');
      process_acronyms(tr, block.data(), block.size());
      block.resize(std::strlen(block.c_str()));
    }
    std::int16_t len = 0;
    outstr[0] = '\0';
    const char* r = qotrans(tr, block.c_str(), outstr, &len, mode);
    std::string_view piece = outstr;
    if (r == nullptr) {
      failed |= tr.translat_err | (len == -1 ? 0 : QOTRANS_STOPPING);
      if (len != -1) {  // no table: nothing more can be done
        stop = true;
        return text.size();
      }
      restart_translator(tr);  // else every later call would fail
    }
    // Between blocks one blank, as the file translation writes it; none in
    // a word too long for one block, which goes on in the next.
    if (spaced && st.any_braille && !piece.empty() && !joins_without_blank(block.c_str(), outstr))
      braille += ' ';
    braille += piece;
    st.any_braille = st.any_braille || !piece.empty();
  }
  return pos;
}

std::string Translator::translate(std::string_view text, int grade, std::uint16_t* failed) {
  std::string braille;
  std::uint16_t bits = 0;
  bool stop = false;
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) lf = text.size();
    line_blocks_state st;
    if (!stop) translate_line_blocks(*this, text.substr(from, lf - from), true, grade, false, st, braille, bits, stop);
    if (lf == text.size()) break;
    braille += '\n';
    from = lf + 1;
  }
  if (failed != nullptr) *failed |= bits;
  report_unidentified(*this);
  return braille;
}

void filter_codes(std::string_view piece, code_filter& f, std::string& out) {
  if (!f.in_code && std::memchr(piece.data(), '\x01', piece.size()) == nullptr) {
    // No code: the piece as it is, its trailing blanks held back.
    const std::size_t last = piece.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      f.held_blanks += piece.size();
      return;
    }
    out.append(f.held_blanks, ' ');
    out.append(piece.data(), last + 1);
    f.held_blanks = piece.size() - last - 1;
    f.any_out = true;
    return;
  }
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (f.in_code) {
      p = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
      if (p == nullptr) return;
      f.in_code = false;
      // The blank after the code goes unless the code stood between words.
      if (!f.any_out || f.held_blanks > 0) {
        ++p;
        continue;
      }
    } else if (*p == '\x01') {
      f.in_code = true;
      ++p;
      continue;
    }
    if (*p == ' ') {
      ++f.held_blanks;
      ++p;
      continue;
    }
    // A run of bytes that are neither blanks nor codes goes out whole.
    const char* q = p + 1;
    while (q < end && *q != ' ' && *q != '\x01') ++q;
    out.append(f.held_blanks, ' ');
    f.held_blanks = 0;
    out.append(p, static_cast<std::size_t>(q - p));
    f.any_out = true;
    p = q;
  }
}

std::string Translator::translate_utf8(std::string_view text, int grade, bool unicode,
                                       std::uint16_t* failed) {
  utf8_alphabet alphabet;
  for (int c = 0; c < 256; ++c)
    alphabet.has[c] = table.value[c] != 0 && table.value[c] < table.nat;
  utf8_tally tally{};
  std::string converted;
  if (utf8_plain(text)) {
    converted.assign(text);
  } else {
    converted = utf8_convert(text, &alphabet, tally);
    // A NUL byte is no text: as a blank it cannot cut the line short.
    std::replace(converted.begin(), converted.end(), '\0', ' ');
  }
  std::string braille;
  const std::string coded = translate(converted, grade, failed);
  // Line by line, as qortrans writes them.
  for (std::size_t from = 0; from <= coded.size();) {
    std::size_t lf = coded.find('\n', from);
    if (lf == std::string::npos) lf = coded.size();
    code_filter f;
    std::string shown;
    filter_codes(std::string_view(coded).substr(from, lf - from), f, shown);
    if (unicode)
      unicode_braille_line(shown, braille);
    else
      braille += shown;
    if (lf == coded.size()) break;
    braille += '\n';
    from = lf + 1;
  }
  return braille;
}
