#include "table_model.h"

#include <cstdlib>
#include <cstring>

std::uint16_t nsv, nic, ndtc, nnt, nat, nct, buf_size, out_size, inpspaces;
alph* alphabet;
cont* contraction;
unsigned char value[256];
char* stvar;
char* trans[MAXNSV];
char* cond[NDTC];
char* decis[MAXNIC];
unsigned char nonter[MAXRCC];
unsigned char rcclas[MAXRCC][RCCROW];
unsigned char capsign, alphanumsign, format_start;
std::uint16_t translat_flags;
char table_versno[7];
char table_version[11];
std::uint32_t table_generation;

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

bool table_loaded() {
  return nsv != 0 && nic != 0 && ndtc != 0 && nat != 0 && nct != 0 && stvar != nullptr;
}

void release_table() {
  ++table_generation;
  if (contraction != nullptr) {
    for (int k = 0; k < nct; ++k) {
      std::free(contraction[k].tsign);
      std::free(contraction[k].ctable);
    }
  }
  std::free(alphabet);
  std::free(contraction);
  alphabet = nullptr;
  contraction = nullptr;
  // Rows are freed by slot, not by count: a failed load may have set a count
  // before it allocated every row.
  for (char*& row : trans) {
    std::free(row);
    row = nullptr;
  }
  for (char*& line : cond) {
    std::free(line);
    line = nullptr;
  }
  // decis only refers to condition lines.
  for (char*& d : decis) d = nullptr;
  std::free(stvar);
  stvar = nullptr;
  nsv = nic = ndtc = nat = nct = 0;
}

void clear_table() {
  release_table();
  nnt = buf_size = out_size = inpspaces = 0;
  std::memset(value, 0, sizeof value);
  std::memset(nonter, 0, sizeof nonter);
  std::memset(rcclas, 0, sizeof rcclas);
  capsign = alphanumsign = format_start = 0;
  translat_flags = 0;
  std::memset(table_versno, 0, sizeof table_versno);
  std::memset(table_version, 0, sizeof table_version);
}
