#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

namespace detail {

// The length of the valid UTF-8 sequence that starts at text[at], or 0 when none does: a lead
// byte with the continuation bytes it announces, in their shortest form, no surrogate (U+D800 to
// U+DFFF) and nothing beyond U+10FFFF.
inline size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byteAt = [&](size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned lead = byteAt(0);
  size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, narrowed where the lead byte asks
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // the surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // shorter forms are overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  const unsigned second = byteAt(1);
  if (second < low || second > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    const unsigned next = byteAt(i);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

}  // namespace detail

// text as a line of ours shows it: everything a terminal would obey or misread shows as '?',
// so that a name typed by a user or read from a damaged file stays on its line and cannot drive
// the terminal. That is each C0 control (bytes 0 to 31) and DEL (127); each C1 control (U+0080 to
// U+009F, whose byte 9Bh alone starts an escape sequence on many terminals); and each byte that
// is not part of valid UTF-8. Valid UTF-8 passes unchanged, so a Cyrillic name reads as typed.
inline std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      shown.push_back(byte < 32 || byte == 127 ? '?' : static_cast<char>(byte));
      ++at;
      continue;
    }
    const size_t length = detail::Utf8SequenceLength(text, at);
    if (length == 0) {
      shown.push_back('?');
      ++at;
      continue;
    }
    // U+0080 to U+009F are C2 80 to C2 9F.
    const bool c1Control = byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (c1Control) {
      shown.push_back('?');
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

// text in quotation marks, as a line of ours names a file or an entry: "a.qim", the characters
// between them shown as Printable shows them.
inline std::string Quoted(std::string_view text) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on `"\"" + std::string`.
  std::string quoted = "\"";
  quoted += Printable(text);
  quoted += '"';
  return quoted;
}

}  // namespace base
