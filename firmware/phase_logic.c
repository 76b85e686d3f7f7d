#include "phase_logic.h"

#include "led_pins.h"
#include "phase_table.h"

static const char kCycle[BRINDEL_PHASE_CYCLE_LENGTH] = {BRINDEL_PHASE_CYCLE};

static uint16_t phase_duration_ms(uint8_t speed) { return (uint16_t)speed * BRINDEL_PHASE_MS_PER_SPEED_STEP; }

static uint8_t clamp_speed(uint8_t value) {
  if (value < BRINDEL_FASTEST_SPEED) return BRINDEL_FASTEST_SPEED;
  if (value > BRINDEL_SLOWEST_SPEED) return BRINDEL_SLOWEST_SPEED;
  return value;
}

/* Moves on when the phase has lasted its time at the speed now in force. */
static uint8_t advance_if_due(struct phase_logic* logic) {
  const uint16_t duration = phase_duration_ms(logic->speed);
  if (logic->phase_ms < duration) return 0;
  logic->phase = (logic->phase == PHASE_DARK || logic->phase + 1 >= BRINDEL_PHASE_CYCLE_LENGTH) ? 0 : logic->phase + 1;
  /* Keep the pace exact, but when a faster speed finds the phase long
   * overdue, time the next one afresh instead of racing through the plan. */
  logic->phase_ms = logic->phase_ms < 2 * duration ? logic->phase_ms - duration : 0;
  return PHASE_CHANGED;
}

void phase_init(struct phase_logic* logic) {
  logic->phase = PHASE_DARK;
  logic->speed = BRINDEL_DEFAULT_SPEED;
  logic->heard = 0;
  logic->resent = 0;
  logic->phase_ms = 0;
  logic->silence_ms = 0;
}

char phase_receive(struct phase_logic* logic, uint8_t byte) {
  logic->speed = clamp_speed(byte);
  if (!logic->heard) {
    /* The dark phase is timed from the first speed byte. */
    logic->heard = 1;
    logic->phase_ms = 0;
  }
  logic->silence_ms = 0;
  logic->resent = 0;
  /* A new speed rules the phase already lit, also for this answer. */
  advance_if_due(logic);
  return phase_code(logic);
}

uint8_t phase_tick_ms(struct phase_logic* logic) {
  if (!logic->heard) return 0;
  uint8_t events = 0;
  ++logic->phase_ms;
  events |= advance_if_due(logic);
  if (!logic->resent && ++logic->silence_ms >= BRINDEL_SILENCE_BEFORE_RESEND_MS) {
    /* Once per silence: a program that stopped polling finds no pile of stale codes. */
    logic->resent = 1;
    events |= PHASE_RESEND;
  }
  return events;
}

char phase_code(const struct phase_logic* logic) {
  return logic->phase == PHASE_DARK ? BRINDEL_DARK_PHASE : kCycle[logic->phase];
}

uint8_t phase_leds(char code) {
  if (code < 'A' || code > 'L') return 0;
  const uint8_t index = (uint8_t)(code - 'A');
  static const uint8_t kLamp[4] = {0, 1u << LED_GREEN_BIT, 1u << LED_AMBER_BIT, 1u << LED_RED_BIT};
  static const uint8_t kPedestrian[3] = {0, 1u << LED_DONT_WALK_BIT, 1u << LED_WALK_BIT};
  return kLamp[index / 3] | kPedestrian[index % 3];
}
