/* LPM past the end of the 32 KiB flash: the chip ignores Z's top bit. Says
 * 'W' if 0x8000.. reads as 0x0000.., 'Z' if LPM Z+ at 0xFFFF leaves Z at 0,
 * 'V' if that LPM read the byte at 0x7FFF; the other letter if not. */
#include <avr/pgmspace.h>

#include "probe_uart.h"

int main(void) {
  probe_uart_init();
  uint8_t same = 1;
  for (uint16_t address = 0; address < 256; ++address) {
    if (pgm_read_byte(address) != pgm_read_byte(0x8000u + address)) same = 0;
  }
  uint16_t z = 0xFFFF;
  uint8_t value;
  __asm__ __volatile__("lpm %0, Z+" : "=r"(value), "+z"(z));
  probe_put(same ? 'W' : 'X');
  probe_put(z == 0 ? 'Z' : 'N');
  probe_put(value == pgm_read_byte(0x7FFFu) ? 'V' : 'N');
  for (;;) {
  }
}
