/* The board's rules with no hardware: speed bytes in, codes out, the phase
 * clock in whole milliseconds. The firmware drives it from its interrupts;
 * the host tests drive it side by side with the simulated board program. */
#ifndef BRINDEL_PHASE_LOGIC_H
#define BRINDEL_PHASE_LOGIC_H

#include <stdint.h>

#include "board_rules.h"

#ifdef __cplusplus
extern "C" {
#endif

struct phase_logic {
  uint8_t phase;     /* index into the cycle; PHASE_DARK before the first phase */
  uint8_t speed;     /* 1..100 once a byte has arrived */
  uint16_t phase_ms; /* time the current phase has been lit */
  struct board_exchange exchange;
};

#define PHASE_DARK 0xFF

/* What an event brought. */
#define PHASE_CHANGED 0x01 /* a new phase began: set the LEDs */
#define PHASE_SEND 0x02    /* send the current code once (already counted as sent) */

void phase_init(struct phase_logic* logic);
/* The code said once at power-up; returns PHASE_SEND. */
uint8_t phase_power_up(struct phase_logic* logic);
/* A byte from the line: the new speed, and the answer to a code. */
uint8_t phase_receive(struct phase_logic* logic, uint8_t byte);
/* One millisecond has passed. */
uint8_t phase_tick_ms(struct phase_logic* logic);
char phase_code(const struct phase_logic* logic);
/* The LED bits (led_pins.h) that show a code; 0 for an invalid one. */
uint8_t phase_leds(char code);

#ifdef __cplusplus
}
#endif

#endif
