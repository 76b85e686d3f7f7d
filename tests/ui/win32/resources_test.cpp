// The resources compiled into the program: pictures and icon under their IDs
// and sizes (the icon also in its colour depths), and the version block.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "dib32.h"
#include "resource_ids.h"
#include "wide_text.h"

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

// The icon directory as the resource compiler stores it (RT_GROUP_ICON).
#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width;  // 0 means 256
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

struct IconImage {
  int size;
  int bits;
  bool operator==(const IconImage&) const = default;
};

void PrintTo(const IconImage& image, std::ostream* out) { *out << image.size << " px " << image.bits << " bits"; }

std::vector<GroupIconEntry> IconDirectory(const BYTE*& directory) {
  HMODULE self = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(IDR_MAINFRAME), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (found == nullptr) return {};
  directory = static_cast<const BYTE*>(::LockResource(::LoadResource(self, found)));
  const auto* header = reinterpret_cast<const GroupIconHeader*>(directory);
  const auto* first = reinterpret_cast<const GroupIconEntry*>(directory + sizeof(GroupIconHeader));
  return {first, first + header->count};
}

// Of an icon's colour image: how many pixels are fully transparent, partly
// and fully opaque (alpha 0, between, 255).
std::array<int, 3> AlphaCounts(HICON icon, int size) {
  std::array<int, 3> counts{};
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return counts;
  std::vector<DWORD> pixels(static_cast<size_t>(size) * size);
  BITMAPINFO header = test::TopDownRgb32(size, size);
  HDC screen = ::GetDC(nullptr);
  const int rows = info.hbmColor != nullptr
                       ? ::GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &header, DIB_RGB_COLORS)
                       : 0;
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  if (rows != size) return counts;
  for (DWORD pixel : pixels) {
    const DWORD alpha = pixel >> 24;
    ++counts[alpha == 0 ? 0 : alpha == 255 ? 2 : 1];
  }
  return counts;
}

// The 256-colour 16 and 32 pixel images, and every size Windows asks for
// from 100 % to 200 % in 32-bit colour with an alpha channel.
TEST(ResourcesTest, IconHasEverySizeInBothDepths) {
  const BYTE* directory = nullptr;
  const std::vector<GroupIconEntry> entries = IconDirectory(directory);
  std::vector<IconImage> images;
  for (const GroupIconEntry& entry : entries) images.push_back({entry.width == 0 ? 256 : entry.width, entry.bits});
  const std::vector<IconImage> expected = {{32, 8}, {16, 8}, {16, 32}, {24, 32}, {32, 32}, {48, 32}, {256, 32}};
  ASSERT_EQ(images, expected);

  HMODULE self = ::GetModuleHandleW(nullptr);
  for (const GroupIconEntry& entry : entries) {
    const int size = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE(std::to_string(size) + " px, " + std::to_string(entry.bits) + " bits");
    HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_NE(found, nullptr);
    auto* bits = static_cast<BYTE*>(::LockResource(::LoadResource(self, found)));
    HICON icon = ::CreateIconFromResourceEx(bits, ::SizeofResource(self, found), TRUE, 0x00030000, size, size,
                                            LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    if (entry.bits == 32) {
      // Smooth edges over any background: clear corners, an opaque middle,
      // blended pixels between.
      const std::array<int, 3> alpha = AlphaCounts(icon, size);
      EXPECT_GT(alpha[0], 0);
      EXPECT_GT(alpha[1], 0);
      EXPECT_GT(alpha[2], 0);
    }
    ::DestroyIcon(icon);
  }

  // What Explorer and the taskbar get when they ask for a size: the 32-bit image.
  for (const int size : {16, 24, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const int id = ::LookupIconIdFromDirectoryEx(const_cast<BYTE*>(directory), TRUE, size, size, LR_DEFAULTCOLOR);
    const auto chosen = std::find_if(entries.begin(), entries.end(), [&](const GroupIconEntry& e) { return e.id == id; });
    ASSERT_NE(chosen, entries.end());
    EXPECT_EQ(chosen->width == 0 ? 256 : chosen->width, size);
    EXPECT_EQ(chosen->bits, 32);
  }

  // The window's own icon at the system's two sizes, as it loads it.
  for (const int size : {16, 32}) {
    HICON icon = static_cast<HICON>(
        ::LoadImageW(self, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, 0));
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

// The version block of the program at path: 1.0.0.1 and Brindel's, under its
// own description and file name.
void ExpectVersionBlock(const wchar_t* path, const wchar_t* description, const wchar_t* fileName) {
  SCOPED_TRACE(::testing::Message() << "in " << platform::Narrow(path));
  const DWORD size = ::GetFileVersionInfoSizeW(path, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));  // .0.1
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  EXPECT_EQ(VersionString(block, L"FileDescription"), description);
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Brindel");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), fileName);
  EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.0.1");
  EXPECT_EQ(VersionString(block, L"CompanyName"), L"Brindel developers");
  EXPECT_EQ(VersionString(block, L"LegalCopyright"), L"Copyright \u00a9 2026 Brindel developers, GPL-3.0-or-later");
}

TEST(ResourcesTest, VersionBlockSays1001AndBrindel) {
  std::array<wchar_t, MAX_PATH> self{};
  ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  ExpectVersionBlock(self.data(), L"Brindel", L"Brindel.exe");
}

// brindel.com, beside brindel.exe, says what it is in Explorer's Details.
TEST(ResourcesTest, TheConsoleCompanionHasTheSameVersionUnderItsOwnName) {
  std::wstring path = L"Z:" + platform::Widen(BRINDEL_CONSOLE_PROGRAM);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  ExpectVersionBlock(path.c_str(), L"Brindel for command prompts and scripts", L"brindel.com");
}

}  // namespace
}  // namespace brindel
