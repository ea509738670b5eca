/* A skin engine built against a styling function the runtime does not offer. */
#include "skin_engine.h"

int lanmei_style_set_theme(const char* theme);

__attribute__((visibility("default"))) int SkinH_AttachRes(const unsigned char* resource,
                                                           int length, const char* password,
                                                           int hue, int saturation,
                                                           int brightness) {
    (void)resource;
    (void)length;
    (void)password;
    (void)hue;
    (void)saturation;
    (void)brightness;
    return lanmei_style_set_theme("bright");
}
