/*
 * Checks the reading of arguments and the wording of the help and version texts, calling the
 * functions directly on sample values.
 */
#include "cartoon/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cartoon {

namespace {

TEST(CommandLine, AnswersOnlyHelpOrVersionGivenExactlyAsTheFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    Request request;
  };
  const std::vector<Case> cases = {
      {{}, Request::kPlay},
      {{"--help"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{"--help", "--version"}, Request::kHelp},
      {{"--version", "anything"}, Request::kVersion},
      // The DOS program took no parameters: everything else is ignored, as it was.
      {{"x", "--help"}, Request::kPlay},
      {{"-h"}, Request::kPlay},
      {{"-V"}, Request::kPlay},
      {{"--HELP"}, Request::kPlay},
      {{"--help=all"}, Request::kPlay},
      {{"--versions"}, Request::kPlay},
      {{"help"}, Request::kPlay},
      {{""}, Request::kPlay},
  };
  for (const Case& c : cases) {
    // Each argument is quoted, so that an empty one still shows in a failure message as ''.
    std::string shown;
    for (const std::string& arg : c.args) shown += "'" + arg + "' ";
    EXPECT_EQ(ReadRequest(c.args), c.request) << shown;
  }
}

TEST(CommandLine, HelpNamesTheSettingsTheWindowsKeysAndTheShowsFolder) {
  const std::string help = HelpText("/opt/games/share/cartoon");
  // rfind from position 0 can match only at the start, so this tests how the text begins.
  EXPECT_EQ(help.rfind("Usage: cartoon [--help | --version]\n", 0), 0u) << help;
  for (const char* part :
       {"CARTOON_DISPLAY=window|none", "CARTOON_CLOCK=real|virtual[@HH:MM:SS.hh]",
        "CARTOON_KEYS=TICK:KEY", "CARTOON_RECORD=FILE", "F11, Alt+Enter", "F12",
        "data.qpk in the current directory", "\nfrom /opt/games/share/cartoon/data.qpk\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Lines that fit a terminal of 80 columns.
  size_t start = 0;
  // end is the next line end and start the character after it; the loop stops when none is left.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  // start now lies just past the last line end, which is the size only if nothing follows: two
  // lines of 2 characters give 6 and 6, but 3 and 5 without the last line end.
  EXPECT_EQ(start, help.size()) << "the text ends with a line end";
}

TEST(CommandLine, VersionNamesTheProgramAndTheProjectsVersionFirst) {
  const std::string version = VersionText();
  // The line end right after the version rules out anything added to it.
  EXPECT_EQ(version.rfind("cartoon " CARTOON_VERSION "\n", 0), 0u) << version;
  EXPECT_NE(version.find("MIT License"), std::string::npos) << version;
}

}  // namespace

}  // namespace cartoon
