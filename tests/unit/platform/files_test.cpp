/*
 * Tests the platform file helpers on a temporary folder: entry kinds, listings, folder changes,
 * renames that never overwrite, CopyFileSafely, and OutputFile's Replace and Append. Files are
 * made with the plain streams in the fixture, then the helpers act on them. Entries shows what
 * remains in a folder, so each test can show that no leftover file was made. FullDiskTest adds a
 * small mounted disk that can be filled or made read-only, and its tests are skipped when it
 * cannot be mounted.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/common/small_disk.h"
#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  // The temporary ofstream is closed at the end of the statement, so the bytes are on disk before
  // the path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed and yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  testing::TempFolder folder_{"files"};
  // folder_ is declared first, so it is built before root_ reads its path.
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
  // A device is neither a regular file nor a folder.
  EXPECT_EQ(KindOf("/dev/null"), EntryKind::Other);

  std::vector<std::string> names = FolderNames(root_);
  std::sort(names.begin(), names.end());
  // Unlike Entries below, FolderNames includes "." and "..".
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "elo", "sub"}));
  EXPECT_TRUE(FolderNames(root_ + "/falta").empty());
  // A missing folder and a regular file both give an empty list, with no separate error.
  EXPECT_TRUE(FolderNames(file).empty());

  EXPECT_FALSE(MakeFolder(root_ + "/sub"));
  EXPECT_FALSE(RemoveFolder(root_));  // not empty
  EXPECT_TRUE(RemoveFolder(root_ + "/sub"));
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(RemoveFile(file));
}

TEST_F(FilesTest, ChangingFolderMovesTheCurrentFolder) {
  // The current folder belongs to the whole process, so the starting one is put back for later
  // tests.
  const std::string start = CurrentFolder();
  ASSERT_FALSE(start.empty());
  ASSERT_TRUE(ChangeFolder(root_));
  // Both sides are compared resolved, as CurrentFolder reports the folder with any links in root_
  // resolved.
  EXPECT_EQ(fs::path(CurrentFolder()), fs::canonical(root_));
  EXPECT_FALSE(ChangeFolder(root_ + "/falta"));
  ASSERT_TRUE(ChangeFolder(start));
}

TEST_F(FilesTest, RenameNeverReplaces) {
  const std::string a = write("a", "A"), b = write("b", "B");
  // The existing target makes the rename fail, and b keeps its content.
  EXPECT_FALSE(RenameNoReplace(a, b));
  EXPECT_EQ(read(b), "B");
  EXPECT_TRUE(RenameNoReplace(a, root_ + "/c"));
  EXPECT_EQ(read(root_ + "/c"), "A");
  EXPECT_FALSE(fs::exists(a));
}

// Names in the folder other than "." and "..": what a command left behind.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator leaves out "." and "..", so only real leftovers appear.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // lstat gives a link's own mode rather than its target's; a missing path gives 0.
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The umask of a test, put back afterwards.
struct ScopedUmask {
  // umask returns the previous mask, which the destructor restores.
  explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

TEST_F(FilesTest, CopyGivesTheContentAndTheTargetKeepsItsIdentity) {
  const std::string from = write("origem", std::string(70000, 'x'));
  ::chmod(from.c_str(), 06755);  // setuid and setgid: never copied
  const std::string privateFile = write("privado", "velho");
  ::chmod(privateFile.c_str(), 0600);
  const std::string linked = write("ligado", "velho");
  ASSERT_EQ(::link(linked.c_str(), (root_ + "/outro_nome").c_str()), 0);
  const std::string real = write("real", "velho");
  ::chmod(linked.c_str(), 0644);
  ::chmod(real.c_str(), 0644);
  fs::create_symlink(real, root_ + "/atalho");
  const std::string setuid = write("setuid", "velho");
  ::chmod(setuid.c_str(), 04755);
  // Set after the fixture files exist and get explicit modes, so only the new target created by
  // the copy is affected.
  const ScopedUmask umask(027);

  struct Case {
    std::string target;
    std::string holder;  // where the content must show
    mode_t mode;         // the mode the holder ends with
  } cases[] = {
      {privateFile, privateFile, 0600},
      {linked, root_ + "/outro_nome", 0644},
      {root_ + "/atalho", real, 0644},
      {setuid, setuid, 0755},
      {root_ + "/novo", root_ + "/novo", 0750},  // the source's bits less the umask
  };
  for (const Case& c : cases) {
    struct stat before {};
    // stat follows links, so for the symbolic link case the holder is the real file.
    const bool existed = ::stat(c.holder.c_str(), &before) == 0;
    EXPECT_EQ(CopyFileSafely(from, c.target), CopyResult::Done) << c.target;
    EXPECT_EQ(read(c.holder), read(from)) << c.target;
    EXPECT_EQ(ModeOf(c.holder) & 07777, c.mode) << c.target;
    if (existed) {
      // A target that already existed keeps its file type.
      EXPECT_EQ(ModeOf(c.holder) & S_IFMT, before.st_mode & S_IFMT) << c.target;
    }
  }
  EXPECT_TRUE(fs::is_symlink(root_ + "/atalho"));
  EXPECT_TRUE(fs::equivalent(linked, root_ + "/outro_nome"));
  // No temporary file is left, and no entry was added or replaced.
  EXPECT_EQ(Entries(root_), (std::vector<std::string>{"atalho", "ligado", "novo", "origem", "outro_nome",
                                                     "privado", "real", "setuid"}));
}

TEST_F(FilesTest, CopyKeepsTheTargetsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  const std::string from = write("origem", "novo");
  const std::string to = write("alheio", "velho");
  // The target gets an owner and group the copy does not run as, so keeping them must be
  // deliberate.
  ASSERT_EQ(::chown(to.c_str(), 1234, 5678), 0);
  EXPECT_EQ(CopyFileSafely(from, to), CopyResult::Done);
  struct stat st {};
  ASSERT_EQ(::stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(read(to), "novo");
}

TEST_F(FilesTest, CopyTakesOnlyRegularFilesAndLeavesNothingBehind) {
  const std::string from = write("origem", "abc");
  const std::string to = write("destino", "velho");
  const std::string fifo = root_ + "/fila";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(MakeFolder(root_ + "/pasta"));
  fs::create_symlink(root_ + "/lugar_nenhum", root_ + "/quebrado");
  struct Case {
    std::string from, to;
    CopyResult result;
  } cases[] = {
      {root_ + "/falta", to, CopyResult::OpenFailed},
      {"/dev/zero", to, CopyResult::NotRegularSource},  // would never end
      {fifo, to, CopyResult::NotRegularSource},         // refused, not waited on
      {root_ + "/pasta", to, CopyResult::NotRegularSource},
      {from, fifo, CopyResult::NotRegularTarget},
      {from, root_ + "/pasta", CopyResult::NotRegularTarget},
      {from, root_ + "/falta/x", CopyResult::OpenFailed},
      {from, root_ + "/quebrado", CopyResult::OpenFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyFileSafely(c.from, c.to), c.result) << c.from << " -> " << c.to;
  // None of the refused or failed copies touched the existing target.
  EXPECT_EQ(read(to), "velho");
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  // The broken link's missing target was not created through the link.
  EXPECT_EQ(Entries(root_), (std::vector<std::string>{"destino", "fila", "origem", "pasta", "quebrado"}));
}

TEST_F(FilesTest, AReplacementTakesThePlaceOnlyWhenClosedWhole) {
  const std::string to = write("destino", "velho");
  {
    // The written bytes stay out of the target until Close, so dropping the object discards them.
    auto dropped = OutputFile::Replace(to, 0666, false);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->Write("meio escrito"));
    EXPECT_EQ(read(to), "velho");  // untouched while written
  }  // never closed: a run that ended half-way
  EXPECT_EQ(read(to), "velho");
  auto whole = OutputFile::Replace(to, 0666, false);
  EXPECT_TRUE(whole->Write("novo"));
  EXPECT_TRUE(whole->Close());
  EXPECT_EQ(read(to), "novo");
  // Neither the dropped nor the closed replacement leaves a side file.
  EXPECT_EQ(Entries(root_), std::vector<std::string>{"destino"});

  // A pipe or device is written as it is when asked for, else refused.
  OutputFile::Refusal why = OutputFile::Refusal::None;
  // With the third argument false, anything but a regular file is refused, and the reason is given
  // through the optional last argument.
  EXPECT_FALSE(OutputFile::Replace("/dev/null", 0666, false, &why));
  EXPECT_EQ(why, OutputFile::Refusal::NotRegular);
  auto device = OutputFile::Replace("/dev/null", 0666, true, &why);
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->Write("x"));
  EXPECT_TRUE(device->Close());
}

TEST_F(FilesTest, EveryPieceLostToADeviceIsTold) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto f = OutputFile::Append("/dev/full", false);
  ASSERT_TRUE(f);
  // /dev/full fails every write for lack of space, and each failed piece reports false.
  EXPECT_FALSE(f->Write("um"));
  EXPECT_FALSE(f->Write("dois"));
  EXPECT_TRUE(f->Lost());
  EXPECT_FALSE(f->Close());
  // Append does not create a missing file.
  EXPECT_FALSE(OutputFile::Append(root_ + "/falta", false));
  EXPECT_FALSE(fs::exists(root_ + "/falta"));
}

class FullDiskTest : public FilesTest {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << disk_.whyNot();
  }
  testing::SmallDisk disk_{64};
};

TEST_F(FullDiskTest, AFullDiskLeavesTheOldFileAndNothingElse) {
  // This is 200 * 1024 bytes, more than the small disk holds, as the expected WriteFailed shows.
  const std::string big = write("grande", std::string(200 * 1024, 'g'));
  const std::string target = disk_ / "dados.txt";
  std::ofstream(target) << "velho";
  EXPECT_EQ(CopyFileSafely(big, target), CopyResult::WriteFailed);
  EXPECT_EQ(read(target), "velho");
  // The partial copy is removed, and the old file keeps its content.
  EXPECT_EQ(Entries(disk_.path()), std::vector<std::string>{"dados.txt"});

  // Written piece by piece: every piece after the disk filled is lost, and
  // the old file stays.
  auto out = OutputFile::Replace(target, 0666, false);
  ASSERT_TRUE(out);
  const std::string piece(1000, 'p');
  int kept = 0, lost = 0;
  // Pieces are counted as kept or lost by what Write returns, so both counts show the disk filling
  // part-way.
  for (int i = 0; i < 200; ++i) (out->Write(piece) ? kept : lost) += 1;
  EXPECT_GT(kept, 0);
  EXPECT_GT(lost, 0);
  EXPECT_EQ(kept + lost, 200);
  EXPECT_FALSE(out->Close());
  // Although some pieces were written, the failed Close leaves the old file in place.
  EXPECT_EQ(read(target), "velho");
  EXPECT_EQ(Entries(disk_.path()), std::vector<std::string>{"dados.txt"});

  // Appending: the file ends with the last whole piece.
  auto log = OutputFile::Append(target, false);
  ASSERT_TRUE(log);
  while (log->Write(piece)) {
  }
  EXPECT_FALSE(log->Write("x"));
  EXPECT_FALSE(log->Close());
  const std::string after = read(target);
  // The file began with the 5 bytes of "velho", so whole 1000-byte pieces make sizes like 37005,
  // and any partly written piece would break the remainder.
  EXPECT_EQ((after.size() - 5) % piece.size(), 0u) << after.size();
}

TEST_F(FullDiskTest, AReadOnlyDiskRefusesEveryWriteAndKeepsItsFiles) {
  const std::string target = disk_ / "dados.txt";
  std::ofstream(target) << "velho";
  ASSERT_TRUE(MakeFolder(disk_ / "pasta"));
  ASSERT_TRUE(disk_.makeReadOnly());
  const std::string from = write("origem", "novo");
  // On a read-only mount the copy fails at opening, before any write.
  EXPECT_EQ(CopyFileSafely(from, target), CopyResult::OpenFailed);
  EXPECT_FALSE(OutputFile::Replace(target, 0666, true));
  EXPECT_FALSE(OutputFile::Append(target, true));
  EXPECT_FALSE(MakeFolder(disk_ / "nova"));
  EXPECT_FALSE(RemoveFolder(disk_ / "pasta"));
  EXPECT_FALSE(RemoveFile(target));
  EXPECT_FALSE(RenameNoReplace(target, disk_ / "outro"));
  EXPECT_EQ(read(target), "velho");
}

}  // namespace
}  // namespace zentril
