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

/* The program's side of the exchange, which the board's timing is built on:
 * a poll every 100 ms as it asks its timer, whose read waits up to 20 ms for
 * a byte that is not there yet, and answers the moment one comes. What the
 * timer gives may differ: Windows' 15.625 ms clock stretches 100 ms to
 * 109.375, a loaded machine stretches it further; polls from 90 to 130 ms
 * apart are kept. */
#define BRINDEL_POLL_PERIOD_MS 100
#define BRINDEL_POLL_READ_WAIT_MS 20
/* A byte this soon after a code answers it from a read that was waiting for
 * it (the line's own delay included: a USB adapter may hold a byte 16 ms); a
 * later one came as a poll began and found the code waiting. */
#define BRINDEL_ANSWERED_AT_ONCE_MS 40
/* Two bytes this far apart came from two polls, not from one poll and a byte
 * the program sent of its own (RUN). */
#define BRINDEL_POLL_MIN_GAP_MS 60
/* The longest gap between two polls the board learns from; a longer time
 * between two bytes spans more polls than bytes (one read nothing). */
#define BRINDEL_POLL_MAX_GAP_MS 150
/* Gaps shorter than this are not learned: bytes the program sent of its own
 * (RUN) among its polls would teach the board a timer it does not have. */
#define BRINDEL_POLL_MIN_LEARNED_MS 80
/* The longest gap between two polls the board holds an answer for while
 * draining, when the gaps vary: the slowest timer a program is held to. */
#define BRINDEL_POLL_LONGEST_HELD_MS 130
/* Gaps kept that differ by no more than this come from a timer that keeps
 * its period (a millisecond clock rounds 109.375 ms to 109 or 110). */
#define BRINDEL_POLL_EVEN_SPREAD_MS 2
/* Gaps are learned from the time between two polls' bytes up to this many
 * polls apart; a longer time is a stall. */
#define BRINDEL_POLLS_LEARNED_FROM 4
/* The board times its held answers from this many of the program's last
 * poll gaps (each under 256 ms). */
#define BRINDEL_POLL_GAPS_KEPT 8
/* Every this many bytes that came hard on a released answer's heels in
 * steady polling, one is held as if it came as a poll began. */
#define BRINDEL_HOLDS_PER_RETRY 2
/* A byte during a hold this far off the beat of alike gaps is not a poll's. */
#define BRINDEL_POLL_GAP_SLACK_MS 10
/* This many polls in a row off that beat: the gaps are learned anew. */
#define BRINDEL_POLLS_OFF_BEAT 4
/* A drain trusts the gaps kept once there are this many, all alike. */
#define BRINDEL_POLL_GAPS_TO_TRUST 3

/* An answer to a byte that came as a poll began goes out this long after the
 * longest poll gap the board has seen lately: just after the next poll has
 * begun, early in its read wait, which takes the code. If that poll found a
 * code already waiting instead, its byte arrives first and shows the program
 * held one too many. */
#define BRINDEL_HOLD_AFTER_POLL_MS 3
/* A hold drains at most this many codes too many; a stall leaves four at most
 * (the code held and three resends). */
#define BRINDEL_MOST_DRAINED 8

/* A line silent this long, after the exchange began, gets the code once more;
 * a silence that goes on gets it again after twice as long, up to this many
 * times. */
#define BRINDEL_SILENCE_BEFORE_RESEND_MS 1000
#define BRINDEL_RESENDS_PER_SILENCE 3

#endif
