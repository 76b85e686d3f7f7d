// The slave link's care for what already lies at its path.
#include "board_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "pseudo_terminal.h"
#include "serial_comm.h"

namespace brindel::simboard {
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
  fs::create_symlink("/dev/pts/99999", link);  // left by a board that was killed: its terminal is gone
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

// Only a plainly stale board link is replaced: anything else at the path is
// the user's, and stays exactly as it was.
TEST_F(SlaveLinkTest, RefusesEveryLinkThatIsNotAStaleBoardLink) {
  auto live = platform::OpenPseudoTerminal(TargetLineSettings());
  ASSERT_TRUE(live);
  fs::create_directories(dir_ / "dotfiles");
  std::ofstream(dir_ / "dotfiles" / "bashrc") << "alias ll='ls -l'\n";
  fs::create_directories(dir_ / "usr" / "bin");
  struct Case {
    const char* name;
    std::string target;  // what the link at the path points at
    std::string why;     // in the refusal
  };
  const std::vector<Case> cases = {
      {"a dotfile link", "dotfiles/bashrc", "not a board's link"},
      {"a link to a directory, as /bin on merged /usr", "usr/bin", "not a board's link"},
      {"a dangling link that is no board's", "dotfiles/gone", "not a board's link"},
      {"the multiplexer", "/dev/pts/ptmx", "not a board's link"},
      {"a pseudo-terminal that is alive (another board's)", live->slavePath, "which is live"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path link = dir_ / "link";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    std::string error;
    EXPECT_FALSE(SlaveLink::Create(link, "/dev/pts/7", &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_TRUE(error.starts_with(link.string() + ": ")) << error;
    EXPECT_EQ(fs::read_symlink(link), c.target) << "the link was touched";
  }
  std::ifstream read(dir_ / "dotfiles" / "bashrc");
  std::string content;
  std::getline(read, content);
  EXPECT_EQ(content, "alias ll='ls -l'");
  EXPECT_TRUE(fs::is_directory(dir_ / "usr" / "bin"));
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
}  // namespace brindel::simboard
