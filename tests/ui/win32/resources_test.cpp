// The resources compiled into the program: pictures and icon under their IDs
// and sizes, and the version block.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "resource_ids.h"

namespace brindel {
namespace {

struct BitmapCase {
  int id;
  int width;
  int height;
};

TEST(ResourcesTest, EveryBitmapIsThereWithItsSize) {
  const BitmapCase cases[] = {
      {IDB_BACKGROUND, 380, 437}, {IDB_BANNER, 380, 61},    {IDB_GREEN, 108, 108},    {IDB_RED, 108, 108},
      {IDB_AMBER, 108, 108},      {IDB_LAMPS_DARK, 108, 108}, {IDB_WALK, 125, 124},   {IDB_DONT_WALK, 125, 125},
      {IDB_PED_DARK, 125, 124},
  };
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE("bitmap " + std::to_string(c.id));
    HBITMAP bitmap = ::LoadBitmapW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ::GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    ::DeleteObject(bitmap);
  }
}

TEST(ResourcesTest, IconHasBothSizes) {
  for (const int size : {16, 32}) {
    HICON icon = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP mask{};
    ::GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, size);
    ::DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
    ::DestroyIcon(icon);
  }
}

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
  return static_cast<const wchar_t*>(value);
}

TEST(ResourcesTest, VersionBlockSays1001AndBrindel) {
  std::array<wchar_t, MAX_PATH> self{};
  ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const DWORD size = ::GetFileVersionInfoSizeW(self.data(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(self.data(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));  // .0.1
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  EXPECT_EQ(VersionString(block, L"FileDescription"), L"Brindel");
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Brindel");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"Brindel.exe");
  EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.0.1");
}

}  // namespace
}  // namespace brindel
