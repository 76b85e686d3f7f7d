// What resets the chip from its line's side between runs of the core: an
// Uno's auto-reset (auto_reset.h). A board without one has none.
#pragma once

namespace brindel::chipsim {

class LineResets {
 public:
  virtual ~LineResets() = default;
  // Serves what came from the line since the last look; true if it reset
  // the chip (and held it through its start-up time).
  virtual bool ServiceOpens() = 0;
  // The watchdog has reset the chip: holds it through its start-up time.
  virtual void HoldAfterWatchdog() = 0;
};

}  // namespace brindel::chipsim
