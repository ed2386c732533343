#include "table_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

Table::~Table() { release_table(*this); }

char unknown_table_feature(const char* token) {
  const char* plus = std::strchr(token, '+');
  if (plus == nullptr) return 0;
  for (const char* f = plus + 1; *f != '\0'; ++f)
    if (std::strchr(TABLE_FEATURES, *f) == nullptr) return *f;
  return 0;
}

bool table_feature_named(const char* token, char f) {
  const char* plus = std::strchr(token, '+');
  return plus != nullptr && f != '\0' && std::strchr(plus + 1, f) != nullptr;
}

int contraction_limit(const char* token) {
  return table_feature_named(token, 'R') || table_feature_named(token, 'W') ? MAXNCT_R : MAXNCT;
}

bool operator<(const dict_entry& a, const dict_entry& b) {
  return a.word != b.word ? a.word < b.word : a.kind < b.kind;
}

namespace {
unsigned filter_code(const std::string& w, std::size_t i) {
  return i < w.size() && w[i] >= 'A' && w[i] <= 'Z' ? static_cast<unsigned>(w[i] - 'A' + 1) : 0;
}
}  // namespace

bool index_dictionary(Table& t) {
  std::sort(t.dictionary.begin(), t.dictionary.end());
  t.dict_filter.assign((27 * 27 * 27 + 63) / 64, 0);
  t.dict_classes = 0;
  for (auto& bits : t.dict_words) bits.assign((std::size_t{1} << DICT_HASH_BITS) / 64, 0);
  for (std::size_t i = 0; i < t.dictionary.size(); ++i) {
    const dict_entry& e = t.dictionary[i];
    std::uint32_t h = DICT_HASH_START;
    for (char c : e.word) {
      h = dict_hash_step(h, static_cast<unsigned char>(c));
      const std::uint32_t pb = dict_hash_bit(h);
      t.dict_words[2][pb / 64] |= std::uint64_t{1} << (pb % 64);
    }
    const std::uint32_t hb = dict_hash_bit(h);
    t.dict_words[e.kind == 'W' ? 0 : 1][hb / 64] |= std::uint64_t{1} << (hb % 64);
    t.dict_classes |= std::uint64_t{1} << (e.iclass & 63);
    if (i > 0 && e.word == t.dictionary[i - 1].word && e.kind == t.dictionary[i - 1].kind) return false;
    // A beginning shorter than three letters goes on with any letter.
    const unsigned a = filter_code(e.word, 0);
    const bool open_b = e.kind == 'B' && e.word.size() < 2;
    const bool open_c = e.kind == 'B' && e.word.size() < 3;
    for (unsigned b = open_b ? 1 : filter_code(e.word, 1); b <= (open_b ? 26u : filter_code(e.word, 1)); ++b)
      for (unsigned c = open_c ? 1 : filter_code(e.word, 2); c <= (open_c ? 26u : filter_code(e.word, 2));
           ++c) {
        const unsigned bit = 27 * 27 * a + 27 * b + c;
        t.dict_filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
      }
  }
  return true;
}

bool table_loaded(const Table& t) {
  return t.nsv != 0 && t.nic != 0 && t.ndtc != 0 && t.nat != 0 && t.nct != 0 && t.stvar != nullptr;
}

void release_table(Table& t) {
  ++t.table_generation;
  if (t.contraction != nullptr) {
    for (int k = 0; k < t.nct; ++k) {
      std::free(t.contraction[k].tsign);
      std::free(t.contraction[k].ctable);
    }
  }
  std::free(t.alphabet);
  std::free(t.contraction);
  t.alphabet = nullptr;
  t.contraction = nullptr;
  // Rows are freed by slot, not by count: a failed load may have set a count
  // before it allocated every row.
  for (char*& row : t.trans) {
    std::free(row);
    row = nullptr;
  }
  for (char*& line : t.cond) {
    std::free(line);
    line = nullptr;
  }
  // decis only refers to condition lines.
  for (char*& d : t.decis) d = nullptr;
  std::free(t.stvar);
  t.stvar = nullptr;
  t.dictionary.clear();
  t.dictionary.shrink_to_fit();
  t.dict_filter.clear();
  t.dict_classes = 0;
  for (auto& bits : t.dict_words) bits.clear();
  t.nsv = t.nic = t.ndtc = t.nat = t.nct = 0;
}

void clear_table(Table& t) {
  release_table(t);
  t.nnt = t.buf_size = t.out_size = t.inpspaces = 0;
  std::memset(t.value, 0, sizeof t.value);
  std::memset(t.nonter, 0, sizeof t.nonter);
  std::memset(t.rcclas, 0, sizeof t.rcclas);
  t.capsign = t.alphanumsign = t.format_start = 0;
  t.translat_flags = 0;
  std::memset(t.table_versno, 0, sizeof t.table_versno);
  std::memset(t.table_version, 0, sizeof t.table_version);
}
