/*
 * Checks MapPath, which turns Windows-style paths into paths on this system. A leading c:\orvane,
 * in any case and with or without the drive, becomes the installation root taken from NAVORE_ROOT.
 * Each following component is matched without regard to case against the names on disk, and
 * Windows-1252 names find files stored under UTF-8 names. The fixture builds a small tree in a
 * temporary folder and points NAVORE_ROOT at it. FileExists, DirectoryExists, AbsolutePath and
 * ProgramFolder are checked as well.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// Members are initialised in the order they are declared, so folder_ must come before root_, and
// root_ before installRoot_, which each use it.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ + "/Som/Letras");
    std::ofstream(root_ + "/Som/Letras/_A.WAV") << "x";
    std::ofstream(root_ + "/Som/relat\xC3\xB3rio.txt") << "x";  // a UTF-8 name on disk
  }

  const testing::TempFolder folder_{"paths"};
  const std::string root_ = folder_.path();
  const testing::ScopedEnv installRoot_{"NAVORE_ROOT", root_};
};

TEST_F(PathsTest, OrvanePrefixMapsToTheInstallationRootIgnoringCase) {
  EXPECT_EQ(InstallRoot(), root_);
  EXPECT_EQ(MapPath("c:\\orvane\\som\\letras\\_a.wav"), root_ + "/Som/Letras/_A.WAV");
  EXPECT_EQ(MapPath("C:\\ORVANE\\SOM\\LETRAS\\_A.wav"), root_ + "/Som/Letras/_A.WAV");
  EXPECT_EQ(MapPath("c:/Orvane/Som"), root_ + "/Som");
  // Without a drive the prefix still maps, and a trailing separator is kept.
  EXPECT_EQ(MapPath("\\orvane\\som\\"), root_ + "/Som/");
}

TEST_F(PathsTest, Windows1252NamesFindUtf8FilesIgnoringCase) {
  // 0xD3 is Ó in Windows-1252; it matches the UTF-8 ó on disk because case is ignored.
  EXPECT_EQ(MapPath("c:\\orvane\\som\\RELAT\xD3RIO.TXT"), root_ + "/Som/relat\xC3\xB3rio.txt");
  // Already UTF-8: taken as it is.
  EXPECT_EQ(MapPath("c:\\orvane\\som\\RELAT\xC3\x93RIO.TXT"), root_ + "/Som/relat\xC3\xB3rio.txt");
}

TEST_F(PathsTest, MissingFileKeepsItsNameInTheFolderThatExists) {
  // Existing folders take their case from disk, and a missing last name keeps its case as written.
  // From the first missing folder ("nada") on, the rest is kept as written.
  EXPECT_EQ(MapPath("c:\\orvane\\SOM\\novo.txt"), root_ + "/Som/novo.txt");
  EXPECT_EQ(MapPath("c:\\orvane\\nada\\LETRAS\\x"), root_ + "/nada/LETRAS/x");
}

TEST_F(PathsTest, OtherDrivesAndRelativePaths) {
  // Outside the c:\orvane prefix the drive is dropped and backslashes become slashes. "orvanex" is
  // not taken as the prefix, because the whole component must match.
  EXPECT_EQ(MapPath("d:\\orvane\\x.txt"), "/orvane/x.txt");
  EXPECT_EQ(MapPath("c:\\outro\\x.txt"), "/outro/x.txt");
  EXPECT_EQ(MapPath("c:\\orvanex\\y"), "/orvanex/y");
  EXPECT_EQ(MapPath("sub\\arq.pro"), "sub/arq.pro");
  EXPECT_EQ(MapPath(""), "");

  const fs::path cwd = fs::current_path();
  // Relative paths are matched against the current directory, which is restored afterwards; EXPECT
  // failures do not stop the test, so that line always runs.
  fs::current_path(root_);
  EXPECT_EQ(MapPath("som\\LETRAS\\_a.wav"), "Som/Letras/_A.WAV");
  EXPECT_EQ(MapPath("c:som"), "Som");
  fs::current_path(cwd);
}

TEST_F(PathsTest, ExistenceAndAbsolutePaths) {
  EXPECT_TRUE(FileExists(root_ + "/Som/Letras/_A.WAV"));
  // FileExists is false for a directory.
  EXPECT_FALSE(FileExists(root_ + "/Som"));
  EXPECT_TRUE(DirectoryExists(root_ + "/Som"));
  EXPECT_EQ(AbsolutePath("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(AbsolutePath("/.."), "/");
  const fs::path cwd = fs::current_path();
  fs::current_path(root_);
  // The root is compared in canonical form, because the temporary folder's path may pass through
  // symbolic links.
  EXPECT_EQ(AbsolutePath("Som/../x"), fs::canonical(root_).string() + "/x");
  fs::current_path(cwd);
}

TEST(Paths, ProgramFolderIsTheFolderOfTheRunningBinary) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(DirectoryExists(folder));
  // /proc/self/exe ties this check to Linux.
  EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path().string(), folder);
}

}  // namespace
}  // namespace zentril
