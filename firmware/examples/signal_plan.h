/* What both example controllers share: the serial line, the millisecond
 * timer, the LEDs, and the loop that answers Brindel and walks through a
 * plan of steps. An example gives its plan and calls run_plan. */
#ifndef SIGNAL_PLAN_H
#define SIGNAL_PLAN_H

#include <avr/io.h>
#include <stdint.h>

/* The LEDs: D8 to D12 are PB0 to PB4. */
#define RED _BV(PB0)
#define AMBER _BV(PB1)
#define GREEN _BV(PB2)
#define WALK _BV(PB3)
#define DONT_WALK _BV(PB4)
#define ALL_LEDS (RED | AMBER | GREEN | WALK | DONT_WALK)

/* One step of the plan: the code, its LEDs, and how long it lasts in
 * eighths of a beat (a beat is 300 ms at Fast, 4 s at Slow). */
struct step {
  char code;
  uint8_t leds;
  uint8_t eighths;
};

/* Says 'A' (dark) once, waits dark for Brindel's first byte, then shows the
 * plan's steps round and round, answering every byte (a speed from 1 to 100)
 * with the code shown. Never returns. */
void run_plan(const struct step* plan, uint8_t steps) __attribute__((noreturn));

#endif
