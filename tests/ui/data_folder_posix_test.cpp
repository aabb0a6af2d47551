// Where the data folder lies by the XDG rules, and which word lists a new one may copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/DataFolder.h"

using namespace glidra;
namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for one scope.
class TEnv {
public:
  TEnv(const char* name, const char* value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~TEnv() {
    if (Old) {
      ::setenv(Name, Old->c_str(), 1);
    } else {
      ::unsetenv(Name);
    }
  }
  TEnv(const TEnv&) = delete;
  TEnv& operator=(const TEnv&) = delete;

private:
  const char* Name;
  std::optional<std::string> Old;
};

TEST(DataFolderPosixTest, TheDataFolderFollowsXdgDataHomeElseTheHomeFolder) {
  const struct {
    const char* XdgDataHome; // nullptr: unset
    const char* Expected;
  } cases[] = {
      {"/data/user", "/data/user/glidra"},
      {nullptr, "/home/tester/.local/share/glidra"},
      {"", "/home/tester/.local/share/glidra"},
      {"relative/share", "/home/tester/.local/share/glidra"}, // invalid, ignored
  };
  TEnv home("HOME", "/home/tester");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.XdgDataHome ? c.XdgDataHome : "(unset)");
    TEnv xdg("XDG_DATA_HOME", c.XdgDataHome);
    EXPECT_EQ(UserDataFolder(), fs::path(c.Expected));
  }
  // Without HOME the user's entry in the password database names the home folder.
  TEnv noXdg("XDG_DATA_HOME", nullptr);
  TEnv noHome("HOME", nullptr);
  EXPECT_EQ(UserDataFolder().filename(), "glidra");
  EXPECT_TRUE(UserDataFolder().is_absolute());
}

TEST(DataFolderPosixTest, TheSystemWordListComesBeforeTheInstalledCopy) {
  const std::vector<fs::path> sources = WordListSources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0], fs::path("/usr/share/dict/ngerman"));
  // Beside an installed program in PREFIX/bin: PREFIX/share/glidra/words.txt.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(sources[1].lexically_normal(),
            (self.parent_path().parent_path() / "share" / "glidra" / "words.txt"));
}

} // namespace
