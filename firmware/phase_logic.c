#include "phase_logic.h"

#include "led_pins.h"

static const char kCycle[BRINDEL_PHASE_CYCLE_LENGTH] = {BRINDEL_PHASE_CYCLE};

/* Moves on when the phase has lasted its time at the speed now in force. */
static uint8_t advance_if_due(struct phase_logic* logic) {
  const uint16_t duration = board_phase_ms(logic->speed);
  if (logic->phase_ms < duration) return 0;
  logic->phase = (logic->phase == PHASE_DARK || logic->phase + 1 >= BRINDEL_PHASE_CYCLE_LENGTH) ? 0 : logic->phase + 1;
  /* Keep the pace exact, but when a faster speed finds the phase long
   * overdue, time the next one afresh instead of racing through the plan. */
  logic->phase_ms = logic->phase_ms < 2 * duration ? logic->phase_ms - duration : 0;
  return PHASE_CHANGED;
}

/* The exchange's verdict, counted as sent: the caller always sends. */
static uint8_t send_if(struct phase_logic* logic, uint8_t send) {
  if (!send) return 0;
  board_exchange_sent(&logic->exchange, 1);
  return PHASE_SEND;
}

void phase_init(struct phase_logic* logic) {
  logic->phase = PHASE_DARK;
  logic->speed = BRINDEL_DEFAULT_SPEED;
  logic->phase_ms = 0;
  board_exchange_init(&logic->exchange, 1);
}

uint8_t phase_power_up(struct phase_logic* logic) { return send_if(logic, 1); }

uint8_t phase_receive(struct phase_logic* logic, uint8_t byte) {
  logic->speed = board_clamp_speed(byte);
  /* The dark phase is timed from the first speed byte. */
  if (!logic->exchange.heard) logic->phase_ms = 0;
  /* A new speed rules the phase already lit, also for this answer. */
  const uint8_t events = advance_if_due(logic);
  return events | send_if(logic, board_exchange_receive(&logic->exchange));
}

uint8_t phase_tick_ms(struct phase_logic* logic) {
  /* The exchange's clock runs from power-up: the time since the power-up
   * code went out tells how the first byte came. */
  const uint8_t send = board_exchange_wait(&logic->exchange, 1);
  if (!logic->exchange.heard) return send_if(logic, send);
  ++logic->phase_ms;
  const uint8_t events = advance_if_due(logic);
  return events | send_if(logic, send);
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
