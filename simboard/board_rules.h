/* The rules both boards keep, as plain C: the simulated board program and the
 * ATmega328P firmware compile this one file. The pace of the phases, and how
 * many codes go out for the bytes that come in. */
#ifndef BRINDEL_BOARD_RULES_H
#define BRINDEL_BOARD_RULES_H

#include <stdint.h>

#include "phase_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A speed byte's value within 1..100: 0 counts as the fastest, anything past
 * 100 as the slowest, so a stray byte can neither stop nor stall the board. */
uint8_t board_clamp_speed(uint8_t value);

/* How long a phase lasts at a speed (clamped): 300 ms at 1, 2131 ms at 50,
 * 4000 ms at 100; each step up adds 37 or 38 ms. */
uint16_t board_phase_ms(uint8_t speed);

/* The exchange keeps one code in flight. The program reads one code per poll
 * and answers each with one byte, so every byte received answers one code
 * sent; a new code goes out only when none is left unanswered.
 *
 * After a second of silence the code goes out once more, but then the count
 * is no longer known: a program that was only held up still holds the
 * earlier code (or more), one that opened the port afresh or lost a byte
 * holds nothing. So after a resend no byte gets a code until the program has
 * answered all it held and been quiet for two polls; then the count is
 * cleared and the current code goes out. A stall of any length thus leaves
 * one code in flight again, however many it found. */
struct board_exchange {
  uint8_t owed;        /* codes sent and not yet answered */
  uint8_t heard;       /* a byte has arrived: silences count from now on */
  uint8_t draining;    /* since the resend: bytes get no code until quiet */
  uint8_t answered;    /* a byte came while draining (until then, the resend
                          is the latest code of this silence) */
  uint16_t silence_ms; /* since the latest byte in or code out */
};

void board_exchange_init(struct board_exchange* exchange);
/* A byte arrived. Returns 1 when the current code is to be sent now. */
uint8_t board_exchange_receive(struct board_exchange* exchange);
/* Time passed. Returns 1 when the current code is to be sent now: once after
 * a second of silence, and when the program has gone quiet after it. */
uint8_t board_exchange_wait(struct board_exchange* exchange, uint16_t ms);
/* Codes were put on the line (an answer, a resend, the power-up code). */
void board_exchange_sent(struct board_exchange* exchange, uint8_t codes);

#ifdef __cplusplus
}
#endif

#endif
