/* The skin resource format ".SHE": a colour table and style rules per control kind or per
 * named control, read in place without copying. Shared by the engine and the writer.
 *
 * All numbers are little-endian.
 *   0  ".SHE"
 *   4  u16 version (1)          6  u16 header size (32)
 *   8  u32 total size          12  u32 CRC-32 of every byte from offset 16 to the end
 *  16  u32 password tag (0 = open, else she_password_tag of the password)
 *  20  u16 colour count        22  u16 rule count
 *  24  u32 string area size    28  u32 reserved (0)
 *  32  colours, 8 bytes each: u32 name, u8 red, u8 green, u8 blue, u8 flags
 *      rules, 16 bytes each: u8 target, 3 zero bytes, u32 selector, u32 property, u32 value
 *      the string area: zero-terminated texts; the u32 fields above are offsets into it.
 *
 * A rule's value may name colours of the table as "@name"; the engine puts the adjusted
 * colour in their place. Control names are GBK, like every text of the program. */
#ifndef LANMEI_SHE_FORMAT_H
#define LANMEI_SHE_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SHE_MAGIC ".SHE"
#define SHE_VERSION 1u
#define SHE_HEADER_SIZE 32u
#define SHE_COLOUR_RECORD_SIZE 8u
#define SHE_RULE_RECORD_SIZE 16u
/* Far above any skin we make: a damaged count must not make anyone walk megabytes. */
#define SHE_LARGEST_RESOURCE (1u << 20)

/* A colour the hue, saturation and brightness adjustments leave alone (white text, say). */
#define SHE_COLOUR_FIXED 0x01u

enum she_target {
    SHE_TARGET_KIND = 0,    /* selector is a control kind, e.g. "super_button:hover" */
    SHE_TARGET_CONTROL = 1, /* selector is a control's name, e.g. "超级按钮1" in GBK */
};

struct she_colour {
    const char* name;
    uint8_t red, green, blue;
    uint8_t flags;
};

struct she_rule {
    enum she_target target;
    const char* selector;
    const char* property;
    const char* value;
};

/* An opened resource: views into the caller's bytes, which must outlive it. */
struct she_resource {
    uint32_t password_tag;
    uint16_t colour_count;
    uint16_t rule_count;
    const unsigned char* colour_records;
    const unsigned char* rule_records;
    const char* strings;
    uint32_t strings_size;
};

/* Checks every field, offset and the checksum; 1 when the bytes are a whole, undamaged
 * resource, 0 otherwise (and *out is left untouched). After a 1 the accessors below cannot
 * fail. */
int she_open(const void* bytes, size_t length, struct she_resource* out);
void she_colour_at(const struct she_resource* resource, size_t index, struct she_colour* out);
void she_rule_at(const struct she_resource* resource, size_t index, struct she_rule* out);

uint32_t she_checksum(const void* bytes, size_t length);
/* FNV-1a of the password's bytes, never 0 (0 marks an open resource). */
uint32_t she_password_tag(const char* password);

#ifdef __cplusplus
}
#endif

#endif
