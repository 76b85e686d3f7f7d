/* The probes' line: 57600 baud with U2X0, as the board firmware has it. */
#pragma once

#include <avr/io.h>
#include <stdint.h>

static inline void probe_uart_init(void) {
  UCSR0A = _BV(U2X0);
  UBRR0 = 34;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0);
}

static inline void probe_put(uint8_t byte) {
  while (!(UCSR0A & _BV(UDRE0))) {
  }
  UDR0 = byte;
}
