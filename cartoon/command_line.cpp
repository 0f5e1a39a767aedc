/*
 * Maps the arguments after the program's name to a Request and builds the texts for help and
 * version; it prints nothing itself.
 */
#include "cartoon/command_line.h"

#include "common/archive_name.h"

namespace cartoon {

Request ReadRequest(const std::vector<std::string>& args) {
  // front() on an empty vector is undefined, so this test comes first.
  if (args.empty()) return Request::kPlay;
  // The whole string has to match, so --help=all falls through to kPlay.
  if (args.front() == "--help") return Request::kHelp;
  if (args.front() == "--version") return Request::kVersion;
  return Request::kPlay;
}

std::string HelpText(std::string_view showDirectory) {
  std::string text =
      "Usage: cartoon [--help | --version]\n"
      "Plays the animated winter cartoon \"A Minute to Midnight\" in VGA mode 13h\n"
      "(320 x 200, 256 colours), one frame per timer tick, in a window or without one.\n"
      "Press Enter to start the show; the last scene runs until a key is pressed, then\n"
      "Enter leaves. Every other argument is ignored.\n"
      "\n"
      "The show is read from ";
  // The name comes from the constant that the lookup of the installed show also uses, so the help
  // cannot drift from it.
  text += common::kArchiveName;
  text += " in the current directory or, when it has none,\nfrom ";
  // The folder is expected without a closing slash, which is added here: /opt/show becomes
  // /opt/show/data.qpk. It starts a new line because its length is not known.
  text += showDirectory;
  text += '/';
  text += common::kArchiveName;
  text +=
      "\n"
      "\n"
      "Settings, read from the environment at start-up:\n"
      "  CARTOON_DISPLAY=window|none\n"
      "      a window (the default), or nothing shown and the keys only from\n"
      "      CARTOON_KEYS\n"
      "  CARTOON_CLOCK=real|virtual[@HH:MM:SS.hh]\n"
      "      the wall clock (the default), or time that passes only while the program\n"
      "      waits, from 12:00:00.00 or the time given\n"
      "  CARTOON_KEYS=TICK:KEY,...\n"
      "      keys typed at timer ticks since start-up, in order; KEY is enter, esc,\n"
      "      space, backspace, comma or one printable character but a comma or a blank\n"
      "  CARTOON_RECORD=FILE\n"
      "      record the show as an animated GIF, one frame per tick\n"
      "\n"
      "Keys of the window:\n"
      "  F11, Alt+Enter  toggle full screen\n"
      "  F12             save the screen as cartoon-NNNN.png in the current directory\n"
      "Closing the window ends the program.\n"
      "\n"
      "The whole show, recorded without a window in about a second:\n"
      "  CARTOON_DISPLAY=none CARTOON_CLOCK=virtual \\\n"
      "    CARTOON_KEYS=0:enter,2000:x,2001:enter CARTOON_RECORD=show.gif cartoon\n"
      "\n"
      "The exit codes are in the manual page, cartoon(6).\n";
  return text;
}

// The adjacent literals join at compile time, so CARTOON_VERSION must be a macro for a string
// literal, not a number or a variable.
std::string VersionText() {
  return "cartoon " CARTOON_VERSION
         "\n"
         "Copyright (c) 2026 The cartoon developers\n"
         "MIT License: free to use, copy, change and share, without warranty.\n";
}

}  // namespace cartoon
