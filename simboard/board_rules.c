#define BOARD_TRACE
#include "board_rules.h"
#ifdef BOARD_TRACE
#include <stdio.h>
#include <stdlib.h>
#endif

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
  exchange->draining = 0;
  exchange->hold_ms = 0;
  exchange->since_sent_ms = UINT16_MAX;
  exchange->since_byte_ms = UINT16_MAX;
  exchange->since_poll_ms = UINT16_MAX;
  exchange->bytes_since_poll = 0;
  exchange->next_gap = 0;
  for (uint8_t i = 0; i < BRINDEL_POLL_GAPS_KEPT; ++i) exchange->poll_gaps[i] = 0;
}

/* A byte came as a poll began: the time since the last such byte, over the
 * polls between them, is one more look at the program's poll gap. Each poll
 * sends one byte at most; one that read nothing sent none, and then the
 * time says how many polls there were. The last few looks are kept. */
static void learn_poll_gap(struct board_exchange* exchange) {
  const uint16_t interval = exchange->since_poll_ms;
  const uint8_t bytes = exchange->bytes_since_poll;
  exchange->since_poll_ms = 0;
  exchange->bytes_since_poll = 0;
  if (interval > 4u * BRINDEL_POLL_MAX_GAP_MS) return; /* a stall, or the first */
  const uint8_t by_time = (uint8_t)((interval + BRINDEL_POLL_MAX_GAP_MS - 1) / BRINDEL_POLL_MAX_GAP_MS);
  const uint8_t polls = bytes < by_time ? by_time : bytes;
  const uint16_t gap = (uint16_t)(interval / polls);
#ifdef BOARD_TRACE
  if (getenv("BOARD_TRACE")) fprintf(stderr, "  learn interval %u bytes %u polls %u\n", interval, bytes, polls);
#endif
  /* Bytes the program sent of its own (RUN) make the gaps look short. */
  if (gap < BRINDEL_POLL_MIN_GAP_MS) return;
  if (polls > bytes) {
    /* A poll read nothing (a hold ran past its read wait), or a tick came
     * late: the gaps were no longer than this on average. It corrects the
     * longest gap kept, which made the hold too long, and adds nothing. */
    uint8_t longest = 0;
    for (uint8_t i = 1; i < BRINDEL_POLL_GAPS_KEPT; ++i) {
      if (exchange->poll_gaps[i] > exchange->poll_gaps[longest]) longest = i;
    }
    if (gap < exchange->poll_gaps[longest]) exchange->poll_gaps[longest] = (uint8_t)gap;
    return;
  }
  exchange->poll_gaps[exchange->next_gap] = (uint8_t)gap;
  exchange->next_gap = (uint8_t)((exchange->next_gap + 1) % BRINDEL_POLL_GAPS_KEPT);
}

/* The held answer goes out just after the next poll should have begun. In
 * steady polling that is the second longest gap lately, so that one tick
 * that came late does not make every hold run past the program's read wait.
 * While codes too many are being drained the hold must outlast whatever
 * gap comes next: the longest lately, and half the spread of the gaps on
 * top for gaps that vary from tick to tick. A program whose polls come
 * evenly gets the same hold either way. */
static uint16_t hold_ms(const struct board_exchange* exchange) {
  uint8_t longest = 0;
  uint8_t second = 0;
  uint8_t shortest = UINT8_MAX;
  for (uint8_t i = 0; i < BRINDEL_POLL_GAPS_KEPT; ++i) {
    const uint8_t gap = exchange->poll_gaps[i];
    if (gap == 0) continue; /* not seen yet */
    if (gap > longest) {
      second = longest;
      longest = gap;
    } else if (gap > second) {
      second = gap;
    }
    if (gap < shortest) shortest = gap;
  }
  if (longest == 0) return BRINDEL_POLL_PERIOD_MS + BRINDEL_HOLD_AFTER_POLL_MS;
  if (second == 0) second = longest;
  if (!exchange->draining) return (uint16_t)(second + BRINDEL_HOLD_AFTER_POLL_MS);
  return (uint16_t)(longest + (longest - shortest) / 2 + BRINDEL_HOLD_AFTER_POLL_MS);
}

uint8_t board_exchange_receive_(struct board_exchange* exchange);
#ifdef BOARD_TRACE
static unsigned long trace_now;
uint8_t board_exchange_receive(struct board_exchange* exchange) {
  const uint16_t gap = 0;
  const uint8_t r = board_exchange_receive_(exchange);
  if (getenv("BOARD_TRACE")) fprintf(stderr, "%lu byte: gap %u->%u send %u holding %u hold %u draining %u owed %u\n", trace_now, gap, 0, r, exchange->holding, exchange->hold_ms, exchange->draining, exchange->owed);
  return r;
}
#else
uint8_t board_exchange_receive(struct board_exchange* exchange) { return board_exchange_receive_(exchange); }
#endif
uint8_t board_exchange_receive_(struct board_exchange* exchange) {
  /* A code that went out just now was taken by a read already waiting for
   * it: the poll began before it, and the next comes in less than a period.
   * An older one waited for the poll, so this byte came as the poll began. */
  const uint8_t at_poll = exchange->since_sent_ms > BRINDEL_ANSWERED_AT_ONCE_MS;
  const uint8_t next_poll = exchange->since_byte_ms >= BRINDEL_POLL_MIN_GAP_MS;
  exchange->heard = 1;
  exchange->resends = 0;
  exchange->since_byte_ms = 0;
  /* Each poll sends one byte at most: one hard on another's heels (a doubled
   * byte, RUN) is not a poll of its own. */
  if (next_poll && exchange->bytes_since_poll < UINT8_MAX) ++exchange->bytes_since_poll;
  /* While codes too many are being drained, a byte right after a held answer
   * went out more likely came from the next poll, which began just after the
   * hold ran out (its gap was longer than learned), than from the read that
   * took that answer: it is held too, once. If the program did take the
   * answer, its next poll still gets the code, a gap later. */
  const uint8_t poll_began = at_poll || exchange->holding;
  if (next_poll && poll_began) learn_poll_gap(exchange);
  if (exchange->holding) {
    /* The program read a code beyond the one counted (or sent a byte of its
     * own): no code of its own, so it holds one fewer. At its next poll the
     * hold starts afresh, so each poll drains one more. */
    if (next_poll && exchange->drained < BRINDEL_MOST_DRAINED) {
      ++exchange->drained;
      exchange->draining = 1;
      exchange->hold_ms = hold_ms(exchange);
    }
    return BOARD_SEND_NOTHING;
  }
  if (exchange->owed > 0 && --exchange->owed > 0) return BOARD_SEND_NOTHING;
  if (!exchange->hold_answers || !poll_began) return BOARD_SEND_ANSWER;
  exchange->holding = 1;
  exchange->drained = 0;
  exchange->hold_ms = hold_ms(exchange);
  return BOARD_SEND_NOTHING;
}

uint8_t board_exchange_wait(struct board_exchange* exchange, uint16_t ms) {
#ifdef BOARD_TRACE
  trace_now += ms;
#endif
  exchange->since_sent_ms = add_ms(exchange->since_sent_ms, ms);
  exchange->since_byte_ms = add_ms(exchange->since_byte_ms, ms);
  exchange->since_poll_ms = add_ms(exchange->since_poll_ms, ms);
  if (exchange->holding) {
    if (exchange->hold_ms > ms) {
      exchange->hold_ms = (uint16_t)(exchange->hold_ms - ms);
      return BOARD_SEND_NOTHING;
    }
    exchange->holding = 0;
    exchange->draining = 0;
    return BOARD_SEND_ANSWER;
  }
  if (!exchange->heard || exchange->resends >= BRINDEL_RESENDS_PER_SILENCE) return BOARD_SEND_NOTHING;
  const uint16_t silence = exchange->since_sent_ms < exchange->since_byte_ms ? exchange->since_sent_ms : exchange->since_byte_ms;
  /* Each resend of a silence waits twice as long as the one before: a program
   * that stopped polling finds a few codes at most, which its polls drain. */
  if (silence < ((uint32_t)BRINDEL_SILENCE_BEFORE_RESEND_MS << exchange->resends)) return BOARD_SEND_NOTHING;
  ++exchange->resends;
  /* A program that was merely held up holds the resends as well. */
  exchange->draining = 1;
  /* Whatever was counted before is lost or stale: the resend is the one code
   * the program is to answer. */
  exchange->owed = 0;
  return BOARD_SEND_RESEND;
}

void board_exchange_sent(struct board_exchange* exchange, uint8_t codes) {
  exchange->owed = (uint8_t)(codes > UINT8_MAX - exchange->owed ? UINT8_MAX : exchange->owed + codes);
  exchange->since_sent_ms = 0;
}
