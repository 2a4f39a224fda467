#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  testing::TempFolder folder_{"files"};
  std::string root_ = folder_.path();
};

TEST_F(FilesTest, KindsAndListingsFollowWhatIsOnDisk) {
  const std::string file = write("a.txt", "x");
  ASSERT_TRUE(MakeFolder(root_ + "/sub"));
  fs::create_symlink(root_ + "/sub", root_ + "/elo");
  EXPECT_EQ(KindOf(file), EntryKind::Regular);
  EXPECT_EQ(KindOf(root_ + "/sub"), EntryKind::Folder);
  EXPECT_EQ(KindOf(root_ + "/elo"), EntryKind::Folder);  // links are followed
  EXPECT_EQ(KindOf(root_ + "/falta"), EntryKind::Missing);
  EXPECT_EQ(KindOf("/dev/null"), EntryKind::Other);

  std::vector<std::string> names = FolderNames(root_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "elo", "sub"}));
  EXPECT_TRUE(FolderNames(root_ + "/falta").empty());
  EXPECT_TRUE(FolderNames(file).empty());

  EXPECT_FALSE(MakeFolder(root_ + "/sub"));
  EXPECT_FALSE(RemoveFolder(root_));  // not empty
  EXPECT_TRUE(RemoveFolder(root_ + "/sub"));
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(RemoveFile(file));
}

TEST_F(FilesTest, ChangingFolderMovesTheCurrentFolder) {
  const std::string start = CurrentFolder();
  ASSERT_FALSE(start.empty());
  ASSERT_TRUE(ChangeFolder(root_));
  EXPECT_EQ(fs::path(CurrentFolder()), fs::canonical(root_));
  EXPECT_FALSE(ChangeFolder(root_ + "/falta"));
  ASSERT_TRUE(ChangeFolder(start));
}

TEST_F(FilesTest, RenameNeverReplaces) {
  const std::string a = write("a", "A"), b = write("b", "B");
  EXPECT_FALSE(RenameNoReplace(a, b));
  EXPECT_EQ(read(b), "B");
  EXPECT_TRUE(RenameNoReplace(a, root_ + "/c"));
  EXPECT_EQ(read(root_ + "/c"), "A");
  EXPECT_FALSE(fs::exists(a));
}

TEST_F(FilesTest, CopyKeepsPermissionsAndLeavesNothingBehindOnFailure) {
  const std::string from = write("origem.sh", std::string(70000, 'x'));
  fs::permissions(from, fs::perms::owner_all | fs::perms::group_read);
  const std::string to = write("destino.sh", "velho");
  EXPECT_EQ(CopyFileSafely(from, to), CopyResult::Done);
  EXPECT_EQ(read(to), read(from));
  EXPECT_EQ(fs::status(to).permissions(), fs::perms::owner_all | fs::perms::group_read);

  ASSERT_TRUE(MakeFolder(root_ + "/pasta"));
  EXPECT_EQ(CopyFileSafely(root_ + "/falta", to), CopyResult::OpenFailed);
  EXPECT_EQ(CopyFileSafely(root_ + "/pasta", to), CopyResult::OpenFailed);
  EXPECT_EQ(CopyFileSafely(from, root_ + "/pasta"), CopyResult::OpenFailed);
  EXPECT_EQ(CopyFileSafely(from, root_ + "/falta/x"), CopyResult::OpenFailed);
  EXPECT_EQ(read(to), read(from));
  EXPECT_EQ(FolderNames(root_).size(), 5u);  // ".", "..", the two files and the folder
}

}  // namespace
}  // namespace zentril
