/* The line, the timer and the LEDs, and the loop that walks a plan.
 *
 * No interrupts: the main loop looks at the UART and the timer's flag in
 * turn, which is all this needs. */
#include "signal_plan.h"

#define BAUD_RATE 57600UL
/* Double speed (U2X0): 57142 baud, 0.8% slow; plain speed would be 2.1% fast. */
#define UBRR_VALUE ((F_CPU + 4UL * BAUD_RATE) / (8UL * BAUD_RATE) - 1UL)

/* A beat from 300 ms at speed 1 to 4000 ms at speed 100, evenly between. */
static uint32_t beat_ms(uint8_t speed) { return 300UL + (uint32_t)(speed - 1) * 3700UL / 99UL; }

static void uart_init(void) {
  UCSR0A = _BV(U2X0);
  UBRR0 = (uint16_t)UBRR_VALUE;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8 data bits, no parity, 1 stop bit */
  UCSR0B = _BV(RXEN0) | _BV(TXEN0);
}

static void uart_send(char code) {
  while (!(UCSR0A & _BV(UDRE0))) {
  }
  UDR0 = (uint8_t)code;
}

/* Timer 0 sets its compare flag once a millisecond: 16 MHz / 64 / 250. */
static void millisecond_timer_init(void) {
  TCCR0A = _BV(WGM01);
  OCR0A = 249;
  TCCR0B = _BV(CS01) | _BV(CS00);
}

static uint8_t millisecond_passed(void) {
  if (!(TIFR0 & _BV(OCF0A))) return 0;
  TIFR0 = _BV(OCF0A); /* a flag is cleared by writing a one to it */
  return 1;
}

static void show(uint8_t leds) { PORTB = (uint8_t)((PORTB & ~ALL_LEDS) | leds); }

void run_plan(const struct step* plan, uint8_t steps) {
  char code = 'A'; /* dark until Brindel first answers */
  uint8_t speed = 50;
  uint8_t started = 0;
  uint8_t at = 0;         /* the plan's step shown */
  uint32_t lit_ms = 0;    /* how long it has been shown */

  show(0);
  DDRB |= ALL_LEDS;
  uart_init();
  millisecond_timer_init();
  uart_send(code);

  for (;;) {
    if (UCSR0A & _BV(RXC0)) {
      const uint8_t failed = UCSR0A & _BV(FE0); /* noise on the line: no speed */
      const uint8_t byte = UDR0;
      if (!failed) {
        speed = byte < 1 ? 1 : byte > 100 ? 100 : byte;
        if (!started) {
          started = 1;
          at = 0;
          lit_ms = 0;
          code = plan[at].code;
          show(plan[at].leds);
        }
        uart_send(code);
      }
    }
    if (started && millisecond_passed()) {
      ++lit_ms;
      if (lit_ms * 8 >= beat_ms(speed) * plan[at].eighths) {
        at = (uint8_t)((at + 1) % steps);
        lit_ms = 0;
        code = plan[at].code;
        show(plan[at].leds);
      }
    }
  }
}
