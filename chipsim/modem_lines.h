// The board's end of the program's modem lines (DTR, RTS), as the Uno R3's
// USB-serial chip keeps them: the program sets them with TIOCMBIS, TIOCMBIC
// or TIOCMSET and reads them with TIOCMGET, through the preloaded shim
// (modem_line_protocol.h), and this answers each call. Only DTR matters to
// the chip: on the Uno R3 it drives RESET through a 100 nF capacitor, so the
// moment it is asserted the chip resets (auto_reset.h). RTS is kept and
// reported but wired to nothing, as on the Uno R3 and the Nano.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <sim_avr.h>

#include "event_log.h"
#include "unique_fd.h"

namespace brindel::chipsim {

class ModemLines {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Binds DIR/pts-N for the slave /dev/pts/N (a stale one from a simulator
  // that died is replaced); empty, with the reason in error, if it cannot.
  static std::unique_ptr<ModemLines> Serve(const std::string& dir, const std::string& slavePath, const avr_t* avr,
                                           EventLog& log, std::string* error);
  ModemLines(Key, UniqueFd fd, std::string socketPath, const avr_t* avr, EventLog& log);
  ~ModemLines();  // removes the socket
  ModemLines(const ModemLines&) = delete;
  ModemLines& operator=(const ModemLines&) = delete;

  // Readable when a call waits.
  [[nodiscard]] int Fd() const { return fd_.Get(); }
  // The line was opened: the OS raises DTR and RTS at every open.
  void Opened();
  // Answers every call that waits; true if one of them asserted DTR when it
  // was not (the edge that resets the chip). beforeEachCall runs before each
  // call is served, so that an open made before the call is counted first.
  bool AnswerCalls(const std::function<void()>& beforeEachCall);

 private:
  void Set(int bits);  // the lines' new state, logged if it changed

  UniqueFd fd_;
  std::string socketPath_;
  const avr_t* avr_;
  EventLog& log_;
  int lines_ = 0;  // TIOCM_DTR, TIOCM_RTS: nobody has the line open yet
  bool dtrRose_ = false;
};

}  // namespace brindel::chipsim
