// Shared pieces of the benchmark programs: clocks, process figures, tables in
// Markdown, and starting a child program with pipes to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brindel::bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so a time
// taken in one program can be compared with one taken in another.
std::int64_t MonotonicNs();
// User plus system processor time of this process so far.
double ProcessorTimeMs();
// Resident memory now and at its peak, in kilobytes.
std::size_t ResidentKb();
std::size_t PeakResidentKb();

// Time on a processor of every thread of the process (this one: pid 0) so
// far, from the scheduler's own per-thread counters (/proc/PID/task/*/schedstat,
// nanoseconds), which are exact where getrusage and /proc/PID/stat count in
// clock ticks of 10 ms.
double ScheduledCpuMs(pid_t pid = 0);
// Memory the process has written and holds for itself alone: private dirty
// pages (/proc/PID/smaps_rollup), in kilobytes.
std::size_t PrivateDirtyKb(pid_t pid = 0);

// An X server of its own (Xvfb) for the programs that need a real display;
// ended when this goes away.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  [[nodiscard]] bool Ok() const { return !name_.empty(); }
  // ":N", for DISPLAY.
  [[nodiscard]] const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The q-quantile (0..1) of the values, nearest rank.
double Quantile(std::vector<double> values, double q);

// A Markdown table, printed with aligned columns.
class Table {
 public:
  explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
  void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  [[nodiscard]] std::string Text() const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

std::string Fixed(double value, int decimals);

// A child program with its standard input and output on pipes to us; ended
// (SIGTERM, then waited for) when this goes away.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv[0] with extra environment entries ("NAME=value"); false when it
  // could not be started.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  // One line of its output (without the line end), waiting up to waitMs;
  // empty when none came.
  std::string ReadLine(int waitMs);
  // Everything it prints until it ends.
  std::string ReadAll();
  // Waits for it to end; its exit status, and its peak resident memory in KB.
  int Wait(std::size_t* peakKb = nullptr);
  [[nodiscard]] pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // its standard input
  int out_ = -1;  // its standard output
  std::string buffered_;
};

}  // namespace brindel::bench
