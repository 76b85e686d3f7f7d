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

static uint16_t add_ms(uint16_t total, uint16_t ms) { return (uint16_t)(ms > UINT16_MAX - total ? UINT16_MAX : total + ms); }

void board_exchange_init(struct board_exchange* exchange, uint8_t hold_answers) {
  exchange->owed = 0;
  exchange->heard = 0;
  exchange->hold_answers = hold_answers;
  exchange->holding = 0;
  exchange->resends = 0;
  exchange->drained = 0;
  exchange->hold_ms = 0;
  exchange->since_sent_ms = UINT16_MAX;
  exchange->since_byte_ms = UINT16_MAX;
}

uint8_t board_exchange_receive(struct board_exchange* exchange) {
  /* A code that went out just now was taken by a read already waiting for
   * it: the poll began before it, and the next comes in less than a period.
   * An older one waited for the poll, so this byte came as the poll began. */
  const uint8_t at_poll = exchange->since_sent_ms > BRINDEL_ANSWERED_AT_ONCE_MS;
  const uint8_t next_poll = exchange->since_byte_ms >= BRINDEL_POLL_MIN_GAP_MS;
  exchange->heard = 1;
  exchange->resends = 0;
  exchange->since_byte_ms = 0;
  if (exchange->holding) {
    /* The program read a code beyond the one counted (or sent a byte of its
     * own): no code of its own, so it holds one fewer. At its next poll the
     * hold starts afresh, so each poll drains one more. */
    if (next_poll && exchange->drained < BRINDEL_MOST_DRAINED) {
      ++exchange->drained;
      exchange->hold_ms = BRINDEL_HOLD_MS;
    }
    return BOARD_SEND_NOTHING;
  }
  if (exchange->owed > 0 && --exchange->owed > 0) return BOARD_SEND_NOTHING;
  if (!exchange->hold_answers || !at_poll) return BOARD_SEND_ANSWER;
  exchange->holding = 1;
  exchange->drained = 0;
  exchange->hold_ms = BRINDEL_HOLD_MS;
  return BOARD_SEND_NOTHING;
}

uint8_t board_exchange_wait(struct board_exchange* exchange, uint16_t ms) {
  exchange->since_sent_ms = add_ms(exchange->since_sent_ms, ms);
  exchange->since_byte_ms = add_ms(exchange->since_byte_ms, ms);
  if (exchange->holding) {
    if (exchange->hold_ms > ms) {
      exchange->hold_ms = (uint16_t)(exchange->hold_ms - ms);
      return BOARD_SEND_NOTHING;
    }
    exchange->holding = 0;
    return BOARD_SEND_ANSWER;
  }
  if (!exchange->heard || exchange->resends >= BRINDEL_RESENDS_PER_SILENCE) return BOARD_SEND_NOTHING;
  const uint16_t silence = exchange->since_sent_ms < exchange->since_byte_ms ? exchange->since_sent_ms : exchange->since_byte_ms;
  /* Each resend of a silence waits twice as long as the one before: a program
   * that stopped polling finds a few codes at most, which its polls drain. */
  if (silence < ((uint32_t)BRINDEL_SILENCE_BEFORE_RESEND_MS << exchange->resends)) return BOARD_SEND_NOTHING;
  ++exchange->resends;
  /* Whatever was counted before is lost or stale: the resend is the one code
   * the program is to answer. */
  exchange->owed = 0;
  return BOARD_SEND_RESEND;
}

void board_exchange_sent(struct board_exchange* exchange, uint8_t codes) {
  exchange->owed = (uint8_t)(codes > UINT8_MAX - exchange->owed ? UINT8_MAX : exchange->owed + codes);
  exchange->since_sent_ms = 0;
}
