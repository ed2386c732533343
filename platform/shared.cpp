#include "shared.h"

#include "chars.h"

thread_local constinit char errmsg[128];
volatile std::sig_atomic_t abrt = 0;

namespace qor {

bool equal_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (to_upper(*a) != to_upper(*b)) return false;
    if (*a == '\0') return true;
  }
}

int compare_nocase(const char* a, const char* b, unsigned long n) {
  for (unsigned long i = 0; i < n; ++i) {
    unsigned char ca = to_upper(static_cast<unsigned char>(a[i]));
    unsigned char cb = to_upper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace qor
