#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "console/crt.h"
#include "dialogs/chooser.h"
#include "platform/files.h"
#include "platform/text.h"
#include "speech/speechlog.h"
#include "tests/unit/dialogs/dialogs_test_util.h"

namespace zentril {
namespace {

using testing::DialogTest;
using testing::TempFolder;

void Touch(const std::string& path) { std::ofstream(path).close(); }

class ChooserTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetChooser();
    home_ = CurrentFolder();
    root_.emplace("chooser");
    dir_ = root_->path();
    for (const char* f : {"beta.pro", "\xC3\x81rvore.pro", "alfa.txt", "zeta.pro", "ab.pro", ".oculto.pro"})
      Touch(dir_ + "/" + f);
    std::filesystem::create_directory(dir_ + "/sub");
    Touch(dir_ + "/sub/dentro.pro");
  }
  void TearDown() override {
    ChangeFolder(home_);
    root_.reset();
    DialogTest::TearDown();
  }
  std::string Choose(std::string_view keys, std::string pattern = "*.pro", int x1 = 1, int y1 = 1, int x2 = 40,
                     int y2 = 10) {
    Keys(keys);
    return ChooseFromFolder(x1, y1, x2, y2, pattern);
  }

  std::string home_;
  std::optional<TempFolder> root_;
  std::string dir_;
};

struct ChooseCase {
  const char* keys;
  const char* result;
  int lastKey;
  const char* log;
};

TEST_F(ChooserTest, KeysInTheCurrentFolder) {
  ASSERT_TRUE(ChangeFolder(dir_));
  // Folders first ("sub"), then the files by folded name: the accented A
  // sorts with the plain ones, "ab" before "abc"-like longer names.
  const ChooseCase cases[] = {
      {"<Down><Enter>", "ab.pro", 13, "speak pasta sub|speak ab.pro"},
      {"<Down><Down><Enter>", "\xC1rvore.pro", 13, "speak pasta sub|speak ab.pro|speak \xC3\x81rvore.pro"},
      {"<End><Enter>", "zeta.pro", 13, "speak pasta sub|speak zeta.pro"},
      {"<Up><Up><Enter>", "", 13, "speak pasta sub|speak pasta acima|beep|beep"},
      {"<End><Down><Enter>", "", 13, "speak pasta sub|speak zeta.pro|beep|beep"},
      {"<Down><Esc>", "", 27, "speak pasta sub|speak ab.pro"},
      {"<Down><Tab>", "@TAB@", 9, "speak pasta sub|speak ab.pro"},
      {"<Down><Right><Enter>", "ab.pro", 13, "speak pasta sub|speak ab.pro|spell ab.pro"},
      // A key the list does not use starts the pass again: heard again.
      {"<Down>q<Enter>", "ab.pro", 13, "speak pasta sub|speak ab.pro|speak ab.pro"},
      // Marks: Shift+Down on an unmarked entry beeps and marks it and the next.
      {"<Down><S-Down><Up><Enter>", "ab.pro", 13,
       "speak pasta sub|speak ab.pro|beep|beep|speak \xC3\x81rvore.pro|beep|speak ab.pro"},
      {"<Down> <Down><S-Up><Enter>", "ab.pro", 13,
       "speak pasta sub|speak ab.pro|beep|speak ab.pro|speak \xC3\x81rvore.pro|beep|speak ab.pro"},
      // Search: F5 reads a text by ear; "begins with" looks after the current
      // entry only, Shift+F5 "contains", Ctrl+F5 again with the kept text.
      {"<F5>z<Enter><Enter>", "zeta.pro", 13, "speak pasta sub|recorded _BUSCAR|char z|recorded _ACHEI|speak zeta.pro"},
      {"<End><F5>a<Enter><Enter>", "zeta.pro", 13,
       "speak pasta sub|speak zeta.pro|recorded _BUSCAR|char a|recorded _NAOACH|speak zeta.pro"},
      {"<S-F5>rv<Enter><Enter>", "\xC1rvore.pro", 13,
       "speak pasta sub|recorded _BUSCAR|char r|char v|recorded _ACHEI|speak \xC3\x81rvore.pro"},
      {"<F5>x<BS><Esc><Esc>", "", 27,
       "speak pasta sub|recorded _BUSCAR|char x|recorded _DEL|char x|beep|beep|speak pasta sub"},
  };
  for (const ChooseCase& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Choose(c.keys), c.result);
    EXPECT_EQ(LastChooserKey, c.lastKey);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(CurrentFolder(), dir_);
  }
}

TEST_F(ChooserTest, WalksFoldersAndGivesThePathWalked) {
  // From elsewhere: the result carries the folder it was found in.
  EXPECT_EQ(Choose("<Enter><Enter>", dir_ + "/*.pro"), dir_ + "/sub/dentro.pro");
  EXPECT_EQ(Log(), "speak pasta sub|speak dentro.pro");
  EXPECT_EQ(CurrentFolder(), home_);
  // Up again through "..", which comes first.
  EXPECT_EQ(Choose("<Enter><Up><Enter><Down><Enter>", dir_ + "/"), dir_ + "/ab.pro");
  // A folder that really lies elsewhere is said when entered; the path
  // given back is still the one walked.
  TempFolder outside("fora");
  Touch(outside / "x.pro");
  std::filesystem::create_directory_symlink(outside.path(), dir_ + "/ligada");
  EXPECT_EQ(Choose("<Enter><Enter>", dir_ + "/*.pro"), dir_ + "/ligada/x.pro");
  EXPECT_EQ(Log(), "speak pasta ligada|speak Aten\xC3\xA7\xC3\xA3o: esta pasta fica em " + outside.path() +
                       "|speak x.pro");
}

TEST_F(ChooserTest, PatternsAndNothingToList) {
  ASSERT_TRUE(ChangeFolder(dir_));
  // Two patterns: a file matching both is listed twice; a bare word takes
  // the names beginning with it.
  EXPECT_EQ(Choose("<End><Up><Enter>", "zeta|*.pro"), "zeta.pro");
  EXPECT_EQ(Log(), "speak pasta sub|speak zeta.pro|speak zeta.pro");
  EXPECT_EQ(Choose("<Down><Down><Enter>", "*.txt|b"), "beta.pro");
  // A folder that cannot be entered, or one with nothing in it: empty at once.
  EXPECT_EQ(Choose("", dir_ + "/naoexiste/*.*"), "");
  std::filesystem::create_directory(dir_ + "/vazia");
  EXPECT_EQ(Choose("", "vazia/*.*"), "");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(CurrentFolder(), dir_);
}

TEST_F(ChooserTest, DrawsInItsWindowAndPutsTheScreenBack) {
  ASSERT_TRUE(ChangeFolder(dir_));
  // (Keys first: a new input starts a new console.)
  Keys("<Down> <Down><Esc>");
  Fill();
  const std::string before = Cells();
  SnapshotOnKeys();
  EXPECT_EQ(ChooseFromFolder(5, 20, 80, 25, "*.pro"), "");
  EXPECT_EQ(Differs(before), "");
  // As it stood: a blank prefix, the names padded; colour 15 on 6, marked
  // 2, current 14; ".." first, then the folders.
  EXPECT_EQ(ShotRow(20).substr(4, 75), " .." + std::string(72, ' '));
  EXPECT_EQ(ShotRow(21).substr(4, 75), " sub/" + std::string(70, ' '));
  EXPECT_EQ(ShotRow(22).substr(4, 7), " ab.pro");
  EXPECT_EQ(ShotAttr(6, 21), 0x6F);
  EXPECT_EQ(ShotAttr(6, 22), 0x62);
  EXPECT_EQ(ShotAttr(6, 23), 0x6E);
  EXPECT_EQ(ShotAttr(79, 25), 0x6F);  // "zeta.pro" padded to column 79 ...
  EXPECT_EQ(ShotAttr(80, 25), ScreenAttr(80, 25));  // ... the last cell is never written
  // A one-row window: no prefix, one entry at a time.
  Keys("<Down><Down><Esc>");
  EXPECT_EQ(ChooseFromFolder(1, 3, 30, 3, "*.pro"), "");
  EXPECT_EQ(ShotRow(3), "\xC1rvore.pro");
}

TEST_F(ChooserTest, TwentyThousandFiles) {
  const std::string many = dir_ + "/muitos";
  std::filesystem::create_directory(many);
  for (int i = 0; i < 20000; ++i) Touch(many + "/f" + std::to_string(100000 + i) + ".pro");
  ASSERT_TRUE(ChangeFolder(many));
  EXPECT_EQ(Choose("<End><Up><PgUp><Enter>"), "f119988.pro");
  EXPECT_EQ(Log(), "speak f100000.pro|speak f119999.pro|speak f119998.pro|speak f119988.pro");
  EXPECT_EQ(Choose("<F5>f11999<Enter><Enter>"), "f119990.pro");
}

// Root reads every folder, so the list runs in a child that has given up
// root for good (to the unprivileged user 65534) whenever it ran as root:
// the closed folder is then as closed as it is for a user.
TEST_F(ChooserTest, UnreadableFolderIsSaidAndTheListStays) {
  namespace fs = std::filesystem;
  const std::string closed = dir_ + "/fechada";
  fs::create_directory(closed);
  Touch(closed + "/segredo.pro");
  fs::permissions(closed, fs::perms::none);
  const bool root = ::geteuid() == 0;
  if (root) fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                      fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(ChangeFolder(dir_));
  Keys("<Enter><Down><Down><Enter>");  // first: a new input starts a new console
  Fill();
  const std::string before = Cells();
  OpenSpeechLog();  // opened while still allowed to: the child writes to it
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::string report;
    if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                 ::setresuid(65534, 65534, 65534) != 0 || ::setresuid(0, 0, 0) == 0)) {
      report = "could not give up root";
    } else if (::access(dir_.c_str(), R_OK | X_OK) != 0) {
      report = "unreachable";
    } else {
      try {
        report = ChooseFromFolder(1, 1, 40, 10, "*.pro") + "\n" + Differs(before);
      } catch (const testing::InputEnded&) {
        report = "the keys ran out";
      }
    }
    const ssize_t ignored = ::write(fds[1], report.data(), report.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::permissions(closed, fs::perms::owner_all);
  if (report == "unreachable") GTEST_SKIP() << "the temporary folder cannot be reached by an ordinary user";
  ASSERT_TRUE(WIFEXITED(status));
  // The folder is refused aloud, the list stays where it was, the file
  // below is chosen and the screen comes back whole.
  EXPECT_EQ(report, "ab.pro\n");
  EXPECT_EQ(Log(), "speak pasta fechada|beep|speak N\xC3\xA3o foi poss\xC3\xADvel abrir a pasta fechada|"
                   "speak pasta fechada|speak pasta sub|speak ab.pro");
  EXPECT_EQ(CurrentFolder(), dir_);
}

TEST_F(ChooserTest, AskFileNameOpensTheListForWhatWasTyped) {
  ASSERT_TRUE(ChangeFolder(dir_));
  struct Case {
    std::string keys;
    std::string result;
    int lastKey;
  };
  const Case cases[] = {
      {"zeta.pro<Enter>", "zeta.pro", 13},
      {"*.pro<Enter>", "*.pro", 13},  // wildcards come back as typed
      {"<Down><Down><Enter>", "ab.pro", 13},
      {"sub<Down><Enter>", dir_ + "/sub/dentro.pro", 13},  // another folder: its full path
      // Esc in the list only closes it: the line is back with what was
      // typed, offered (Enter takes it, typing replaces it), and Esc on the
      // line ends the question.
      {"sub/<Down><Esc><Enter>", "sub/", 13},
      {"ze<Down><Esc>beta.pro<Enter>", "beta.pro", 13},
      {"sub/<Down><Esc><Esc>", "", 27},
      {"<Down><Esc><Down><Down><Enter>", "ab.pro", 13},
      {"<Down><Tab>beta.pro<Enter>", "beta.pro", 13},
      {"abc<Esc>", "", 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Keys(c.keys);
    GotoXY(1, 5);
    EXPECT_EQ(AskFileName(5), c.result);
    EXPECT_EQ(LastChooserKey, c.lastKey);
  }
}

TEST_F(ChooserTest, EscInTheListIsHeardAndPutsTheScreenBack) {
  ASSERT_TRUE(ChangeFolder(dir_));
  Keys("ze<Down><Esc><Enter>");
  Fill();
  GotoXY(1, 5);
  const std::string before = Cells();
  EXPECT_EQ(AskFileName(5), "ze");
  EXPECT_EQ(Log(), "char z|char e|speak pasta sub|speak Lista fechada|speak ze");
  // Only the edited line changed: the list's rows are as they were.
  for (int y = 6; y <= ScreenRows; ++y) EXPECT_EQ(Cells().substr((y - 1) * ScreenCols * 2, ScreenCols * 2),
                                                   before.substr((y - 1) * ScreenCols * 2, ScreenCols * 2)) << y;
}

TEST(ChooserMatchTest, WindowsWildcards) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.pro*", "JOGO.PRO", true}, {"*.pro*", "jogo.prox", true}, {"*.pro*", "jogo.txt", false},
      {"b*.*", "beta", true},       {"b*.*", "abeta", false},      {"?eta*.*", "Beta.pro", true},
      {"\xC1*", "arvore", true},    {"*", "", true},               {"a?", "a", false},
  };
  for (const auto& [pattern, name, match] : cases) EXPECT_EQ(ChooserMatch(pattern, name), match) << pattern << " " << name;
}

}  // namespace
}  // namespace zentril
