#include "cartoon/installed_show.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace cartoon {

namespace {

TEST(InstalledShow, FindsTheFolderBesideTheProgramByItsParts) {
  struct Case {
    const char* folder;
    const char* relative;
    const char* beside;
  };
  const std::vector<Case> cases = {
      {"/usr/games", "../share/games/cartoon", "/usr/share/games/cartoon"},
      {"/home/u/.local/games", "../share/games/cartoon", "/home/u/.local/share/games/cartoon"},
      {"/opt/cartoon/bin/", "../../share", "/opt/share"},
      {"/opt/cartoon", "show", "/opt/cartoon/show"},
      {"/opt/cartoon", "..", "/opt"},
      // The root has no parent: "/.." is "/" itself.
      {"/games", "../../share", "/share"},
      {"/", "../share", "/share"},
      // A folder that is no absolute path would depend on the current directory.
      {"games", "../share", ""},
      {"", "../share", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderBeside(c.folder, c.relative), c.beside) << c.folder << " + " << c.relative;
  }
}

TEST(InstalledShow, TakesTheShowBesideTheProgramWhenItIsThereElseTheCompiledInFolder) {
  testsupport::TempDir tree;
  const std::string games = tree / "games";
  const std::string show = tree / "share";
  ASSERT_EQ(mkdir(games.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(show.c_str(), 0755), 0);
  const std::string compiledIn = "/nowhere/share/games/cartoon";

  // An empty folder beside the program holds no show.
  EXPECT_EQ(InstalledShowDirectory(games, "../share", compiledIn), compiledIn);
  testsupport::WriteFile(show + "/DATA.QPK", std::string("QPK"));
  EXPECT_EQ(InstalledShowDirectory(games, "../share", compiledIn), show)
      << "the archive is found as DOS found it, letter case aside";
  // Without the program's folder, or a relation between the two, only the compiled-in one.
  EXPECT_EQ(InstalledShowDirectory("", "../share", compiledIn), compiledIn);
  EXPECT_EQ(InstalledShowDirectory(games, "", compiledIn), compiledIn);
  EXPECT_EQ(InstalledShowDirectory(games, "../elsewhere", compiledIn), compiledIn);
}

}  // namespace

}  // namespace cartoon
