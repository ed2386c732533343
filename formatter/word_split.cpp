#include "word_split.h"

#include <array>
#include <cstring>
#include <string_view>

#include "bounded.h"
#include "chars.h"

namespace {

// A set of cells, looked up by table: the sets are tested for every cell of
// the word that ends a line.
struct CellSet {
  std::array<bool, 256> has{};
  constexpr explicit CellSet(std::string_view cells) {
    for (char c : cells) has[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](char c) const { return has[static_cast<unsigned char>(c)]; }
};

// Cells without dots 1 and 4: easily misread when they stand apart.
constexpr CellSet lowersigns{"\"',-1234567890;."};
// The joined one-cell words: and, for, of, the, with, a.
constexpr CellSet seqstr{"&=(!)Aa"};
// Opening punctuation allowed before such a run.
constexpr CellSet l_brlpunct{"78,"};
// Digit letters, number sign, decimal point, digit separator: what may follow
// the hyphen of a number range (layout.cpp has the digits without the sign).
constexpr CellSet barab_and_sign{"ABCDEFGHIJabcdefghij#1'"};
constexpr CellSet nonbarab{"KLMNOPQRSTUVWXYZklmnopqrstuvwxyz*<%?:$]\\[>@^\"_"};
// Opening signs passed over before a prefix, and signs passed over after a
// cut before the cell that says whether the rest is retranslated.
constexpr CellSet before_prefix{"78."};
constexpr CellSet after_cut{"-.,78"};
constexpr char brl_colon = '3';

// Contraction sign first, then the print letters it stands for.
constexpr const char* prefixes[] = {"-com", "4dis", "2be", "3con", "9in", "0WAS", "7WERE", nullptr};

constexpr std::size_t kMaxHyphens = 11;

bool in_set(const CellSet& set, char c) { return set[c]; }
bool is_lower_sign(char c) { return in_set(lowersigns, c); }

// Number of leading characters of s that belong to set.
std::size_t span(const char* s, const CellSet& set) {
  std::size_t n = 0;
  while (in_set(set, s[n])) ++n;
  return n;
}

bool all_lower(const char* s) { return islowersigns(s, static_cast<unsigned short>(std::strlen(s))) == 1; }

// A run of the joined one-cell words, possibly after opening punctuation,
// may be cut at any cell within count.
bool split_sequence(char* word, char* w2buf, unsigned short count) {
  std::size_t len = std::strlen(word);
  std::size_t s = 0;
  while (s < len && !in_set(seqstr, word[s])) ++s;
  if (s == len) return false;
  if (span(word + s, seqstr) != len - s) return false;
  if (span(word, l_brlpunct) < s) return false;
  if (s >= count) return false;
  copy_bounded(w2buf, QO_WBUFSIZE, word + count);
  word[count] = '\0';
  return true;
}

}  // namespace

int islowersigns(const char* str, unsigned short nchars) {
  if (nchars == 0 || str[0] == '\0' || nchars > std::strlen(str)) return 0;
  for (unsigned short i = 0; i < nchars; ++i)
    if (!is_lower_sign(str[i])) return 0;
  return 1;
}

int issplitbarab(const char* str, const char* hyphen_p) {
  std::size_t h = static_cast<std::size_t>(hyphen_p - str);
  const char* num = std::strchr(str, '#');
  std::size_t l = span(hyphen_p + 1, barab_and_sign);
  std::size_t l2 = span(hyphen_p + 1 + l, nonbarab);
  int result = num != nullptr && h >= 1 && static_cast<std::size_t>(num - str) < h - 1 && l > 0 && l2 == 0;
  for (const char* q = std::strchr(hyphen_p + 1, '-'); q != nullptr; q = std::strchr(q + 1, '-')) {
    if (q[-1] == '-') break;
    if (span(q + 1, barab_and_sign) == 0 && span(q + 1, nonbarab) > 0) result = 0;
  }
  return result;
}

void strcvt(char* dest, std::size_t cap, const char* src, std::size_t dif) {
  std::size_t dlen = strnlen(dest, cap);
  if (dlen >= cap) return;
  std::size_t cut = dif + 1 < dlen ? dif + 1 : dlen;
  std::size_t slen = std::strlen(src);
  std::size_t tail = dlen - cut;
  if (slen + tail >= cap) tail = slen >= cap - 1 ? 0 : cap - 1 - slen;
  if (slen > cap - 1) slen = cap - 1;
  std::memmove(dest + slen, dest + cut, tail);
  std::memcpy(dest, src, slen);
  dest[slen + tail] = '\0';
}

void retranslate(char* str) {
  char* head = str + span(str, before_prefix);
  for (const char* const* e = prefixes; *e != nullptr; ++e) {
    const char* letters = *e + 1;
    std::size_t n = std::strlen(letters);
    if (strnlen(head, n) < n || qor::compare_nocase(head, letters, n) != 0) continue;
    const char* rest = head + n;
    bool be = letters[0] == 'b' && n == 2;
    bool was_were = (*e)[0] == '0' || (*e)[0] == '7';
    bool contract = (!be && rest[0] != '\0' && !all_lower(rest)) || (be && !is_lower_sign(rest[0])) ||
                    (was_were && rest[0] == '\0');
    if (contract) {
      char sign[2] = {(*e)[0], '\0'};
      strcvt(head, std::strlen(head) + 1, sign, n - 1);
    }
    return;
  }
}

char* QO_splitbrlword(char* word, char* w2buf, unsigned short count, int grade) {
  std::size_t len = std::strlen(word);
  if (len < 2 || count == 0 || count >= len) return nullptr;
  if (all_lower(word)) return nullptr;
  if (split_sequence(word, w2buf, count)) return word;

  // Hyphens after the leading lower signs, so one at the very start never counts.
  std::size_t hyp[kMaxHyphens];
  std::size_t nhyp = 0;
  for (std::size_t i = span(word, lowersigns); i < len && nhyp < kMaxHyphens; ++i)
    if (word[i] == '-') hyp[nhyp++] = i;
  if (nhyp == 0 || hyp[0] > count) return nullptr;

  // The last usable hyphen within the room, from the tenth back to the second.
  std::size_t p0 = hyp[0];
  for (std::size_t k = 9; k >= 1; --k) {
    if (k >= nhyp || hyp[k] >= count) continue;
    if (k <= 7 && word[hyp[k] + 1] == '-') continue;
    p0 = hyp[k];
    break;
  }
  std::size_t p = p0;
  while (p > 0 && word[p - 1] == '-') --p;

  // cut: the characters that stay on the line.
  std::size_t cut = p0 + 1;
  bool moved = false;
  const char* after = word + p0 + 1;
  if (p == p0 && word[p0 + 1] != '-') {
    if (islowersigns(word, static_cast<unsigned short>(p0)) || p0 >= count) return nullptr;
    std::size_t alen = std::strlen(after);
    if (alen > 1 && all_lower(after)) return nullptr;
    if (alen == 1 && is_lower_sign(after[0]) && after[0] != '9' && after[0] != '5') return nullptr;
  } else {
    std::size_t l = p;
    std::size_t alen = std::strlen(after);
    if (alen > 1 && all_lower(after)) return nullptr;
    if (l > 1 && islowersigns(word, static_cast<unsigned short>(l))) return nullptr;
    if (l == 1 && is_lower_sign(word[0]) && word[0] != '9' && word[0] != '5') return nullptr;
    if (l != 0 && word[l - 1] == brl_colon) return nullptr;
    if ((l == 1 && word[0] == '9') || (l != 0 && word[l - 1] == '5') || l + 1 >= count) {
      cut = p;
      moved = true;
    }
  }

  char rest[QO_WBUFSIZE] = "";
  bool range = false;
  if (p == p0 && !moved) {
    range = issplitbarab(word, word + p0) == 1;
    if (range && word[p0 + 1] != '#') copy_bounded(rest, "#");
  }
  append_bounded(rest, word + cut);
  if (!range && grade == 2) {
    const char* q = word + cut + span(word + cut, after_cut);
    if (!is_lower_sign(*q)) retranslate(rest);
  }
  if (rest[0] == '\0' || cut == 0) return nullptr;
  copy_bounded(w2buf, QO_WBUFSIZE, rest);
  word[cut] = '\0';
  return word;
}
