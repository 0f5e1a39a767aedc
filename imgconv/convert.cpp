// IMGCONV's work: one picture converted from the command line, or every four-line group of a list
// file.
#include "imgconv/convert.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/exit_codes.h"
#include "base/printable.h"
#include "common/failure.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "imgconv/qim_writer.h"
#include "imgconv/str_to_int.h"
#include "pc/pc.h"

namespace imgconv {

namespace {

// The next line of the list as a path, refused when the list holds more of it than it keeps.
std::string ReadPath(common::TextFile& list) {
  std::string path = list.ReadLine();
  if (list.LastLineCut()) {
    common::Fail(exit_codes::kUsage, "A path in the list is longer than " +
                                         std::to_string(common::kShortStringMax) +
                                         " characters: \"" + base::Printable(path) + "...\"");
  }
  return path;
}

}  // namespace

[[noreturn]] void UsageError(uint8_t code) {
  if (code == 0) {
    pc::ConsoleWriteLine(
        "Usage: IMGCONV F <Output QIM FileName> <Input PCX FileName> <IsTransparent? (1, 0)> "
        "<WaitVal>");
    pc::ConsoleWriteLine("Or IMGCONV L <FileName> (file - list of names as there ^)");
  } else {
    pc::ConsoleWriteLine("Wrong 4th parameter (must be 1 or 0)");
  }
  pc::Exit(code);
}

// A path of more characters than a short string holds would be cut and name another file: it is
// refused before anything is touched.
void RefuseLongPath(std::string_view path) {
  if (path.size() <= common::kShortStringMax) return;
  common::Fail(exit_codes::kUsage, "The path \"" + base::Printable(path) + "\" is longer than " +
                                       std::to_string(common::kShortStringMax) + " characters");
}

uint8_t Transparency(std::string_view text) {
  int32_t value = 0;
  if (!ParseInteger(text, value) || (value != 0 && value != 1)) UsageError(1);
  return static_cast<uint8_t>(value);
}

// The delay field is 16 bits: the wait value keeps its low 16 bits.
uint16_t WaitValue(std::string_view text) {
  return static_cast<uint16_t>(StrToInt(text));
}

void ConvertOne(const std::string& outputName, const std::string& inputName, uint8_t transparent,
                uint16_t waitValue) {
  // The writer's constructor does the whole job; it is freed at once.
  QimWriter::Convert(outputName, inputName, transparent, waitValue).reset();
  pc::ConsoleWriteLine(base::Printable(inputName) + " - converted to QIM");
}

void ConvertList(const std::string& listName) {
  common::TextFile list;
  if (!list.Open(listName)) {
    common::Fail(exit_codes::kNoInput, "Cannot open list file " + base::Printable(listName));
  }
  // The end is tested only before a group: a group cut short reads empty lines.
  while (!list.AtEnd()) {
    const std::string outputName = ReadPath(list);
    const std::string inputName = ReadPath(list);
    const uint8_t transparent = Transparency(list.ReadLine());
    const uint16_t waitValue = WaitValue(list.ReadLine());
    ConvertOne(outputName, inputName, transparent, waitValue);
  }
}

}  // namespace imgconv
