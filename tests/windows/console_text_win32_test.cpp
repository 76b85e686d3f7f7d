// brindel.com's side of the console: the arguments it hands on to
// brindel.exe as typed, and its output a line at a time with Windows' line
// ends, as UTF-8 when a script redirects it to a file or pipe.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "command_line_tail.h"
#include "handle_stream.h"
#include "unique_handle.h"

namespace brindel::win32 {
namespace {

TEST(CommandLineTail, DropsTheProgramNameAsWindowsReadsIt) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* tail;
  };
  const Case cases[] = {
      {L"brindel --demo", L"--demo"},
      {L"brindel", L""},
      {L"brindel   \t--program-board COM5", L"--program-board COM5"},
      // A quoted name holds its spaces; the arguments keep their own quotes.
      {L"\"C:\\Program Files\\Brindel\\brindel.com\" --demo \"a b\"", L"--demo \"a b\""},
      // Quotes inside the name: it still ends at the first blank outside them.
      {L"C:\\\"Program Files\"\\Brindel\\brindel --version", L"--version"},
      {L"\"C:\\Brindel\\brindel\"x /?", L"/?"},
      {L"\"unclosed --demo", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineTail(c.commandLine), c.tail) << "for: " << c.commandLine;
}

// What the write end of a pipe carried once closed.
std::string ReadAll(HANDLE readEnd) {
  std::string got;
  char buffer[256];
  DWORD read = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) got.append(buffer, read);
  return got;
}

TEST(HandleStreamBuf, GivesWholeLinesWithCrLfAsTheyAreWritten) {
  HANDLE readHandle = nullptr;
  HANDLE writeHandle = nullptr;
  ASSERT_TRUE(::CreatePipe(&readHandle, &writeHandle, nullptr, 1 << 16));
  const UniqueHandle readEnd(readHandle);
  UniqueHandle writeEnd(writeHandle);
  {
    HandleStreamBuf buffer(writeEnd.get());
    std::ostream out(&buffer);
    out << "Writing 0 of 2432 bytes\n";
    // A whole line is out at once, without a flush: a script sees progress as it happens.
    DWORD waiting = 0;
    ASSERT_TRUE(::PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 25u);
    out << "Sch\xC3\xBCler";  // UTF-8, as it came
    ASSERT_TRUE(::PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 25u) << "half a line went out";
    out << std::flush << " done\n";
  }
  writeEnd.reset();
  EXPECT_EQ(ReadAll(readEnd.get()), "Writing 0 of 2432 bytes\r\nSch\xC3\xBCler done\r\n");
}

TEST(HandleStreamBuf, FailsTheStreamWhenTheHandleIsNone) {
  HandleStreamBuf buffer(INVALID_HANDLE_VALUE);
  std::ostream out(&buffer);
  out << "lost\n";
  EXPECT_TRUE(out.bad());
}

}  // namespace
}  // namespace brindel::win32
