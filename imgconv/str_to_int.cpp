/*
 * Reads integer text in one pass from left to right: ParseInteger settles sign and base, then
 * builds the magnitude from DigitValue's digits, and StrToInt turns its failure into 0.
 */
#include "imgconv/str_to_int.h"

namespace imgconv {

namespace {

int DigitValue(char c, int base) {
  // Starting at base makes an unmatched character fail the last test and give -1.
  int digit = base;
  if (c >= '0' && c <= '9') {
    digit = c - '0';
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    digit = c - 'a' + 10;
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  }
  return digit < base ? digit : -1;
}

}  // namespace

bool ParseInteger(std::string_view text, int32_t& value) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  // Refuses "", "-" and "$", which would otherwise skip the loop and give 0.
  if (at == text.size()) return false;
  // The magnitude of the most negative value, 2^31, is one more than the largest positive one.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Testing after each digit keeps the 64-bit magnitude from overflowing on long texts;
    // "-2147483648" passes, "2147483648" fails.
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  return ParseInteger(text, value) ? value : 0;
}

}  // namespace imgconv
