/* The rules both boards keep, as plain C: the simulated board program and the
 * ATmega328P firmware compile this one file. The pace of the phases, and when
 * a code goes out for the bytes that come in. */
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

/* The exchange aims at one code in flight. The program reads at most one code
 * per poll (its timer asks for 100 ms; it gets anything from 90 to 130) and
 * answers each with one byte, so the board cannot count
 * what the program holds: a byte it sent of its own accord (RUN pressed
 * again), a doubled byte or a resend that met a merely slow program all look
 * like answers. It repairs both ways instead:
 *
 * - An extra code: an answer to a byte that came as a poll began (its code
 *   had been waiting) is held back until just after the program's next poll
 *   should have begun, early in its 20 ms read wait, timed from the poll
 *   gaps the board has seen (board_rules.c says how); a byte that came
 *   right after a code, from a read that waited, is answered at once. A
 *   byte that arrives while an answer is held came from a
 *   program that read a code it was not counted as holding: it gets no code of
 *   its own, so the program holds one fewer. A backlog of n codes is gone
 *   after n polls. Bytes that keep coming though nothing goes out (no such
 *   program) get the code after eight polls all the same.
 * - A missing code (a byte lost either way): after a second of silence the
 *   current code goes out again, and again after two and four seconds more;
 *   a resend replaces every code counted before it. A program that is merely
 *   slow leaves no such silence: its polls come at most about 160 ms apart
 *   even on a loaded machine.
 *
 * Limits: a poll that comes later than the gaps seen finds the held answer
 * waiting, so an extra code is not seen at that poll; polls whose gaps vary
 * at random (not evenly, nor in a short pattern) may keep one unseen a few
 * polls longer. A held answer that reaches the program after its read wait
 * leaves that poll without a code. Three resends lost in a row leave the
 * exchange silent until RUN. */
struct board_exchange {
  uint8_t owed;            /* codes sent and not yet answered */
  uint8_t heard;           /* a byte has arrived: silences count from now on */
  uint8_t hold_answers;    /* 0: answers go out at once (fault modes) */
  uint8_t holding;         /* an answer is held until hold_ms runs out */
  uint8_t resends;         /* resends in this silence */
  uint8_t drained;         /* codes too many drained under this hold */
  uint8_t released_hold;   /* the last code out was a held answer */
  uint8_t after_holds;     /* bytes hard on a released answer's heels, counted round */
  uint8_t draining;        /* the program may hold codes too many: it drained one, or was resent to */
  uint8_t bytes_since_poll; /* bytes since the last that came as a poll began */
  uint16_t hold_ms;        /* left until the held answer goes out */
  uint16_t since_sent_ms;  /* since a code last went out */
  uint16_t since_byte_ms;  /* since a byte last arrived */
  uint16_t since_poll_ms;  /* since the last byte that came as a poll began */
  uint8_t next_gap;        /* where the next look at the poll gap goes */
  uint8_t off_beat;        /* bytes in a row that came as a poll began, off the beat of alike gaps */
  uint8_t poll_gaps[BRINDEL_POLL_GAPS_KEPT]; /* the program's last poll gaps seen, in ms */
};

/* What to put on the line now. */
#define BOARD_SEND_NOTHING 0
#define BOARD_SEND_ANSWER 1 /* the current code, answering the program */
#define BOARD_SEND_RESEND 2 /* the current code once more, after a silence */

/* hold_answers 0 sends each answer as soon as it is due, for a board whose
 * faults decide the timing and count of its answers. */
void board_exchange_init(struct board_exchange* exchange, uint8_t hold_answers);
/* A byte arrived. Returns BOARD_SEND_ANSWER when the code is to go out now. */
uint8_t board_exchange_receive(struct board_exchange* exchange);
/* Time passed. Returns BOARD_SEND_ANSWER when a held answer falls due, or
 * BOARD_SEND_RESEND after a silence. */
uint8_t board_exchange_wait(struct board_exchange* exchange, uint16_t ms);
/* Codes were put on the line (an answer, a resend, the power-up code). */
void board_exchange_sent(struct board_exchange* exchange, uint8_t codes);

#ifdef __cplusplus
}
#endif

#endif
