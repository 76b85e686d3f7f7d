// Runs a program to its end with its output captured, for the tests that run
// brindel (and avrdude) as a user does.
#pragma once

#include <string>
#include <vector>

namespace brindel::test {

struct CommandResult {
  int status = -1;     // the exit status, -1 when killed or not started
  std::string output;  // standard output, then standard error when asked
};

// argv[0] is the program's path. No display reaches it. A program still
// running after timeoutSeconds is killed (and the test fails).
CommandResult RunCommand(const std::vector<std::string>& argv, bool withStderr = false, int timeoutSeconds = 30);

// The last line of a text, without its line end.
std::string LastLine(const std::string& text);

}  // namespace brindel::test
