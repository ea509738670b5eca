/* Adjustments in HSL: turning the hue keeps lightness, so a skin turned blue or green stays as
 * readable as the one it came from. */
#include "colour_adjust.h"

#include <math.h>

static double clamp_unit(double value) {
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

/* Gives one channel for hue t, counted in turns: it ramps from p up to q, holds, ramps back down,
   then stays at p. Callers shift t by at most a third of a turn, so one wrap is enough. */
static double hue_channel(double p, double q, double t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

static uint8_t to_byte(double unit) {
    return (uint8_t)lround(clamp_unit(unit) * 255.0);
}

struct skin_rgb skin_adjust_colour(struct skin_rgb colour, int hue, int saturation,
                                   int brightness) {
    /* The way through HSL and back rounds, so the unchanged case skips it. */
    if (hue == 0 && saturation == 0 && brightness == 0)
        return colour;
    const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
    const double max = fmax(r, fmax(g, b)), min = fmin(r, fmin(g, b));
    double h = 0, s = 0, l = (max + min) / 2;
    const double range = max - min;
    if (range > 0) {
        /* A range above zero keeps both divisors above zero. */
        s = l > 0.5 ? range / (2 - max - min) : range / (max + min);
        if (max == r)
            h = (g - b) / range + (g < b ? 6 : 0);
        else if (max == g)
            h = (b - r) / range + 2;
        else
            h = (r - g) / range + 4;
        h /= 6;
    }

    /* The added turn keeps fmod's argument from going negative: h 0.1 turned by -180 degrees gives
       0.6, not -0.4. */
    h = fmod(h + hue / 360.0 + 1.0, 1.0);
    s = clamp_unit(s * (1 + saturation / 100.0));
    /* Moves lightness part of the way to white or black: 0.4 becomes 0.7 at 50 and 0.2 at -50. */
    l = brightness >= 0 ? l + (1 - l) * brightness / 100.0 : l * (1 + brightness / 100.0);
    l = clamp_unit(l);

    struct skin_rgb out;
    if (s == 0) {
        out.red = out.green = out.blue = to_byte(l);
        return out;
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    out.red = to_byte(hue_channel(p, q, h + 1.0 / 3));
    out.green = to_byte(hue_channel(p, q, h));
    out.blue = to_byte(hue_channel(p, q, h - 1.0 / 3));
    return out;
}
