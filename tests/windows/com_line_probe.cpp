// Opens a COM port through CSerialComm and talks to whatever plays the board
// on its far side (com_line_test.py, on a pseudo-terminal that the Wine prefix
// maps as the port). Prints one line per step for the driver to check.
// Usage: com_line_probe.exe ComN
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "serial_comm.h"

using namespace brindel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CSerialComm comm;
  comm.m_strPort = argv[1];
  if (!comm.OpenPort()) {
    std::printf("open failed\n");
    return 1;
  }
  platform::LineSettings line;
  platform::GetCommState(comm.m_hComm, line);
  std::printf("open %s %u %u %d %d %d\n", comm.DevicePath().c_str(), static_cast<unsigned>(line.BaudRate),
              static_cast<unsigned>(line.ByteSize), static_cast<int>(line.parity), static_cast<int>(line.stopBits),
              line.fOutxCtsFlow ? 1 : 0);

  // Nothing sent yet: a read comes back empty within its time-out.
  std::array<std::uint8_t, 1> byte{};
  auto start = Clock::now();
  platform::ReadResult read = platform::ReadFile(comm.m_hComm, byte);
  std::printf("idle %zu %d %lld\n", read.count, read.hungUp ? 1 : 0, MsSince(start));

  // The speed byte out, the board's code back.
  const std::array<std::uint8_t, 1> speed{50};
  std::printf("write %d\n", platform::WriteFile(comm.m_hComm, speed) ? 1 : 0);
  read = {};
  for (int tick = 0; tick < 50 && read.count == 0; ++tick) read = platform::ReadFile(comm.m_hComm, byte);
  std::printf("code %c\n", read.count == 1 ? static_cast<char>(byte[0]) : '-');
  std::fflush(stdout);

  // A line that takes no more (the board has stopped reading and the
  // terminal's buffer fills up): the write gives up at once instead of
  // holding the tick. 256 KiB is more than any terminal buffers.
  std::vector<std::uint8_t> flood(256 * 1024, 0x55);
  start = Clock::now();
  const bool flooded = platform::WriteFile(comm.m_hComm, flood);
  std::printf("flood %d %lld\n", flooded ? 1 : 0, MsSince(start));
  std::fflush(stdout);

  // Then the board's end goes away (an adapter pulled): ticks go on reading,
  // each one bounded, until the layer reports the hang-up.
  start = Clock::now();
  int reads = 0;
  bool hungUp = false;
  int failed = 0;
  while (!hungUp && MsSince(start) < 5000) {
    read = platform::ReadFile(comm.m_hComm, byte);
    ++reads;
    hungUp = read.hungUp;
    if (read.failed) ++failed;
    if (!hungUp) std::this_thread::sleep_for(100ms);
  }
  std::printf("gone %d %d %lld %d\n", hungUp ? 1 : 0, reads, MsSince(start), failed);
  return 0;
}
