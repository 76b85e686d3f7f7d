#include "modem_lines.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "chip.h"
#include "modem_line_protocol.h"

namespace brindel::chipsim {

namespace {

constexpr int kOutputLines = TIOCM_DTR | TIOCM_RTS;
// What TIOCMGET says of the lines the board drives: a 16U2 running Arduino's
// USB-serial firmware is a CDC ACM device, for which Linux reports CTS always
// and DSR, CD and RI never (drivers/usb/class/cdc-acm.c, acm_tty_tiocmget).
constexpr int kInputLines = TIOCM_CTS;

}  // namespace

std::unique_ptr<ModemLines> ModemLines::Serve(const std::string& dir, const std::string& slavePath, const avr_t* avr,
                                              EventLog& log, std::string* error) {
  const std::string_view pts = "/dev/pts/";
  if (slavePath.rfind(pts, 0) != 0) {
    *error = "modem lines: " + slavePath + " is no /dev/pts/N";
    return nullptr;
  }
  const std::string path = dir + "/" + kModemSocketPrefix + slavePath.substr(pts.size());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = "modem lines: the socket path " + path + " is too long";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    *error = std::string("modem lines: socket: ") + std::strerror(errno);
    return nullptr;
  }
  // The pseudo-terminal's number is ours now: a socket of that name is left
  // from a simulator that did not end cleanly.
  ::unlink(path.c_str());
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = "modem lines: cannot bind " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<ModemLines>(Key{}, std::move(fd), path, avr, log);
}

ModemLines::ModemLines(Key /*only Serve*/, UniqueFd fd, std::string socketPath, const avr_t* avr, EventLog& log)
    : fd_(std::move(fd)), socketPath_(std::move(socketPath)), avr_(avr), log_(log) {}

ModemLines::~ModemLines() { ::unlink(socketPath_.c_str()); }

void ModemLines::Opened() { Set(kOutputLines); }

void ModemLines::Set(int bits) {
  bits &= kOutputLines;
  if (bits == lines_) return;
  // Asserted DTR drives the USB-serial chip's DTR# low: that falling edge,
  // through the capacitor, pulls RESET low. Deasserting it makes a rising
  // edge, which the RESET pin's protection diode clips: no reset.
  if ((bits & TIOCM_DTR) != 0 && (lines_ & TIOCM_DTR) == 0) dtrRose_ = true;
  lines_ = bits;
  log_.Lines(ChipMicros(avr_), (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0);
}

bool ModemLines::AnswerCalls(const std::function<void()>& beforeEachCall) {
  dtrRose_ = false;
  for (;;) {
    char request[kModemMessageMax + 1];
    sockaddr_un caller{};
    socklen_t callerLength = sizeof caller;
    const ssize_t got =
        ::recvfrom(fd_.Get(), request, sizeof request - 1, 0, reinterpret_cast<sockaddr*>(&caller), &callerLength);
    if (got < 0) break;  // none left (or a signal: the next look serves it)
    beforeEachCall();
    request[got] = '\0';
    char operation[8] = {};
    int bits = 0;
    if (std::sscanf(request, "%7s %d", operation, &bits) != 2) continue;  // no call: no answer
    const std::string_view op = operation;
    if (op == "bis") {
      Set(lines_ | bits);
    } else if (op == "bic") {
      Set(lines_ & ~bits);
    } else if (op == "set") {
      Set(bits);
    } else if (op != "get") {
      continue;
    }
    char answer[kModemMessageMax];
    const int length = std::snprintf(answer, sizeof answer, "%d", lines_ | kInputLines);
    ::sendto(fd_.Get(), answer, static_cast<std::size_t>(length), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&caller),
             callerLength);
  }
  return dtrRose_;
}

}  // namespace brindel::chipsim
