#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/int_to_str.h"
#include "common/text_file.h"

namespace {

TEST(IntToStr, WritesDigitsWithoutPaddingAndASignWhenNegative) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "0"}, {1, "1"}, {16, "16"}, {-7, "-7"}, {2147483647, "2147483647"},
      {-2147483647 - 1, "-2147483648"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(IntToStr(n), text) << n;
}

std::vector<std::string> Lines(const std::string& content) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("text_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                     ".txt");
  std::ofstream(path, std::ios::binary) << content;
  TextFile file;
  EXPECT_TRUE(file.Open(path.string()));
  std::vector<std::string> lines;
  while (!file.AtEnd()) lines.push_back(file.ReadLine());
  std::filesystem::remove(path);
  return lines;
}

TEST(TextFile, EndsLinesAtCrLfLoneCrAndLoneLf) {
  using L = std::vector<std::string>;
  const std::vector<std::pair<std::string, L>> cases = {
      {"", L{}},
      {"a\r\nb\r\n", L{"a", "b"}},
      {"a\nb\n", L{"a", "b"}},
      {"a\rb\r", L{"a", "b"}},
      {"a\nb", L{"a", "b"}},
      {"a\n\nb\n", L{"a", "", "b"}},
      {"a\n\n", L{"a", ""}},
      {"a\r\n\r\n", L{"a", ""}},
      {"a\n\rb", L{"a", "", "b"}},
      {" a b \n", L{" a b "}},
      {"a\nb\x1a" "c\n", L{"a", "b"}},
      {"\x1a" "a\n", L{}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(Lines(content), expected) << content;
}

TEST(TextFile, KeepsTheFirst255CharactersOfALongLine) {
  const std::string longLine(300, 'x');
  EXPECT_EQ(Lines(longLine + "\nnext\n"), (std::vector<std::string>{std::string(255, 'x'), "next"}));
}

TEST(TextFile, ReportsAFileThatCannotBeOpened) {
  TextFile file;
  EXPECT_FALSE(file.Open("/nonexistent/list.txt"));
  EXPECT_TRUE(file.AtEnd());
}

}  // namespace
