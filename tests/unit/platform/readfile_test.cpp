#include "platform/readfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zentril {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, LineEnds) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\rb\rc", {"a", "b", "c"}},  // a lone CR ends a line too (old editors)
      {"a\rb\n", {"a", "b"}},
      {"a\r\r\n", {"a", ""}},
      {"a\r", {"a"}},
      {"\r", {""}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(ReadFileBytes, WholeFileAsItIs) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("readfile_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string bytes("line\r\n\0\xFF\xE7\rend", 12);
  const std::string full = (dir / "full.bin").string();
  std::ofstream(full, std::ios::binary) << bytes;
  const std::string empty = (dir / "empty.bin").string();
  std::ofstream(empty, std::ios::binary).flush();

  EXPECT_EQ(ReadFileBytes(full), bytes);
  EXPECT_EQ(ReadFileBytes(full, bytes.size()), bytes);
  EXPECT_EQ(ReadFileBytes(full, bytes.size() - 1), std::nullopt);  // more than the bound
  EXPECT_EQ(ReadFileBytes(empty), std::string());
  // A sparse file far beyond the bound is refused before anything is read.
  const std::string huge = (dir / "huge.bin").string();
  std::ofstream(huge).flush();
  std::filesystem::resize_file(huge, kMaxFileBytes + 1);
  EXPECT_EQ(ReadFileBytes(huge), std::nullopt);
  EXPECT_EQ(ReadFileBytes((dir / "missing.bin").string()), std::nullopt);
  std::filesystem::remove_all(dir);
}

// What is not a regular file is refused at once: a device would be read
// until memory runs out, a FIFO with no writer would wait for ever.
TEST(ReadFileBytes, RefusesWhatIsNotARegularFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("readfile_special_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir.string()})
    EXPECT_EQ(ReadFileBytes(path), std::nullopt) << path;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zentril
