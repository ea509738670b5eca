/* A skin engine that exports its attach function under another name. */
#include "runtime/style.h"

__attribute__((visibility("default"))) int SkinH_Attach(const unsigned char* resource, int length) {
    (void)resource;
    (void)length;
    lanmei_style_begin();
    return lanmei_style_apply();
}
