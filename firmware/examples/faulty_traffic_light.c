/* A road-signal controller with three faults planted in it, for the
 * checker to find: compare it with traffic_light.c, whose plan is right.
 * signal_plan.c does the line and the timing; this file is the plan. */
#include "signal_plan.h"

/* The faults, one of each in every round:
 * 1. green straight to red: the amber is skipped;
 * 2. a short walk: a quarter of a beat, where the good plan gives two beats;
 * 3. a conflict: vehicles green while pedestrians see walk ('F'), a whole beat. */
static const struct step plan[] = {
    {'E', GREEN | DONT_WALK, 16},
    {'K', RED | DONT_WALK, 8}, /* fault 1: no 'H' before it */
    {'L', RED | WALK, 2},      /* fault 2: the walk lasts a quarter of a beat */
    {'K', RED | DONT_WALK, 8},
    {'F', GREEN | WALK, 8},    /* fault 3: green and walk together */
};

int main(void) { run_plan(plan, sizeof plan / sizeof plan[0]); }
