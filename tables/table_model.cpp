#include "table_model.h"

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
  return table_feature_named(token, 'R') ? MAXNCT_R : MAXNCT;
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
