// Z-pointer access to the flash as the ATmega328P's: its 32 KiB need 15 bits
// of Z, and the chip ignores the top one, so LPM from 0x8000 reads 0x0000
// and SPM there writes the page at 0x0000 (data sheet, "Boot Loader Support
// - Read-While-Write Self-Programming": Z's bits above the flash are
// ignored). libsimavr 1.6 (sim_core.c, avr_flash.c) indexes its flash array
// with all 16 bits, past the end of its 32 KiB; ELPM, which the chip does not
// have (no RAMPZ), it runs with r0 standing in for RAMPZ. And its page erase
// starts at Z itself rather than at the page Z lies in.
//
// Before each instruction: an LPM or ELPM whose address lies past the flash
// is run here, on the wrapped address, and an SPM runs with Z masked (and
// rounded down to its page for an erase), Z put back afterwards.
#pragma once

#include <cstdint>

#include <sim_avr.h>

namespace brindel::chipsim {

class FlashAddressing {
 public:
  explicit FlashAddressing(avr_t* avr) : avr_(avr) {}
  // True if the instruction at the program counter was run here.
  bool Before();
  // After the instruction: what Before changed for it is put back.
  void After();

 private:
  avr_t* avr_;
  bool restoreZ_ = false;
  std::uint16_t savedZ_ = 0;
};

}  // namespace brindel::chipsim
