/* Brindel road-signal board on an ATmega328P at 16 MHz (Arduino Uno or Nano).
 *
 * Every byte from the PC is a speed value and is answered with one state
 * code; the LEDs on port B show the phase being reported. The chip sleeps
 * between events: a received byte, a free transmit register, and the 1 ms
 * tick that paces the phases. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/power.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "led_pins.h"
#include "phase_logic.h"
#include "serial_queue.h"

#define BAUD_RATE 57600UL
/* Double speed: 34 gives 57142 baud (-0.8%); single speed would be +2.1%. */
#define UBRR_VALUE ((F_CPU + 4UL * BAUD_RATE) / (8UL * BAUD_RATE) - 1UL)
#define TICKS_PER_MS_PRESCALED (F_CPU / 64UL / 1000UL)

static struct serial_queue received;
static struct serial_queue to_send;
/* Counted by the tick interrupt, wrapping; the main loop keeps its own count
 * of ticks handled, so neither side has to stop the other's interrupts. */
static volatile uint8_t ticks_counted;

ISR(USART_RX_vect) {
  const uint8_t byte = UDR0;
  /* Errors in the frame still count as a poll: the PC waits for an answer. */
  queue_push(&received, byte);
}

ISR(USART_UDRE_vect) {
  if (queue_empty(&to_send)) {
    UCSR0B &= (uint8_t)~_BV(UDRIE0);
    return;
  }
  UDR0 = queue_pop(&to_send);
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

static void send(char code) {
  /* The queue holds more than the line can owe: answers leave as fast as
   * bytes arrive, and at most one resend joins them. Wait only in theory. */
  while (queue_full(&to_send)) {
  }
  queue_push(&to_send, (uint8_t)code);
  UCSR0B |= _BV(UDRIE0);
}

static void show(char code) { PORTB = (uint8_t)((PORTB & (uint8_t)~LED_MASK) | phase_leds(code)); }

int main(void) {
  /* Nothing but the UART and timer 0 is used. */
  power_adc_disable();
  power_spi_disable();
  power_twi_disable();
  power_timer1_disable();
  power_timer2_disable();

  DDRB |= LED_MASK;
  struct phase_logic logic;
  phase_init(&logic);
  show(phase_code(&logic));

  queue_init(&received);
  queue_init(&to_send);
  uart_init();
  tick_init();
  set_sleep_mode(SLEEP_MODE_IDLE); /* the UART and timer 0 keep running */
  uint8_t ticks_handled = 0;
  sei();

  /* Said once at power-up: an Uno or Nano resets when the PC opens its port,
   * and the speed byte that the program sends on RUN is lost in the reset.
   * Both sides would then wait for the other for ever; this 'A' gets the
   * program to answer, which starts the exchange. */
  send(phase_code(&logic));

  for (;;) {
    for (; ticks_handled != ticks_counted; ++ticks_handled) {
      const uint8_t events = phase_tick_ms(&logic);
      if (events & PHASE_CHANGED) show(phase_code(&logic));
      if (events & PHASE_RESEND) send(phase_code(&logic));
    }
    while (!queue_empty(&received)) {
      const char before = phase_code(&logic);
      const char code = phase_receive(&logic, queue_pop(&received));
      /* The LEDs change before the code that names their phase leaves. */
      if (code != before) show(code);
      send(code);
    }

    /* Sleep only if no interrupt came in since the checks above: sei takes
     * effect after the next instruction, so the sleep cannot miss a wake-up.
     * Interrupts are held off nowhere else. */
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
