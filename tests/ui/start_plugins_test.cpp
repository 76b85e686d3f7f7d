// Start-up loads no image plugin: the pictures and the icon's bitmaps are read
// with what the program has, and the icon's PNG sizes come after the first
// paint through the toolkit's built-in PNG reader; and no thread starts for
// drawing. A program of its own, so no other test has loaded a plugin or
// started a thread before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QIcon>
#include <QTest>

#include "brindel_dlg.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

std::vector<std::string> MappedImagePlugins() {
  std::vector<std::string> found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/imageformats/") == std::string::npos) continue;
    const std::string path = line.substr(line.find('/'));
    if (found.empty() || found.back() != path) found.push_back(path);
  }
  return found;
}

std::size_t Threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += path + " ";
  return text;
}

TEST(StartUp, LoadsNoImagePluginBeforeOrAfterTheFirstPaintAndStartsNoThread) {
  const std::size_t threads = Threads();
  CBrindelDlg dlg;
  EXPECT_FALSE(dlg.windowIcon().isNull());
  EXPECT_EQ(Joined(MappedImagePlugins()), "") << "before the window is shown";
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // The icon's large size arrives once the first frame is out.
  ASSERT_TRUE(test::WaitUntil([&] { return dlg.windowIcon().availableSizes().contains(QSize(256, 256)); }))
      << "the icon's PNG size never came";
  EXPECT_EQ(Joined(MappedImagePlugins()), "") << "after the first paint";
  // Pictures at their own depth are converted as they are drawn; drawn
  // whole, Qt would start a pool of threads for that.
  EXPECT_EQ(Threads(), threads) << "threads started by the first paint";
}

}  // namespace
}  // namespace brindel
