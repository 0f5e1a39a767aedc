// Our lines' copy of a user's text: controls and broken UTF-8 as question marks.
#include "base/printable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Printable, ShowsControlsAndBrokenUtf8AsQuestionMarksAndKeepsValidUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"flake.qim", "flake.qim"},
      {std::string("a\0b", 3), "a?b"},
      {"\x1b[2J\r\n\t", "?[2J???"},
      {"del\x7f", "del?"},
      // Bytes that start or continue nothing: each one is a '?'.
      {"\x80\xff ~", "?? ~"},
      {"\x9b"
       "31mred",
       "?31mred"},
      // C1 controls written as UTF-8 (U+009B, U+0085) are controls all the same.
      {"\xc2\x9b"
       "2J \xc2\x85",
       "?2J ?"},
      // Valid UTF-8 passes: Cyrillic, U+00A0 just past the C1 range, a 3- and a 4-byte form.
      {"\xd0\xa1\xd0\xbd\xd0\xb5\xd0\xb3.qim", "\xd0\xa1\xd0\xbd\xd0\xb5\xd0\xb3.qim"},
      {"\xc2\xa0\xe2\x82\xac\xf0\x9f\x8e\x84", "\xc2\xa0\xe2\x82\xac\xf0\x9f\x8e\x84"},
      // Overlong forms, surrogates, code points past U+10FFFF and cut sequences are not UTF-8.
      {"\xc0\xaf\xe0\x80\xaf", "?????"},
      {"\xed\xa0\x80", "???"},
      {"\xf4\x90\x80\x80\xf5\x80", "??????"},
      {"ab\xd0", "ab?"},
      {"\xe2\x82z", "??z"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(base::Printable(text), shown) << text;
}

}  // namespace
