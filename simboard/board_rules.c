#include "board_rules.h"

uint8_t board_clamp_speed(uint8_t value) {
  if (value < BRINDEL_FASTEST_SPEED) return BRINDEL_FASTEST_SPEED;
  if (value > BRINDEL_SLOWEST_SPEED) return BRINDEL_SLOWEST_SPEED;
  return value;
}

uint16_t board_phase_ms(uint8_t speed) {
  const uint32_t steps = (uint32_t)(board_clamp_speed(speed) - BRINDEL_FASTEST_SPEED);
  const uint32_t span = BRINDEL_SLOWEST_PHASE_MS - BRINDEL_FASTEST_PHASE_MS;
  return (uint16_t)(BRINDEL_FASTEST_PHASE_MS + steps * span / (BRINDEL_SLOWEST_SPEED - BRINDEL_FASTEST_SPEED));
}

void board_exchange_init(struct board_exchange* exchange) {
  exchange->owed = 0;
  exchange->heard = 0;
  exchange->draining = 0;
  exchange->answered = 0;
  exchange->silence_ms = 0;
}

uint8_t board_exchange_receive(struct board_exchange* exchange) {
  exchange->heard = 1;
  exchange->silence_ms = 0;
  if (exchange->owed > 0) --exchange->owed;
  if (exchange->draining) {
    exchange->answered = 1;
    return 0;
  }
  return exchange->owed == 0;
}

uint8_t board_exchange_wait(struct board_exchange* exchange, uint16_t ms) {
  if (!exchange->heard) return 0;
  exchange->silence_ms = (uint16_t)(ms > UINT16_MAX - exchange->silence_ms ? UINT16_MAX : exchange->silence_ms + ms);
  if (exchange->draining && exchange->answered && exchange->silence_ms >= BRINDEL_QUIET_AFTER_RESEND_MS) {
    /* The program has answered all it held: none is owed any more. */
    exchange->draining = 0;
    exchange->answered = 0;
    exchange->owed = 0;
    return 1;
  }
  /* Once per silence: a program that stopped polling finds no pile of codes. */
  const uint8_t resent = exchange->draining && !exchange->answered;
  if (resent || exchange->silence_ms < BRINDEL_SILENCE_BEFORE_RESEND_MS) return 0;
  exchange->draining = 1;
  exchange->answered = 0;
  return 1;
}

void board_exchange_sent(struct board_exchange* exchange, uint8_t codes) {
  exchange->owed = (uint8_t)(codes > UINT8_MAX - exchange->owed ? UINT8_MAX : exchange->owed + codes);
  exchange->silence_ms = 0;
}
