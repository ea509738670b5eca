/* The engine's entry: reads the whole resource first and hands rules to the runtime only when
 * every part of it is sound, so that a damaged skin leaves the windows as they were. */
#include "skin_engine.h"

#include "colour_adjust.h"
#include "runtime/style.h"
#include "she_format.h"

#include <stdlib.h>
#include <string.h>

#define SKIN_EXPORT __attribute__((visibility("default")))
/* Room for one rule's value with its colours put in: longer values are refused anyway. */
#define LONGEST_VALUE 512

/* The table runs parallel to the resource's colour records: names are looked up in the resource,
   and the same index gives the adjusted colour. */
struct adjusted_colours {
    const struct she_resource* resource;
    struct skin_rgb* table;
};

static int is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/* The name is a slice of a rule's value with no zero byte after it, so lengths are compared before
   bytes. Of two colours with the same name the first one is found. */
static const struct skin_rgb* find_colour(const struct adjusted_colours* colours, const char* name,
                                          size_t name_length) {
    for (size_t i = 0; i < colours->resource->colour_count; ++i) {
        struct she_colour colour;
        she_colour_at(colours->resource, i, &colour);
        if (strlen(colour.name) == name_length && memcmp(colour.name, name, name_length) == 0)
            return &colours->table[i];
    }
    return NULL;
}

/* Copies value into out with every "@name" replaced by "#rrggbb"; 0 for an unknown colour
 * or a value too long. */
static int expand_value(const struct adjusted_colours* colours, const char* value, char* out,
                        size_t out_size) {
    static const char hex[] = "0123456789abcdef";
    size_t used = 0;
    for (const char* at = value; *at;) {
        if (*at != '@') {
            /* Leaves room for the terminating zero. */
            if (used + 1 >= out_size)
                return 0;
            out[used++] = *at++;
            continue;
        }
        /* The name is the longest run of lower-case letters, digits and underscores, so any other
           character ends it and is then copied as ordinary text. */
        const char* name = ++at;
        while (is_name_char(*at))
            ++at;
        const struct skin_rgb* colour = find_colour(colours, name, (size_t)(at - name));
        /* Seven characters follow, and the terminator must still fit after them. With 512 bytes
           the last position accepted here is 503. */
        if (!colour || used + 8 >= out_size)
            return 0;
        const uint8_t channels[3] = {colour->red, colour->green, colour->blue};
        out[used++] = '#';
        for (int i = 0; i < 3; ++i) {
            out[used++] = hex[channels[i] >> 4];
            out[used++] = hex[channels[i] & 15];
        }
    }
    out[used] = 0;
    return 1;
}

/* Passes the rules on in resource order and stops at the first that cannot be expanded or is
   refused. Rules before it have been handed over by then, so the caller must not apply after a 0. */
static int state_rules(const struct she_resource* resource,
                       const struct adjusted_colours* colours) {
    char value[LONGEST_VALUE];
    for (size_t i = 0; i < resource->rule_count; ++i) {
        struct she_rule rule;
        she_rule_at(resource, i, &rule);
        if (!expand_value(colours, rule.value, value, sizeof value))
            return 0;
        const int taken = rule.target == SHE_TARGET_CONTROL
                              ? lanmei_style_set_control_rule(rule.selector, rule.property, value)
                              : lanmei_style_set_rule(rule.selector, rule.property, value);
        if (!taken)
            return 0;
    }
    return 1;
}

SKIN_EXPORT int SkinH_AttachRes(const unsigned char* resource_bytes, int length,
                                const char* password, int hue, int saturation, int brightness) {
    /* The sign of length is tested before the cast to size_t, which would turn a negative length
       into a huge one. */
    if (!resource_bytes || length <= 0 || hue < -180 || hue > 180 || saturation < -100 ||
        saturation > 100 || brightness < -100 || brightness > 100)
        return 0;
    struct she_resource resource;
    if (!she_open(resource_bytes, (size_t)length, &resource))
        return 0;
    /* A tag of 0 skips the password altogether. Otherwise NULL is ruled out first, because the tag
       function reads through the pointer. */
    if (resource.password_tag != 0 &&
        (!password || she_password_tag(password) != resource.password_tag))
        return 0;

    struct adjusted_colours colours = {&resource, NULL};
    colours.table =
        calloc(resource.colour_count ? resource.colour_count : 1, sizeof *colours.table);
    if (!colours.table)
        return 0;
    for (size_t i = 0; i < resource.colour_count; ++i) {
        struct she_colour colour;
        she_colour_at(&resource, i, &colour);
        const struct skin_rgb original = {colour.red, colour.green, colour.blue};
        colours.table[i] = (colour.flags & SHE_COLOUR_FIXED)
                               ? original
                               : skin_adjust_colour(original, hue, saturation, brightness);
    }

    lanmei_style_begin();
    /* The && keeps apply from running after a failed rule. The table is needed only while values
       are expanded, so it is freed on both outcomes. */
    const int applied = state_rules(&resource, &colours) && lanmei_style_apply();
    free(colours.table);
    return applied;
}
