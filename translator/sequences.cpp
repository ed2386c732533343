#include "sequences.h"

#include <cstring>

#include "bounded.h"
#include "chars.h"
#include "engine.h"
#include "output_area.h"
#include "table_model.h"
#include "translator.h"
#include "window.h"

namespace {

const unsigned char* front(Translator& tr) { return tr.win.buffer; }

// The window starts with code, in either case.
bool code_ahead(const unsigned char* in, const char* code) {
  for (int i = 0; code[i] != '\0'; ++i)
    if (qor::to_upper(in[i]) != qor::to_upper(static_cast<unsigned char>(code[i]))) return false;
  return true;
}

outarea area_at_end(char* s, std::size_t cap) { return outarea{s, cap, strnlen(s, cap - 1)}; }

}  // namespace

void dlr_F(Translator& tr, const char* shiftstr, char* outstr) {
  const unsigned char* w = front(tr);
  outarea out{outstr, FRACTSTR_SIZE, 0};
  unsigned char number[MAXBUFSIZE] = {};
  unsigned char denominator[MAXBUFSIZE] = {};

  int i = 0;
  bool slash = false;
  for (; i < tr.table.buf_size; ++i) {
    if (w[i] == '/') {
      slash = true;
      break;
    }
    const int v = w[i] % 16;
    number[i] = static_cast<unsigned char>(v == 0 ? 10 : v);
  }
  const int ndigits = i;
  const int num_digits = slash ? i + 1 : i;
  if (!slash) tr.translat_err |= QOTRANS_NOSLASH;
  // Upper-cell forms: 1 to 9 as A to I, 0 as J.
  for (int k = 0; k < ndigits; ++k) put(tr, out, static_cast<unsigned char>(0x40 + number[k]), "dlr_F");
  move_on(tr, num_digits, shiftstr);

  int den_digits = 0;
  while (den_digits < tr.table.buf_size && qor::is_digit(w[den_digits])) {
    denominator[den_digits] = w[den_digits];
    ++den_digits;
  }
  // A denominator that fills the window has no visible follower: no comma.
  const unsigned char after = w[den_digits];
  const bool comma = after != 0 && !qor::is_space(after) && !qor::is_letter(after) &&
                     after != '=' && after != '-' && after != '$';
  for (int k = 0; k < den_digits; ++k) put(tr, out, denominator[k], "dlr_F");
  if (comma) put(tr, out, ',', "dlr_F");
  move_on(tr, den_digits, shiftstr);
  if (qor::is_letter(w[0])) put(tr, out, ';', "dlr_F");
}

void read_format(Translator& tr, const unsigned char* in, int strlength, const char* shiftstr, char* outstr) {
  qosequences& s = tr.seq;
  outarea out = area_at_end(outstr, FRMTSTR_SIZE);
  // The accepted rule's output stands for the start character.
  for (int pos = out.len == 0 ? 1 : 0; pos < strlength && pos < tr.table.buf_size; ++pos)
    put(tr, out, in[pos], "read_format");
  s.p = out.len;

  if (code_ahead(in, "$stb")) {
    s.numalphflg = 1;
  } else if (code_ahead(in, "$eb") || code_ahead(in, "$ev")) {
    std::memcpy(s.evebstr, in, 3);
    s.evebstr[3] = '\0';
    const unsigned mode = state_variable(tr, 3) == 'Y' ? 3 : state_variable(tr, 10) == 'Y' ? 10 : 0;
    if (evebtranslat(tr, s.evebstr, shiftstr, outstr, mode) == nullptr)
      tr.translat_err |= QOTRANS_NOVOLUME;
    return;
  }
  if (code_ahead(in, "$fill")) s.fillflg = 1;
  move_on(tr, strlength, shiftstr);
  if (s.fillflg == 1) {
    s.fillflg = 0;
    if (in[0] != 0) put(tr, out, in[0], "read_format");
    move_on(tr, 1, shiftstr);
  }
  int digits = 0;
  while (digits < tr.table.buf_size && qor::is_digit(in[digits])) put(tr, out, in[digits++], "read_format");
  move_on(tr, digits, shiftstr);
  s.p = out.len;
  if (s.numalphflg == 1) {
    s.numalphflg = 0;
    if (!translation_stopped(tr)) read_format(tr, in, 1, shiftstr, outstr);
  }
}

char* evebtranslat(Translator& tr, char* format, const char* instr, char* outstr, unsigned transmode) {
  move_on(tr, 3, instr);
  // All the digits the window shows: a volume above 999 keeps them all.
  char volnumstr[MAXBUFSIZE + 1] = {};
  const bool volume = qor::to_upper(static_cast<unsigned char>(format[2])) == 'V';
  if (volume) {
    const unsigned char* w = front(tr);
    int i = 0;
    while (i < tr.table.buf_size && w[i] != 0 && qor::is_space(w[i])) ++i;
    const int first = i;
    while (i < tr.table.buf_size && qor::is_digit(w[i])) ++i;
    if (i == first) return nullptr;
    int lead = first;
    while (lead < i - 1 && w[lead] == '0') ++lead;
    std::memcpy(volnumstr, w + lead, static_cast<std::size_t>(i - lead));
    // The blanks and leading zeros read are consumed with the number.
    move_on(tr, i, instr);
  }

  char text[FRMTSTR_SIZE];
  if (volume)
    format_bounded(text, sizeof text, "$H $NL $H $CS $FILL312\\End of v%s", volnumstr);
  else
    copy_bounded(text, "$H $NL $H $CS $FILL312\\THE END");

  const std::size_t at = strnlen(outstr, FRMTSTR_SIZE - 1);
  std::int16_t len = 0;
  if (qotrans_bounded(tr, text, outstr + at, FRMTSTR_SIZE - at, &len,
                      static_cast<std::uint16_t>(transmode)) == nullptr ||
      len == -1)
    tr.translat_err |= QOTRANS_NESTED;
  outarea out = area_at_end(outstr, FRMTSTR_SIZE);
  put(tr, out, 0x01, "evebtranslat");
  put(tr, out, 'P', "evebtranslat");
  put(tr, out, 'G', "evebtranslat");
  return outstr;
}

