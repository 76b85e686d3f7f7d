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

/* How sure the board is that the program holds codes too many. */
#define BOARD_NOT_DRAINING 0
#define BOARD_DRAINING 1       /* it drained one, was resent to, or is probed */
#define BOARD_DRAIN_RAN_OUT 2  /* a hold ran out while draining */
#define BOARD_DRAIN_LAST_TRY 3 /* the byte after that is held, once */

static uint16_t add_ms(uint16_t total, uint16_t ms) { return (uint16_t)(ms > UINT16_MAX - total ? UINT16_MAX : total + ms); }

void board_exchange_init(struct board_exchange* exchange, uint8_t hold_answers) {
  exchange->owed = 0;
  exchange->heard = 0;
  exchange->hold_answers = hold_answers;
  exchange->holding = 0;
  exchange->resends = 0;
  exchange->drained = 0;
  exchange->draining = BOARD_NOT_DRAINING;
  exchange->after_holds = 0;
  exchange->released_hold = 0;
  exchange->off_beat = 0;
  exchange->bytes_since_poll = 0;
  exchange->next_gap = 0;
  for (uint8_t i = 0; i < BRINDEL_POLL_GAPS_KEPT; ++i) exchange->poll_gaps[i] = 0;
  exchange->hold_ms = 0;
  exchange->since_sent_ms = UINT16_MAX;
  exchange->since_byte_ms = UINT16_MAX;
  exchange->since_poll_ms = UINT16_MAX;
}

/* The poll gaps kept, as the holds need them. */
struct gap_range {
  uint8_t known;      /* gaps seen so far, up to BRINDEL_POLL_GAPS_KEPT */
  uint8_t shortest;
  uint8_t second;     /* the second longest; the longest while only one is known */
  uint8_t longest;
  uint8_t longest_at; /* where the longest is kept */
};

static void poll_gap_range(const struct board_exchange* exchange, struct gap_range* range) {
  range->known = 0;
  range->shortest = UINT8_MAX;
  range->second = 0;
  range->longest = 0;
  range->longest_at = 0;
  for (uint8_t i = 0; i < BRINDEL_POLL_GAPS_KEPT; ++i) {
    const uint8_t gap = exchange->poll_gaps[i];
    if (gap == 0) continue; /* not seen yet */
    ++range->known;
    if (gap > range->longest) {
      range->second = range->longest;
      range->longest = gap;
      range->longest_at = i;
    } else if (gap > range->second) {
      range->second = gap;
    }
    if (gap < range->shortest) range->shortest = gap;
  }
  if (range->known == 1) range->second = range->longest;
}

/* All the gaps kept are alike: a timer that keeps its period. */
static uint8_t gaps_even(const struct gap_range* range, uint8_t at_least) {
  return range->known >= at_least && range->longest - range->shortest <= BRINDEL_POLL_EVEN_SPREAD_MS;
}

/* A byte came as a poll began: the time since the last such byte, over the
 * polls between them, is one more look at the program's poll gap. Each poll
 * sends one byte at most; one that read nothing sent none, and then the
 * time says there were more polls than bytes. Such a look (a hold that ran
 * past a read wait, or a tick that came late) only corrects the longest
 * gap kept, which made the hold too long. */
static void learn_poll_gap(struct board_exchange* exchange) {
  const uint16_t interval = exchange->since_poll_ms;
  const uint8_t bytes = exchange->bytes_since_poll;
  exchange->since_poll_ms = 0;
  exchange->bytes_since_poll = 0;
  if (interval > BRINDEL_POLLS_LEARNED_FROM * BRINDEL_POLL_MAX_GAP_MS) return; /* a stall, or the first */
  const uint8_t by_time = (uint8_t)((interval + BRINDEL_POLL_MAX_GAP_MS - 1) / BRINDEL_POLL_MAX_GAP_MS);
  const uint8_t polls = bytes < by_time ? by_time : bytes;
  const uint16_t gap = (uint16_t)(interval / polls);
  /* Bytes the program sent of its own (RUN) among its polls look like
   * polls too close together. */
  if (gap < BRINDEL_POLL_MIN_LEARNED_MS) return;
  if (polls > bytes) {
    struct gap_range range;
    poll_gap_range(exchange, &range);
    if (gap < range.longest) exchange->poll_gaps[range.longest_at] = (uint8_t)gap;
    return;
  }
  exchange->poll_gaps[exchange->next_gap] = (uint8_t)gap;
  exchange->next_gap = (uint8_t)((exchange->next_gap + 1) % BRINDEL_POLL_GAPS_KEPT);
}

/* When a held answer goes out: just after the next poll should have begun.
 *
 * In steady polling, the second longest of the gaps kept, so that one tick
 * that came late does not make every hold run past the program's read wait.
 *
 * While codes too many are being drained, the hold must outlast whatever
 * gap comes next, or the drain stops. If every gap kept is the same to
 * within a few milliseconds (a timer that keeps its period: 100 ms, or
 * Windows' 109.375), that gap; otherwise (gaps that vary, or not yet
 * known) the longest gap a program is held to. The last hold of a drain
 * then leaves a program with shorter gaps one poll without a code. */
static uint16_t hold_ms(const struct board_exchange* exchange) {
  struct gap_range range;
  poll_gap_range(exchange, &range);
  if (exchange->draining == BOARD_DRAINING) {
    const uint8_t gap = gaps_even(&range, BRINDEL_POLL_GAPS_TO_TRUST) ? range.longest : BRINDEL_POLL_LONGEST_HELD_MS;
    return (uint16_t)(gap + BRINDEL_HOLD_AFTER_POLL_MS);
  }
  if (range.known == 0) return BRINDEL_POLL_PERIOD_MS + BRINDEL_HOLD_AFTER_POLL_MS;
  /* A byte held once more after a hold ran out is held for the shortest gap:
   * if it was the read that took the answer, the code lands no later in the
   * next poll's read wait than the answer did in this one's; if it was a
   * poll whose gap the hold did not outlast, the next poll, after a gap as
   * short as any, still finds the code held. */
  if (exchange->draining == BOARD_DRAIN_LAST_TRY) return (uint16_t)(range.shortest + BRINDEL_HOLD_AFTER_POLL_MS);
  return (uint16_t)(range.second + BRINDEL_HOLD_AFTER_POLL_MS);
}

/* The time since the last poll's byte is a whole number of poll gaps, one
 * to four, to within a few milliseconds, when the gaps kept are all alike;
 * any time fits gaps that vary or are not known yet. */
static uint8_t on_poll_beat(const struct board_exchange* exchange) {
  struct gap_range range;
  poll_gap_range(exchange, &range);
  if (!gaps_even(&range, 2)) return 1;
  const uint16_t since = exchange->since_poll_ms;
  const uint8_t spread = (uint8_t)(range.longest - range.shortest);
  for (uint16_t beat = range.shortest; beat <= BRINDEL_POLLS_LEARNED_FROM * range.longest; beat = (uint16_t)(beat + range.shortest)) {
    if (since + BRINDEL_POLL_GAP_SLACK_MS >= beat && since <= beat + spread + BRINDEL_POLL_GAP_SLACK_MS) return 1;
  }
  return 0;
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
  /* Each poll sends one byte at most: one hard on another's heels (a doubled
   * byte, RUN) is not a poll of its own.
   *
   * While codes too many are being drained, a byte right after a held
   * answer went out may have come from the next poll, which began just after
   * the hold ran out (its gap was longer than the hold): it is held too,
   * once, as in steady polling, so that if it came from the read that took
   * the answer, the next poll still gets the code in its read wait. Every
   * second such byte in steady polling is held the same way: gaps that vary
   * in a pattern (93.75 and 109.375 ms in turn) could otherwise keep every
   * hold on the polls whose gap is the longer, which it never outlasts. */
  const uint8_t after_hold = exchange->released_hold && !at_poll && next_poll && !exchange->holding;
  exchange->released_hold = 0;
  if (after_hold && exchange->draining == BOARD_NOT_DRAINING &&
      ++exchange->after_holds % BRINDEL_HOLDS_PER_RETRY == 0) {
    exchange->draining = BOARD_DRAIN_RAN_OUT;
  }
  const uint8_t ran_out = exchange->draining == BOARD_DRAIN_RAN_OUT && next_poll && !exchange->holding;
  if (exchange->draining == BOARD_DRAIN_RAN_OUT && !ran_out) exchange->draining = BOARD_NOT_DRAINING;
  /* A program whose gaps are all alike polls on a beat: a byte off that beat
   * is one it sent of its own (RUN pressed just after a poll that read
   * nothing), not a poll: it is neither learned from nor drained as one. */
  const uint8_t poll_began = at_poll || exchange->holding || ran_out;
  const uint8_t off_beat = next_poll && poll_began && exchange->since_poll_ms <= BRINDEL_POLLS_LEARNED_FROM * BRINDEL_POLL_MAX_GAP_MS &&
                           !on_poll_beat(exchange);
  if (!off_beat) {
    exchange->off_beat = 0;
  } else if (++exchange->off_beat >= BRINDEL_POLLS_OFF_BEAT) {
    /* Poll after poll off the beat: the program's timer has changed. */
    for (uint8_t i = 0; i < BRINDEL_POLL_GAPS_KEPT; ++i) exchange->poll_gaps[i] = 0;
    exchange->off_beat = 0;
  }
  if (next_poll && !off_beat) {
    if (exchange->bytes_since_poll < UINT8_MAX) ++exchange->bytes_since_poll;
    /* A byte hard on the heels of a released answer may be the read that
     * took it: then its time says how long the hold was, not the poll gap. */
    const uint8_t time_known = !ran_out || exchange->since_sent_ms > BRINDEL_HOLD_AFTER_POLL_MS;
    if (poll_began && time_known) learn_poll_gap(exchange);
  } else if (off_beat) {
    /* The next look is timed from here. */
    exchange->since_poll_ms = 0;
    exchange->bytes_since_poll = 0;
  }
  if (exchange->holding) {
    /* The program read a code beyond the one counted (or sent a byte of its
     * own): no code of its own, so it holds one fewer. At its next poll the
     * hold starts afresh, so each poll drains one more. */
    if (next_poll && !off_beat && exchange->drained < BRINDEL_MOST_DRAINED) {
      ++exchange->drained;
      exchange->draining = BOARD_DRAINING;
      exchange->hold_ms = hold_ms(exchange);
    }
    return BOARD_SEND_NOTHING;
  }
  if (exchange->owed > 0 && --exchange->owed > 0) return BOARD_SEND_NOTHING;
  if (!exchange->hold_answers || !(at_poll || ran_out)) return BOARD_SEND_ANSWER;
  if (ran_out) {
    exchange->draining = BOARD_DRAIN_LAST_TRY;
  }
  exchange->holding = 1;
  exchange->drained = 0;
  exchange->hold_ms = hold_ms(exchange);
  return BOARD_SEND_NOTHING;
}

uint8_t board_exchange_wait(struct board_exchange* exchange, uint16_t ms) {
  exchange->since_sent_ms = add_ms(exchange->since_sent_ms, ms);
  exchange->since_byte_ms = add_ms(exchange->since_byte_ms, ms);
  exchange->since_poll_ms = add_ms(exchange->since_poll_ms, ms);
  if (exchange->holding) {
    if (exchange->hold_ms > ms) {
      exchange->hold_ms = (uint16_t)(exchange->hold_ms - ms);
      return BOARD_SEND_NOTHING;
    }
    /* No poll came with a code too many while it was held: a drain is done,
     * unless the next byte shows its poll began just after (one more try). */
    exchange->holding = 0;
    exchange->released_hold = 1;
    exchange->draining = exchange->draining == BOARD_DRAINING ? BOARD_DRAIN_RAN_OUT : BOARD_NOT_DRAINING;
    return BOARD_SEND_ANSWER;
  }
  if (!exchange->heard || exchange->resends >= BRINDEL_RESENDS_PER_SILENCE) return BOARD_SEND_NOTHING;
  const uint16_t silence = exchange->since_sent_ms < exchange->since_byte_ms ? exchange->since_sent_ms : exchange->since_byte_ms;
  /* Each resend of a silence waits twice as long as the one before: a program
   * that stopped polling finds a few codes at most, which its polls drain. */
  if (silence < ((uint32_t)BRINDEL_SILENCE_BEFORE_RESEND_MS << exchange->resends)) return BOARD_SEND_NOTHING;
  ++exchange->resends;
  /* Whatever was counted before is lost or stale: the resend is the one code
   * the program is to answer. A program that was merely held up holds the
   * resends as well: its first poll starts a drain. */
  exchange->owed = 0;
  exchange->draining = BOARD_DRAINING;
  return BOARD_SEND_RESEND;
}

void board_exchange_sent(struct board_exchange* exchange, uint8_t codes) {
  exchange->owed = (uint8_t)(codes > UINT8_MAX - exchange->owed ? UINT8_MAX : exchange->owed + codes);
  exchange->since_sent_ms = 0;
}
