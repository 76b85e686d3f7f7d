// The slave link's care for what already lies at its path.
#include "board_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace brindel::target {
namespace {

namespace fs = std::filesystem;

class SlaveLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brindel-slave-link-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SlaveLinkTest, ReplacesAStaleLinkAndRemovesItsOwnOnly) {
  const fs::path link = dir_ / "board";
  fs::create_symlink("/dev/pts/999", link);  // left by a board that was killed
  {
    std::string error;
    auto made = SlaveLink::Create(link, "/dev/pts/7", &error);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(fs::read_symlink(link), "/dev/pts/7");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

  {
    auto made = SlaveLink::Create(link, "/dev/pts/7", nullptr);
    ASSERT_TRUE(made);
    // Another board took the name meanwhile: its link stays.
    fs::remove(link);
    fs::create_symlink("/dev/pts/8", link);
  }
  EXPECT_EQ(fs::read_symlink(link), "/dev/pts/8");
}

TEST_F(SlaveLinkTest, NeverReplacesAFileOrDirectory) {
  const fs::path file = dir_ / "notes";
  std::ofstream(file) << "keep me";
  std::string error;
  EXPECT_FALSE(SlaveLink::Create(file, "/dev/pts/7", &error));
  EXPECT_NE(error.find("not a symbolic link"), std::string::npos);
  std::ifstream read(file);
  std::string content;
  std::getline(read, content);
  EXPECT_EQ(content, "keep me");

  EXPECT_FALSE(SlaveLink::Create(dir_, "/dev/pts/7", &error));
  EXPECT_TRUE(fs::is_directory(dir_));
}

}  // namespace
}  // namespace brindel::target
