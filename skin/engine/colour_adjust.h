/* Hue, saturation and brightness adjustments of one colour. */
#ifndef LANMEI_SKIN_COLOUR_ADJUST_H
#define LANMEI_SKIN_COLOUR_ADJUST_H

#include <stdint.h>

struct skin_rgb {
    uint8_t red, green, blue;
};

/* hue in degrees (-180..180), saturation and brightness in percent (-100..100). All three at
 * zero give the colour back unchanged, bit for bit. */
struct skin_rgb skin_adjust_colour(struct skin_rgb colour, int hue, int saturation, int brightness);

#endif
