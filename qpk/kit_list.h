// The list of a kit (entries.lst): the archive's entries in their order, one line each, as
// `qpk kit` writes it and `qpk build` reads it; a plain text file that a person edits.
//
//   palette show.gpl          the palette that pictures of colours (not indexed) are mapped to
//   dither ordered            ordered dithering while mapping them (`dither none`: nearest colours)
//   NAME FILE WAIT TRANSPARENT  a picture: FILE a .png or a .pcx, made into a QIM entry
//   NAME FILE                   an entry packed as FILE holds it
//
// Fields are separated by blanks; a field holding blanks, a quotation mark, a backslash or a
// byte outside printable ASCII is written in quotation marks, with \" \\ and \xHH inside. Lines
// starting with # are comments; empty lines are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qpk {

struct KitEntry {
  int line = 0;  // in the list, counted from 1
  std::string name;
  std::string file;  // relative to the kit's folder
  bool picture = false;
  uint16_t wait = 0;
  uint8_t transparent = 0;
};

struct KitList {
  std::string palette;  // empty: none named
  int paletteLine = 0;
  bool dither = false;
  std::vector<KitEntry> entries;
};

// Whether FILE is made into a QIM picture: its name ends in .png or .pcx, in any case.
bool IsPictureFile(std::string_view file);
// Whether FILE is a PCX picture, read as IMGCONV reads it: its name ends in .pcx, in any case.
bool IsPcxFile(std::string_view file);

// A field as the list writes it: bare when it can be, else quoted.
std::string ListField(std::string_view text);

// The list's text: a few lines of comment, the palette, then the entries.
std::string KitListText(const KitList& list, const std::string& archiveName);

// Reads the list's text; each problem is one line "LISTNAME:LINE: what", and the list is usable
// only when there is none.
KitList ReadKitList(std::string_view text, const std::string& listName,
                    std::vector<std::string>& problems);

}  // namespace qpk
