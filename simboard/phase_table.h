/* The board's phase plan and pace as plain C, so the simulated board program
 * and the ATmega328P firmware run from one table. No C++ and no AVR headers:
 * both compilers read it. */
#ifndef BRINDEL_PHASE_TABLE_H
#define BRINDEL_PHASE_TABLE_H

/* Shown from power-up until the first speed byte, and for one phase after it. */
#define BRINDEL_DARK_PHASE 'A'

/* The cycle that follows, round and round: traffic green while pedestrians
 * wait, amber, an all-red clearance, the walk phase, a second clearance. */
#define BRINDEL_PHASE_CYCLE_LENGTH 5
#define BRINDEL_PHASE_CYCLE \
  'E', /* green lamp, don't walk */ \
  'H', /* amber lamp, don't walk */ \
  'K', /* red lamp, don't walk */ \
  'L', /* red lamp, walk */ \
  'K'  /* red lamp, don't walk */

#define BRINDEL_SLOWEST_SPEED 100 /* "Slow" end of the slider */
#define BRINDEL_FASTEST_SPEED 1   /* "Fast" end */
#define BRINDEL_DEFAULT_SPEED 50  /* the slider's start position */

/* A phase lasts from 300 ms at the Fast end to 4 s at the Slow end, evenly
 * in between (board_phase_ms). Even at the Fast end a program polling every
 * 100 ms sees each phase on at least two polls. */
#define BRINDEL_FASTEST_PHASE_MS 300
#define BRINDEL_SLOWEST_PHASE_MS 4000

/* A line silent this long, after the exchange began, gets the code once more. */
#define BRINDEL_SILENCE_BEFORE_RESEND_MS 1000
/* After a resend, bytes get no code until the program has been quiet this
 * long (two of its 100 ms polls): by then it has answered every code it held. */
#define BRINDEL_QUIET_AFTER_RESEND_MS 200

#endif
