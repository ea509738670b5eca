/* The skin engine's one entry. The engine reads a ".SHE" resource, adjusts its colour table
 * and hands the rules to the runtime's styling interface (runtime/style.h). */
#ifndef LANMEI_SKIN_ENGINE_H
#define LANMEI_SKIN_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

#define SKIN_ENGINE_ATTACH_ENTRY "SkinH_AttachRes"

/* Puts the skin in `resource` (length bytes) on every window. password opens a locked
 * resource (an open one takes any, NULL included). hue turns every colour by -180..180
 * degrees; saturation and brightness change it by -100..100 percent; colours marked fixed
 * stay. Returns nonzero when the skin was applied; zero leaves every window as it was. */
typedef int (*skin_attach_entry)(const unsigned char* resource, int length, const char* password,
                                 int hue, int saturation, int brightness);

int SkinH_AttachRes(const unsigned char* resource, int length, const char* password, int hue,
                    int saturation, int brightness);

#ifdef __cplusplus
}
#endif

#endif
