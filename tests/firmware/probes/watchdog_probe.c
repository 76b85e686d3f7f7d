/* The watchdog's time-outs: each run (after each watchdog reset) sets the
 * watchdog to 1 s, restarts it, then changes only the prescaler, in the timed
 * sequence, to the next of 16 ms, 32 ms ... 1 s, and waits. The record's
 * watchdog resets show how long each took. Then it stops. */
#include <avr/wdt.h>

/* Kept through a reset, which clears no RAM; volatile, as the loop below
 * never reads them again. */
static volatile uint8_t step __attribute__((section(".noinit")));
static volatile uint8_t magic __attribute__((section(".noinit")));

/* A watchdog reset leaves the watchdog on at 16 ms: off before anything else. */
void early(void) __attribute__((naked, used, section(".init3")));
void early(void) {
  MCUSR = 0;
  wdt_disable();
}

int main(void) {
  if (magic != 0xA5) {
    magic = 0xA5;
    step = 0;
  }
  if (step > 6) {
    for (;;) {
    }
  }
  const uint8_t prescaler = step++;
  wdt_enable(WDTO_1S); /* with its WDR */
  /* No WDR: the count goes on from the one above. */
  __asm__ __volatile__("sts %0, %1\n\t"
                       "sts %0, %2\n\t" ::"n"(_SFR_MEM_ADDR(WDTCSR)),
                       "r"((uint8_t)(_BV(WDCE) | _BV(WDE))), "r"((uint8_t)(_BV(WDE) | prescaler)));
  for (;;) {
  }
}
