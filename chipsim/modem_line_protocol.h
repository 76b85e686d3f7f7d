// How a program's modem-line calls on a simulated board's line reach the
// simulator. A pseudo-terminal has no modem lines (the kernel refuses
// TIOCMGET and friends on it), so the preloaded shim (modem_line_shim.cpp)
// answers them for the slave of a simulated board, asking the simulator,
// which keeps the lines' state as the board's USB-serial chip would.
//
// Both ends find each other through one environment variable: the
// simulator, given the directory by --modem-lines DIR or by
// BRINDEL_MODEM_LINES=DIR, binds a unix datagram socket there named after
// its slave (/dev/pts/N -> DIR/pts-N); the shim, given the same variable,
// sends each call to the socket of the slave the descriptor is open on.
//
// One datagram each way, in text: the request "<op> <bits>" with op one of
// get, bis, bic, set (TIOCMGET, TIOCMBIS, TIOCMBIC, TIOCMSET) and bits the
// TIOCM_* bits in decimal (0 for get); the answer is the TIOCM_* bits of the
// line after the call, in decimal. The call returns only once answered, so
// a DTR edge has reached the chip before the caller's next byte.
#pragma once

#include <cstddef>

namespace brindel::chipsim {

inline constexpr const char* kModemLinesEnv = "BRINDEL_MODEM_LINES";
// DIR/pts-N for the slave /dev/pts/N.
inline constexpr const char* kModemSocketPrefix = "pts-";
// Longer datagrams are no request.
inline constexpr std::size_t kModemMessageMax = 32;

}  // namespace brindel::chipsim
