/*
 * Writes and reads the text list that ties an archive's entries to the files of a kit. KitListText
 * and ReadKitList are two halves of one format: ListField quotes what a bare word could not carry,
 * and SplitFields undoes it, so names with blanks, control bytes or keywords survive the round
 * trip. Reading goes line by line and does not stop at a bad one: the line is left out, a problem
 * with its number is added, and the caller must look at problems before relying on the list.
 */
#include "kit_list.h"

#include <cctype>

#include "base/printable.h"

namespace qpk {

namespace {

// Only text is lowered, so end must be given in lower case: HERO.PNG matches ".png", but nothing
// would match ".PNG".
bool EndsWithCaseBlind(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
    if (std::tolower(a) != end[i]) return false;
  }
  return true;
}

// Words that start a line of their own: a name that is one of them is quoted.
bool IsKeyword(std::string_view text) {
  return text == "palette" || text == "dither";
}

// Splits a line into fields; false, with the reason, for a quotation left open or a bad escape.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  // Fields are appended as they are finished, so after a false return the vector may hold the
  // first few and should not be used.
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    std::string field;
    // Quotation marks count only at the start of a field. Inside a bare word they and backslashes
    // are plain characters, so a"b is one field of three characters.
    if (line[at] != '"') {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') field += line[at++];
      fields.push_back(field);
      continue;
    }
    // A quoted field may be empty: "" still adds a field, which is how an entry without a name is
    // listed. Blanks inside the marks belong to the field.
    ++at;
    bool closed = false;
    while (at < line.size()) {
      const char c = line[at++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c != '\\') {
        field += c;
        continue;
      }
      // A backslash as the last character leaves the field unclosed, so it is reported as an open
      // quotation mark.
      if (at >= line.size()) break;
      const char escaped = line[at++];
      if (escaped == '"' || escaped == '\\') {
        // Here at stands on the first digit after the x, and two must remain. For \xe9 the digits
        // e9 give 14 * 16 + 9 = 233, stored as one byte. Both are tested as hex digits first, so
        // std::stoi has no reason to throw.
        field += escaped;
      } else if (escaped == 'x' && at + 2 <= line.size() &&
                 std::isxdigit(static_cast<unsigned char>(line[at])) &&
                 std::isxdigit(static_cast<unsigned char>(line[at + 1]))) {
        field += static_cast<char>(std::stoi(std::string(line.substr(at, 2)), nullptr, 16));
        at += 2;
      } else {
        error = "a backslash in quotation marks stands before \", \\ or xHH";
        return false;
      }
    }
    if (!closed) {
      error = "a quotation mark is left open";
      return false;
    }
    fields.push_back(field);
  }
  return true;
}

// A whole decimal number from 0 to most.
bool Number(const std::string& text, uint32_t most, uint32_t& value) {
  // Six digits at most keep the sum below 1,000,000, far from overflowing 32 bits, before it is
  // compared with most. Leading zeros are allowed within that length: 000012 is 12, while 0000012
  // is refused.
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (const char c : text) {
    // Signs, blanks and points are refused too. By then value may hold part of the number, so it
    // counts only after a true return.
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= most;
}

}  // namespace

// The ending alone decides whether an entry is a picture; the file is not opened. ReadKitList
// relies on this to know how many fields a line needs.
bool IsPictureFile(std::string_view file) {
  return EndsWithCaseBlind(file, ".png") || EndsWithCaseBlind(file, ".pcx");
}

bool IsPcxFile(std::string_view file) {
  return EndsWithCaseBlind(file, ".pcx");
}

// Leaves a word bare only if SplitFields would read it back unchanged and ReadKitList would not
// take it for a comment or a keyword. An entry named dither is therefore written as "dither", and
// an empty name as "".
std::string ListField(std::string_view text) {
  bool bare = !text.empty() && text[0] != '#' && !IsKeyword(text);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The blank, byte 32, forces quotation marks but needs no escape inside them, so the test in
    // the second loop starts below 32 instead.
    if (byte <= 32 || byte >= 127 || c == '"' || c == '\\') bare = false;
  }
  if (bare) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || byte >= 127) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High half first, always two digits, as SplitFields expects: byte 9 becomes \x09 and byte
      // 233 becomes \xe9.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The fields are written in the order in which ReadKitList takes them: name, file, then for a
// picture wait and transparency. The archive's name goes through Printable because it stands in a
// comment line, where a raw line break would start a new line.
std::string KitListText(const KitList& list, const std::string& archiveName) {
  std::string text =
      "# The entries of " + base::Printable(archiveName) +
      " in its order, for `qpk build`. One line an entry:\n"
      "#   NAME FILE WAIT TRANSPARENT   a picture: FILE (.png or .pcx) made into a QIM entry\n"
      "#   NAME FILE                    an entry packed as FILE holds it\n"
      "# WAIT: the draws a figure's frame stays on beyond the first (0 to 65535); TRANSPARENT: 1\n"
      "# leaves the colour of the top-left pixel out wherever it is, 0 draws every pixel.\n"
      "# Pictures that are not indexed are mapped to the colours of the palette below; `dither\n"
      "# ordered` dithers them. See CAST.md for what the show expects of each entry.\n";
  if (!list.palette.empty()) text += "palette " + ListField(list.palette) + "\n";
  text += std::string("dither ") + (list.dither ? "ordered" : "none") + "\n";
  // In columns, for the eye: names of up to 12 characters, files a little longer.
  const auto padded = [](std::string field, size_t width) {
    // Only ever lengthens: a field wider than its column stays whole, and the blank added after it
    // still parts it from the next one.
    if (field.size() < width) field.resize(width, ' ');
    return field;
  };
  for (const KitEntry& entry : list.entries) {
    if (!entry.picture) {
      text += padded(ListField(entry.name), 13) + " " + ListField(entry.file) + "\n";
      continue;
    }
    text += padded(ListField(entry.name), 13) + " " + padded(ListField(entry.file), 16) + " " +
            padded(std::to_string(entry.wait), 5) + " " + std::to_string(entry.transparent) + "\n";
  }
  return text;
}

// Returns the lines that could be read, in their order, and appends a message to problems for each
// one that could not. What problems already holds is kept.
KitList ReadKitList(std::string_view text, const std::string& listName,
                    std::vector<std::string>& problems) {
  KitList list;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line needs no line feed. Setting at to end + 1 then passes the size of the text,
    // which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Blank and comment lines are counted as well, so the number in a message matches what an
    // editor shows.
    ++number;
    // Lists saved with CR LF are accepted; otherwise the CR would stick to the last field and
    // spoil a file name or number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto say = [&](const std::string& what) {
      problems.push_back(listName + ":" + std::to_string(number) + ": " + what);
    };
    std::vector<std::string> fields;
    std::string error;
    size_t first = line.find_first_not_of(" \t");
    // Past this test the line holds something other than blanks, so a successful split gives at
    // least one field and fields[0] can be read.
    if (first == std::string_view::npos || line[first] == '#') continue;
    if (!SplitFields(line, fields, error)) {
      say(error);
      continue;
    }
    // SplitFields drops the quotation marks, so the raw line is asked whether the first word had
    // them. That lets an entry named "palette" in marks pass as an entry.
    const bool bareFirst = line[first] != '"';
    if (bareFirst && fields[0] == "palette") {
      if (fields.size() != 2) {
        say("a palette line names one file: palette FILE");
      } else {
        // A later palette line replaces an earlier one, and the line number goes with it.
        list.palette = fields[1];
        list.paletteLine = number;
      }
      continue;
    }
    if (bareFirst && fields[0] == "dither") {
      if (fields.size() != 2 || (fields[1] != "ordered" && fields[1] != "none")) {
        say("a dither line says `dither ordered` or `dither none`");
      } else {
        list.dither = fields[1] == "ordered";
      }
      continue;
    }
    KitEntry entry;
    entry.line = number;
    if (fields.size() < 2) {
      say("an entry's line gives its name and its file");
      continue;
    }
    entry.name = fields[0];
    entry.file = fields[1];
    // The file's ending decides, not the entry's name: a line HERO.QIM HERO.QIM is packed as it
    // is, while HERO.QIM hero.png needs four fields.
    entry.picture = IsPictureFile(entry.file);
    if (entry.picture) {
      uint32_t wait = 0;
      uint32_t transparent = 0;
      if (fields.size() != 4) {
        say("the picture " + base::Quoted(entry.name) +
            " needs its wait and its transparency: NAME FILE WAIT TRANSPARENT");
        continue;
      }
      if (!Number(fields[2], 65535, wait)) {
        say("the wait of " + base::Quoted(entry.name) + " is " + base::Quoted(fields[2]) +
            ", not a number from 0 to 65535");
        continue;
      }
      if (!Number(fields[3], 1, transparent)) {
        say("the transparency of " + base::Quoted(entry.name) + " is " + base::Quoted(fields[3]) +
            ", not 0 or 1");
        continue;
      }
      // Number has already held the two values to 65535 and 1, so the casts lose nothing.
      entry.wait = static_cast<uint16_t>(wait);
      entry.transparent = static_cast<uint8_t>(transparent);
    } else if (fields.size() != 2) {
      say(base::Quoted(entry.file) +
          " is packed as it is, with no wait or transparency (a picture's file ends in .png or "
          ".pcx)");
      continue;
    }
    list.entries.push_back(entry);
  }
  return list;
}

}  // namespace qpk
