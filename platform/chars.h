// The system's character classes. Bytes 0x80-0xFF belong to none of them,
// whatever the locale says, so nothing here goes through <cctype>.
#pragma once

namespace qor {

constexpr bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(unsigned char c) { return is_upper(c) || is_lower(c); }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(unsigned char c) { return is_letter(c) || is_digit(c); }
constexpr bool is_xdigit(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
// Every other printable character from 0x21 to 0x7E.
constexpr bool is_punct(unsigned char c) { return c >= 0x21 && c <= 0x7E && !is_alnum(c); }
constexpr bool is_print(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
constexpr unsigned char to_upper(unsigned char c) {
  return is_lower(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr unsigned char to_lower(unsigned char c) {
  return is_upper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Overloads for plain char, so a signed byte never reaches a table lookup.
constexpr bool is_upper(char c) { return is_upper(static_cast<unsigned char>(c)); }
constexpr bool is_lower(char c) { return is_lower(static_cast<unsigned char>(c)); }
constexpr bool is_letter(char c) { return is_letter(static_cast<unsigned char>(c)); }
constexpr bool is_digit(char c) { return is_digit(static_cast<unsigned char>(c)); }
constexpr bool is_alnum(char c) { return is_alnum(static_cast<unsigned char>(c)); }
constexpr bool is_xdigit(char c) { return is_xdigit(static_cast<unsigned char>(c)); }
constexpr bool is_space(char c) { return is_space(static_cast<unsigned char>(c)); }
constexpr bool is_punct(char c) { return is_punct(static_cast<unsigned char>(c)); }
constexpr bool is_print(char c) { return is_print(static_cast<unsigned char>(c)); }
constexpr char to_upper(char c) {
  return static_cast<char>(to_upper(static_cast<unsigned char>(c)));
}
constexpr char to_lower(char c) {
  return static_cast<char>(to_lower(static_cast<unsigned char>(c)));
}

// Case-blind comparison of two strings.
bool equal_nocase(const char* a, const char* b);
int compare_nocase(const char* a, const char* b, unsigned long n);

}  // namespace qor
