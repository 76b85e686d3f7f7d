// Looking at processes from outside, for the tests that check that the
// simulated board never outlives the program.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brindel::test {

struct ProcStat {
  pid_t pid = 0;
  std::string comm;
  char state = '?';
  pid_t ppid = 0;
};

inline bool ReadProcStat(pid_t pid, ProcStat* out) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || line.size() < close + 4) return false;
  out->pid = pid;
  out->comm = line.substr(open + 1, close - open - 1);
  out->state = line[close + 2];
  out->ppid = static_cast<pid_t>(std::stol(line.substr(close + 4)));
  return true;
}

// Gone, or a zombie that nobody has reaped yet (an orphan's new parent may be slow).
inline bool ProcessGone(pid_t pid) {
  if (pid <= 0) return true;
  ProcStat stat;
  if (::kill(pid, 0) != 0 || !ReadProcStat(pid, &stat)) return true;
  return stat.state == 'Z';
}

// Live children of parent whose command name is comm.
inline std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& comm) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcStat stat;
    if (ReadProcStat(static_cast<pid_t>(std::stol(name)), &stat) && stat.ppid == parent &&
        stat.comm == comm && stat.state != 'Z')
      found.push_back(stat.pid);
  }
  return found;
}

}  // namespace brindel::test
