/* What the USART0 receiver keeps while the program does not read it. In
 * rounds: 'R', 100 ms without reading, then for every frame waiting its
 * status (FE0 and DOR0 of UCSR0A) and its byte, then 'E'; then 'O', the
 * receiver off (RXEN0 clear) for 100 ms, and on again. */
#include <util/delay.h>

#include "probe_uart.h"

int main(void) {
  probe_uart_init();
  for (;;) {
    probe_put('R');
    _delay_ms(100);
    while (UCSR0A & _BV(RXC0)) {
      const uint8_t status = UCSR0A & (_BV(FE0) | _BV(DOR0)); /* before UDR0, whose read moves on */
      const uint8_t byte = UDR0;
      probe_put(status);
      probe_put(byte);
    }
    probe_put('E');
    probe_put('O');
    while (!(UCSR0A & _BV(TXC0))) {
    }
    UCSR0B = _BV(TXEN0);
    _delay_ms(100);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
  }
}
