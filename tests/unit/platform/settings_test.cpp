/*
 * Checks IniFile, which parses INI text, and the settings layer over it. GetSetting reads the
 * user's file and falls back, key by key, to a shipped file, and to a legacy file when the user's
 * value is empty. It expands "@" to the program root and "@@" to the settings folder, and it reads
 * a file again when the file changes. The file is looked for through NAVORE_INI and
 * XDG_CONFIG_HOME. Settings are shared by the whole process, so the fixture points the legacy file
 * into a temporary folder and puts the defaults back in TearDown.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/inifile.h"
#include "platform/paths.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// Find ignores case in section and key names, and the first occurrence of a key wins ("3", not
// "4"). Spaces around keys and values are trimmed, quotes are removed but keep the spaces inside
// them, and ';' starts a comment only at the start of a line. A line without '=' is ignored, keys
// before any section cannot be found, and a repeated [VIDEO] section adds to the first.
TEST(IniFile, ReadsLikeTheWindowsFunctions) {
  const IniFile ini = IniFile::Parse(
      "; comment\r\n"
      "top=ignored\r\n"
      "[Video]\r\n"
      "  CorFundo = 3  \r\n"
      "corfundo=4\r\n"
      "semigual\r\n"
      "Quoted=\"  a b \"\r\n"
      "Inline=x ; not a comment\n"
      "Empty=\n"
      "[ outra ]\n"
      "Chave=c:\\orvane\\x\n"
      "[VIDEO]\n"
      "Later=yes\n");
  EXPECT_EQ(ini.Find("VIDEO", "CORFUNDO"), "3");
  EXPECT_EQ(ini.Find("video", "quoted"), "  a b ");
  EXPECT_EQ(ini.Find("Video", "inline"), "x ; not a comment");
  EXPECT_EQ(ini.Find("Video", "Empty"), "");
  EXPECT_EQ(ini.Find("Video", "Missing"), std::nullopt);
  EXPECT_EQ(ini.Find("Video", "semigual"), std::nullopt);
  EXPECT_EQ(ini.Find("", "top"), std::nullopt);
  EXPECT_EQ(ini.Find("OUTRA", "chave"), "c:\\orvane\\x");
  EXPECT_EQ(ini.Find("video", "later"), "yes");
}

TEST(IniFile, ValuesAreWindows1252AndAtMost255Bytes) {
  // A UTF-8 file is converted to Windows-1252, in section names too: "SÃO" is found as "são" in
  // Windows-1252 bytes, and the value comes back as "ação" in Windows-1252.
  EXPECT_EQ(IniFile::Parse("[S\xC3\x83O]\nk=a\xC3\xA7\xC3\xA3o\n").Find("s\xE3o", "K"), "a\xE7\xE3o");  // UTF-8 file
  EXPECT_EQ(IniFile::Parse("\xEF\xBB\xBF[a]\nk=v\n").Find("a", "k"), "v");  // byte-order mark
  // A file that is not valid UTF-8 keeps its bytes as they are.
  EXPECT_EQ(IniFile::Parse("[a]\nk=caf\xE9\n").Find("A", "K"), "caf\xE9");  // Windows-1252 file
  const auto v = IniFile::Parse("[a]\nk=" + std::string(300, 'x') + "\n").Find("a", "k");
  // A 300-byte value is cut to 255 bytes; v is dereferenced without a check, so the key must be
  // found.
  EXPECT_EQ(v->size(), 255u);
}

// SetUp keeps a legacy file on this machine from answering during the tests.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLegacySettingsFile(dir_ + "/legacy/Navore.ini");
    SetLegacySettings(true);
  }
  // The settings are global to the process, so the legacy path, the legacy switch and the loaded
  // settings go back to their defaults for the tests that follow.
  void TearDown() override {
    SetLegacySettingsFile("/etc/navore/Navore.ini");
    SetLegacySettings(true);
    ReloadSettings();
  }
  // Reloads after every write, so the next read sees the new text.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
    ReloadSettings();
  }
  const testing::TempFolder folder_{"settings"};
  const std::string dir_ = folder_.path();
  const std::string ini_ = dir_ + "/Navore.ini";
  // NAVORE_INI points at ini_, which is why SettingsFile and SettingsFolder give ini_ and dir_.
  const testing::ScopedEnv iniEnv_{"NAVORE_INI", ini_};
};

TEST_F(SettingsTest, FolderShorthands) {
  // PGMNAVORE=@ makes "@" expand to ProgramFolder. "@@" expands to the folder that holds the
  // settings file, and both shorthands expand anywhere in a value ("both").
  Write(ini_,
        "[NAVORE]\nPGMNAVORE=@\n"
        "[T]\nprog=@\nsub=@\\msgs\\\nini=@@\\extra\nboth=@@\\a@\\b\nplain=c:\\orvane\\som\nempty=\n");
  EXPECT_EQ(GetSetting("T", "prog"), ProgramFolder());
  EXPECT_EQ(GetSetting("T", "sub"), ProgramFolder() + "\\msgs\\");
  EXPECT_EQ(GetSetting("T", "ini"), dir_ + "\\extra");
  EXPECT_EQ(GetSetting("T", "both"), dir_ + "\\a" + ProgramFolder() + "\\b");
  EXPECT_EQ(GetSetting("T", "plain"), "c:\\orvane\\som");
  EXPECT_EQ(GetSetting("T", "empty"), "");
  // A missing key gives an empty string, not an error.
  EXPECT_EQ(GetSetting("T", "absent"), "");
  EXPECT_EQ(SettingsFolder(), dir_);
  EXPECT_EQ(SettingsFile(), ini_);
}

// A non-empty PGMNAVORE sets what "@" expands to; an empty one falls back to ProgramFolder.
TEST_F(SettingsTest, ProgramRootComesFromPgmnavore) {
  Write(ini_, "[NAVORE]\nPGMNAVORE=/opt/navore\n[T]\nsub=@\\zentril\n");
  EXPECT_EQ(GetSetting("T", "sub"), "/opt/navore\\zentril");
  Write(ini_, "[NAVORE]\nPGMNAVORE=\n[T]\nsub=@\\zentril\n");
  EXPECT_EQ(GetSetting("T", "sub"), ProgramFolder() + "\\zentril");
}

TEST_F(SettingsTest, SelfReferringRootDoesNotLoop) {
  // The root itself contains "@\"; the read must end and still keep the "\z" part of the value.
  Write(ini_, "[NAVORE]\nPGMNAVORE=x@\\y\n[T]\nsub=@\\z\n");
  const std::string v = GetSetting("T", "sub");
  EXPECT_FALSE(v.empty());
  EXPECT_NE(v.find("\\z"), std::string::npos);
  EXPECT_FALSE(GetSetting("NAVORE", "PGMNAVORE").empty());
}

// Shorthands are replaced in one pass and the result is bounded: a root
// full of "@\" used by a value full of them hung the start-up.
TEST_F(SettingsTest, RepeatedShorthandsStayBounded) {
  // root is "x" plus 100 "@\" (201 bytes) and value is 200 bytes, both under the 255-byte limit.
  // wantRoot is root with each "@" already replaced by ProgramFolder.
  std::string root = "x", value, wantRoot = "x";
  for (int i = 0; i < 100; ++i) {  // values are read up to 255 bytes
    root += "@\\";
    value += "@\\";
    wantRoot += ProgramFolder() + "\\";
  }
  Write(ini_, "[NAVORE]\nPGMNAVORE=" + root + "\n[T]\nmany=" + value + "\n");
  const std::string many = GetSetting("T", "many");
  // The result stays within about 64 KiB, plus some slack.
  EXPECT_LE(many.size(), 64 * 1024 + 2 * wantRoot.size() + value.size());
  // The value starts with the expanded root, followed by the "\" that came after the first "@".
  EXPECT_EQ(many.substr(0, wantRoot.size() + 1), wantRoot + "\\");
  EXPECT_EQ(many.substr(many.size() - 4), "@\\@\\");  // the rest kept as written
  // A root that refers to itself gets the program folder there.
  Write(ini_, "[NAVORE]\nPGMNAVORE=/r@\\s\n[T]\nfew=@\\a@\\b\n");
  const std::string r = "/r" + ProgramFolder() + "\\s";
  EXPECT_EQ(GetSetting("T", "few"), r + "\\a" + r + "\\b");
}

// Legacy values answer where the user's value is empty or absent; a non-empty user value wins.
TEST_F(SettingsTest, LegacyFileAnswersForEmptyValues) {
  Write(ini_, "[T]\nk=\nown=mine\n");
  Write(dir_ + "/legacy/Navore.ini", "[T]\nk=old\nown=theirs\nonly=legacy\n");
  EXPECT_EQ(GetSetting("T", "k"), "old");
  EXPECT_EQ(GetSetting("T", "own"), "mine");
  EXPECT_EQ(GetSetting("T", "only"), "legacy");
  EXPECT_EQ(ReadIniValue(ini_, "T", "k"), "");  // the direct read has no second look-up
  // With legacy settings switched off, the empty user value stands.
  SetLegacySettings(false);
  EXPECT_EQ(GetSetting("T", "k"), "");
}

// The reread happens without ReloadSettings, because the file changed; once the file is deleted,
// the key reads as empty.
TEST_F(SettingsTest, ChangedFileIsReadAgain) {
  Write(ini_, "[T]\nk=1\n");
  EXPECT_EQ(GetSetting("T", "k"), "1");
  std::ofstream(ini_, std::ios::trunc) << "[T]\nk=22\n";
  EXPECT_EQ(GetSetting("T", "k"), "22");
  fs::remove(ini_);
  EXPECT_EQ(GetSetting("T", "k"), "");
}

// Unsetting NAVORE_INI makes the search fall back to the other places. The install-root
// expectation holds only when /etc/navore/Navore.ini is absent, because that file would be found
// first.
TEST_F(SettingsTest, WhereTheFileIsLookedFor) {
  iniEnv_.Set(std::nullopt);
  const std::string config = dir_ + "/config";
  const testing::ScopedEnv configEnv("XDG_CONFIG_HOME", config);
  const bool systemFile = fs::exists("/etc/navore/Navore.ini");
  if (!systemFile) {
    EXPECT_EQ(SettingsFile(), InstallRoot() + "/Navore.ini");
  }
  // The user's file is found under a lower-case name.
  Write(config + "/navore/navore.ini", "[T]\nk=user\n");  // any case
  EXPECT_EQ(SettingsFile(), config + "/navore/navore.ini");
  EXPECT_EQ(GetSetting("T", "k"), "user");
}

// Reads the Navore.ini shipped in the install root.
TEST_F(SettingsTest, ShippedFileHasTheDefaults) {
  iniEnv_.Set(InstallRoot() + "/Navore.ini");
  ReloadSettings();
  EXPECT_EQ(GetSetting("VIDEO", "CORLETRA"), "15");
  EXPECT_EQ(GetSetting("VIDEO", "TABCORES"), "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
  EXPECT_EQ(GetSetting("ZENTRIL", "DIRZENTRIL"), "c:\\orvane\\generated\\zentril");
  // "" rather than nullopt: DIRDEFAULT is present in the file but empty.
  EXPECT_EQ(FindIniValue(SettingsFile(), "ZENTRIL", "DIRDEFAULT"), "");
  // The built-in defaults, written out.
  EXPECT_EQ(GetSetting("TRADUTOR", "DIRLETRAS"), "c:\\orvane\\som\\letras");
  EXPECT_EQ(GetSetting("TRADUTOR", "DIRDIFONES"), "c:\\orvane\\som\\difones");
  EXPECT_EQ(GetSetting("BAIXAVISAO", "CORCURSOR"), "3");
  std::string reg = "x";
  // The registry read fails here and clears its output.
  EXPECT_FALSE(ReadRegString("HKEY_CURRENT_USER", "Software\\x\\AppData", reg));
  EXPECT_TRUE(reg.empty());
}

// The user's file overrides the shipped one key by key. Unlike the legacy fallback, a key the user
// gives as empty stays empty.
TEST_F(SettingsTest, TheUsersFileOverridesTheShippedOneKeyByKey) {
  const std::string shipped = dir_ + "/shipped/Navore.ini";
  SetShippedSettingsFile(shipped);
  Write(shipped, "[VIDEO]\nCORLETRA=15\nCORFUNDO=0\n[TRADUTOR]\nSAPI=S\nDIRLETRAS=c:\\orvane\\som\\letras\n");
  const struct {
    const char* user;  // nullptr: no file at all
    const char* corletra;
    const char* corfundo;
    const char* sapi;
  } cases[] = {
      {"[VIDEO]\nCORLETRA=14\n", "14", "0", "S"},  // only a colour: the voice stays
      {"", "15", "0", "S"},                         // an empty file
      {nullptr, "15", "0", "S"},                    // a missing file
      {"[tradutor]\nsapi=\n", "15", "0", ""},     // a key given empty is the user's choice
  };
  for (const auto& c : cases) {
    fs::remove(ini_);
    if (c.user) Write(ini_, c.user);
    ReloadSettings();
    const std::string what = c.user ? c.user : "(none)";
    EXPECT_EQ(GetSetting("VIDEO", "CORLETRA"), c.corletra) << what;
    EXPECT_EQ(ReadIniValue(SettingsFile(), "VIDEO", "CORFUNDO"), c.corfundo) << what;  // direct reads too
    EXPECT_EQ(GetSetting("TRADUTOR", "SAPI"), c.sapi) << what;
    EXPECT_EQ(GetSetting("TRADUTOR", "DIRLETRAS"), "c:\\orvane\\som\\letras") << what;
    EXPECT_EQ(SettingsFile(), ini_) << "the user's file is the one named, even when missing";
  }
  // A file other than the settings in use is read alone.
  EXPECT_EQ(FindIniValue(dir_ + "/other.ini", "VIDEO", "CORLETRA"), std::nullopt);
  // Clears the shipped file so that later tests do not see it.
  SetShippedSettingsFile(std::nullopt);
}

// Skipped, not failed, when the generated speech data is absent.
TEST_F(SettingsTest, TheDefaultFoldersHoldTheGeneratedSpeech) {
  if (!fs::exists(InstallRoot() + "/generated/difones/DIFONES2.IND"))
    GTEST_SKIP() << "needs the generated speech data, made by tools/setup.sh";
  EXPECT_TRUE(fs::exists(MapPath("c:\\orvane\\som\\difones\\DIFONES2.IND")));
  EXPECT_TRUE(fs::exists(MapPath("c:\\orvane\\som\\letras\\_97.wav")));
}

}  // namespace
}  // namespace zentril
