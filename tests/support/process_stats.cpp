/*
 * Reads this process's own figures from the kernel, /proc for descriptors and resident memory and
 * getrusage for processor time.
 */
#include "process_stats.h"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brindel::test {

std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  std::error_code ec;
  // The iterator's own descriptor on the directory is listed too; it cancels out when two counts
  // are compared.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++count;
  return count;
}

double ProcessorTimeMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::size_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      std::size_t kb = 0;
      status >> kb;
      return kb;
    }
    // Drops the rest of the line so the next read starts at a label.
    std::getline(status, key);
  }
  return 0;
}

}  // namespace brindel::test
