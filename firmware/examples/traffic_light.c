/* A road-signal controller for the Brindel board, small enough to read in
 * one sitting: start your own from it. ATmega328P at 16 MHz (Arduino Uno or
 * classic Nano), five LEDs on D8 to D12 as firmware/README.md wires them.
 *
 * What Brindel expects on the serial line (57600 baud, 8N1):
 * - the board sends one letter, the state code, for what its LEDs show;
 * - Brindel answers every code with one byte, the speed from 1 (Fast) to
 *   100 (Slow), and the board answers that byte with the code it shows then;
 * - the board says 'A' (all dark) once at power-up, so the exchange starts.
 * The codes: 'A' + 3 * lamp + pedestrian, where lamp is 0 dark, 1 green,
 * 2 amber, 3 red, and pedestrian is 0 dark, 1 don't walk, 2 walk. So 'E' is
 * green with don't walk, 'H' amber with don't walk, 'K' red with don't
 * walk, 'L' red with walk.
 *
 * signal_plan.c does the line and the timing; this file is the plan. */
#include "signal_plan.h"

/* Green, amber, an all-red clearance, walk, a second clearance; round again. */
static const struct step plan[] = {
    {'E', GREEN | DONT_WALK, 16},
    {'H', AMBER | DONT_WALK, 8},
    {'K', RED | DONT_WALK, 8},
    {'L', RED | WALK, 16},
    {'K', RED | DONT_WALK, 8},
};

int main(void) { run_plan(plan, sizeof plan / sizeof plan[0]); }
