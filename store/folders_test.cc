/*
 * Checks how the folder functions derive their paths from HOME and the XDG variables, one scoped
 * set of variables per case, and that outputDir makes its folder with its parents yet still gives
 * the path when a file blocks it.
 */
#include "store/folders.h"

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

TEST(Folders, FollowTheXdgVariablesThenHomeThenTheTemporaryFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> home, data, cache;
    fs::path config, local;  // expected, "{tmp}" standing for the temporary folder
  };
  // Computed with the same library call the code falls back to, so the cases hold on any machine's
  // temporary folder.
  const fs::path tmp = fs::temp_directory_path();
  // configDir follows XDG_DATA_HOME and localDir XDG_CACHE_HOME, each falling back on its own: in
  // the last case config keeps /x/data while local drops to the temporary folder.
  const Case cases[] = {
      {"variables set", "/h", "/x/data", "/x/cache", "/x/data/ZelvaneSurvey",
       "/x/cache/ZelvaneSurvey"},
      {"defaults under home", "/h", std::nullopt, std::nullopt, "/h/.local/share/ZelvaneSurvey",
       "/h/.cache/ZelvaneSurvey"},
      {"empty variables count as unset", "/h", "", "", "/h/.local/share/ZelvaneSurvey",
       "/h/.cache/ZelvaneSurvey"},
      {"relative variables are ignored", "/h", "rel/data", "rel/cache",
       "/h/.local/share/ZelvaneSurvey", "/h/.cache/ZelvaneSurvey"},
      {"no home and no variables", std::nullopt, std::nullopt, std::nullopt, tmp / "ZelvaneSurvey",
       tmp / "ZelvaneSurvey"},
      {"variables without home", std::nullopt, "/x/data", std::nullopt, "/x/data/ZelvaneSurvey",
       tmp / "ZelvaneSurvey"},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case's variables are put back before the next case sets its
    // own.
    ScopedEnv env;
    env.set("HOME", c.home);
    env.set("XDG_DATA_HOME", c.data);
    env.set("XDG_CACHE_HOME", c.cache);
    EXPECT_EQ(configDir(), c.config) << c.name;
    EXPECT_EQ(savedDir(), c.config / "saved") << c.name;
    EXPECT_EQ(localDir(), c.local) << c.name;
  }
}

TEST(Folders, DocumentsFromUserDirsElseHomeDocuments) {
  struct Case {
    const char* name;
    std::optional<std::string> userDirs;  // none: no user-dirs.dirs
    std::string expected;                 // relative to home, or absolute
  };
  // Only a quoted XDG_DOCUMENTS_DIR line counts, with $HOME standing for home; an empty expected
  // value means home itself, as in the "$HOME/" case.
  const Case cases[] = {
      {"no user-dirs.dirs", std::nullopt, "Documents"},
      {"under home", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n",
       "My Docs"},
      {"absolute", "# comment\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
      {"not set in the file", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Documents"},
      {"unquoted value is ignored", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", "Documents"},
  };
  for (const Case& c : cases) {
    TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().string());
    // Pointing XDG_CONFIG_HOME into the temporary home keeps the user's own user-dirs.dirs out of
    // the case.
    env.set("XDG_CONFIG_HOME", (home.path() / "conf").string());
    if (c.userDirs) writeFile(home.path() / "conf" / "user-dirs.dirs", *c.userDirs);
    fs::path expected = c.expected.empty() ? home.path() : home.path() / c.expected;
    EXPECT_EQ(documentsDir(), expected) << c.name;
  }
}

TEST(Folders, UserDirsUnderDefaultConfigFolder) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().string());
  // Unset, so user-dirs.dirs is looked for under HOME/.config.
  env.set("XDG_CONFIG_HOME", std::nullopt);
  writeFile(home.path() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(documentsDir(), home.path() / "Dokumente");
}

TEST(Folders, OutputDirIsMadeWithItsParents) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", (home.path() / "conf").string());
  writeFile(home.path() / "conf" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/a/b\"\n");
  const fs::path expected = home.path() / "a" / "b" / "Pelorin";
  // Neither a nor b exists yet, so outputDir must make every parent, not only the last folder.
  ASSERT_FALSE(fs::exists(home.path() / "a"));
  EXPECT_EQ(outputDir(), expected);
  ASSERT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::owner_all, fs::perms::owner_all);
  // Asking again with the folder in place changes nothing.
  EXPECT_EQ(outputDir(), expected);
}

TEST(Folders, OutputDirFailureStillGivesThePath) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", (home.path() / "conf").string());
  // With no user-dirs.dirs the documents folder is home/Documents; a plain file there makes the
  // folder impossible, yet the path is still given.
  writeFile(home.path() / "Documents", "a file where the folder should be");
  EXPECT_EQ(outputDir(), home.path() / "Documents" / "Pelorin");
}

}  // namespace
}  // namespace pelorin
