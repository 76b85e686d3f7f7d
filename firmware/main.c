/* Brindel road-signal board on an ATmega328P at 16 MHz (Arduino Uno or Nano).
 *
 * Every byte from the PC is a speed value and answers the code it was sent;
 * a new code goes out when none is left unanswered. The LEDs on port B show
 * the phase being reported. The chip sleeps between events: a received byte,
 * a free transmit register, and the 1 ms tick that paces the phases. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/power.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>
#include <util/atomic.h>

#include "led_pins.h"
#include "phase_logic.h"
#include "serial_queue.h"

#define BAUD_RATE 57600UL
/* Double speed: 34 gives 57142 baud (-0.8%); single speed would be +2.1%. */
#define UBRR_VALUE ((F_CPU + 4UL * BAUD_RATE) / (8UL * BAUD_RATE) - 1UL)
#define TICKS_PER_MS_PRESCALED (F_CPU / 64UL / 1000UL)

/* Runs first, before the start-up code fills memory and calls main: a
 * watchdog left running (by a bootloader, or after a watchdog reset, which
 * keeps it on) would reset the board over and over. The reset cause is
 * cleared first, because while it says "watchdog" the watchdog cannot be
 * turned off. */
void reset_cause_clear(void) __attribute__((naked, used, section(".init3")));
void reset_cause_clear(void) {
  MCUSR = 0;
  wdt_disable();
}

static struct serial_queue received;
/* The code the LEDs show, and how many times it is still to be sent. The
 * transmit interrupt sends the code current when the line is free, so a code
 * never leaves after the LEDs have moved on to the next phase. */
static volatile char shown_code;
static volatile uint8_t codes_to_send;
/* Counted by the tick interrupt, wrapping; the main loop keeps its own count
 * of ticks handled, so neither side has to stop the other's interrupts. */
static volatile uint8_t ticks_counted;

ISR(USART_RX_vect) {
  /* The status belongs to the byte at the head of the receive buffer: read
   * it before the byte, which moves the buffer on. */
  const uint8_t framing_error = UCSR0A & _BV(FE0);
  const uint8_t byte = UDR0;
  /* A byte with a bad stop bit is noise (a cable plugged in, a board
   * powering up), not a poll the PC sent. */
  if (!framing_error) queue_push(&received, byte);
}

ISR(USART_UDRE_vect) {
  if (codes_to_send == 0) {
    UCSR0B &= (uint8_t)~_BV(UDRIE0);
    return;
  }
  --codes_to_send;
  UDR0 = (uint8_t)shown_code;
}

ISR(TIMER0_COMPA_vect) { ++ticks_counted; }

static void uart_init(void) {
  /* UCSR0A first: writing UBRR0 starts the baud generator at the new rate. */
  UCSR0A = _BV(U2X0);
  UBRR0 = (uint16_t)UBRR_VALUE;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

static void tick_init(void) {
  TCCR0A = _BV(WGM01); /* clear on compare match: one interrupt per ms */
  OCR0A = (uint8_t)(TICKS_PER_MS_PRESCALED - 1);
  TIMSK0 = _BV(OCIE0A);
  TCCR0B = _BV(CS01) | _BV(CS00); /* clk/64 */
}

/* The two below hold the interrupts off for a few instructions, and plenty
 * of work follows each, so no interrupt waits long (nor, in a simulator that
 * takes interrupts late after they are enabled again, for ever). */

/* One more code to send: the one shown when the line is free. */
static void send_code(void) {
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
    if (codes_to_send != UINT8_MAX) ++codes_to_send;
    UCSR0B |= _BV(UDRIE0);
  }
}

/* LEDs and the code to send change together. */
static void show(char code) {
  const uint8_t leds = (uint8_t)((PORTB & (uint8_t)~LED_MASK) | phase_leds(code));
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
    PORTB = leds;
    shown_code = code;
  }
}

/* What the rules asked for: new LEDs first, so the code sent is the new one. */
static void act(const struct phase_logic* logic, uint8_t events) {
  if (events & PHASE_CHANGED) show(phase_code(logic));
  if (events & PHASE_SEND) send_code();
}

int main(void) {
  /* Nothing but the UART and timer 0 is used. */
  power_adc_disable();
  power_spi_disable();
  power_twi_disable();
  power_timer1_disable();
  power_timer2_disable();

  struct phase_logic logic;
  phase_init(&logic);
  show(phase_code(&logic)); /* before the pins drive: no flash of a stale state */
  DDRB |= LED_MASK;

  queue_init(&received);
  uart_init();
  tick_init();
  set_sleep_mode(SLEEP_MODE_IDLE); /* the UART and timer 0 keep running */
  uint8_t ticks_handled = 0;
  sei();

  /* Said once at power-up: an Uno or Nano resets when the PC opens its port,
   * and the speed byte that the program sends on RUN is lost in the reset.
   * Both sides would then wait for the other for ever; this 'A' gets the
   * program to answer, which starts the exchange. It counts as sent, so the
   * first poll answers it and gets the next code. */
  act(&logic, phase_power_up(&logic));

  for (;;) {
    for (; ticks_handled != ticks_counted; ++ticks_handled) {
      act(&logic, phase_tick_ms(&logic));
    }
    while (!queue_empty(&received)) act(&logic, phase_receive(&logic, queue_pop(&received)));

    /* Sleep only if no interrupt came in since the checks above: sei takes
     * effect after the next instruction, so the sleep cannot miss a wake-up. */
    cli();
    if (ticks_handled == ticks_counted && queue_empty(&received)) {
      sleep_enable();
      sei();
      sleep_cpu();
      sleep_disable();
    }
    sei();
  }
}
