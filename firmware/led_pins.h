/* Where the five LEDs sit: all on port B, so one write changes them together
 * and the LEDs never show a mix of two phases. Arduino pin names in brackets.
 * Read by the firmware and by the simulated chip that records them. */
#ifndef BRINDEL_LED_PINS_H
#define BRINDEL_LED_PINS_H

#define LED_PORT_LETTER 'B'
#define LED_RED_BIT 0       /* PB0 (D8) */
#define LED_AMBER_BIT 1     /* PB1 (D9) */
#define LED_GREEN_BIT 2     /* PB2 (D10) */
#define LED_WALK_BIT 3      /* PB3 (D11) */
#define LED_DONT_WALK_BIT 4 /* PB4 (D12) */
#define LED_MASK 0x1F

#endif
