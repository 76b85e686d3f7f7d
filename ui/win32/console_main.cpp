// brindel.com, the console companion of brindel.exe, as Windows tools ship
// one (devenv.com beside devenv.exe): typed as "brindel" in a command
// prompt, PowerShell or a .bat, Windows finds brindel.com before brindel.exe
// (PATHEXT lists .COM first). It is a console program, so the caller waits
// for it: --program-board prints its progress and its one-line result and
// ends with the programmer's exit status, with no window and no click;
// --help and --version print. Anything else is the window's: brindel.exe is
// started with the same arguments and the prompt comes back, as when
// brindel.exe is typed.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "brindel_start.h"
#include "command_line_tail.h"
#include "handle_stream.h"
#include "program_path.h"
#include "unique_handle.h"
#include "wide_text.h"

namespace {

using brindel::CommandLine;

// This program's own path with its extension replaced by .exe.
std::wstring WindowProgramPath() {
  std::wstring path = brindel::win32::ProgramPath();
  if (path.empty()) return {};
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t slash = path.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
  return path + L".exe";
}

class ConsoleStart : public brindel::StartHost {
 public:
  void ShowText(const std::string& text, bool error) override { (error ? std::cerr : std::cout) << text << std::flush; }
  std::optional<std::string> MissingDisplay(const CommandLine& /*commandLine*/) override { return std::nullopt; }
  // The window is brindel.exe's: started with this command line's arguments
  // as they were typed, not waited for.
  int RunWindow(const CommandLine& /*commandLine*/) override {
    const std::wstring program = WindowProgramPath();
    std::wstring commandLine = L"\"" + program + L"\"";
    const std::wstring arguments = brindel::win32::CommandLineTail(::GetCommandLineW());
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (program.empty() || !::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                             nullptr, &startup, &process)) {
      std::cerr << "brindel: cannot start " << brindel::platform::Narrow(program) << " (error " << ::GetLastError()
                << "): the window is that program, beside this one.\n";
      return brindel::kExitFailure;
    }
    const brindel::win32::UniqueHandle thread(process.hThread);
    const brindel::win32::UniqueHandle running(process.hProcess);
    return 0;
  }
};

// The standard streams onto the standard handles while it lives.
class StandardStreams {
 public:
  StandardStreams()
      : m_out(::GetStdHandle(STD_OUTPUT_HANDLE)),
        m_err(::GetStdHandle(STD_ERROR_HANDLE)),
        m_oldOut(std::cout.rdbuf(&m_out)),
        m_oldErr(std::cerr.rdbuf(&m_err)) {}
  ~StandardStreams() {
    std::cout.rdbuf(m_oldOut);
    std::cerr.rdbuf(m_oldErr);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  brindel::win32::HandleStreamBuf m_out;
  brindel::win32::HandleStreamBuf m_err;
  std::streambuf* m_oldOut;
  std::streambuf* m_oldErr;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Lines go out as they are written, as CR LF, in the console's Unicode.
  const StandardStreams streams;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ConsoleStart host;
  return brindel::BrindelStart(args, brindel::kWin32Dialect, host);
}
