/* Reading a ".SHE" resource in place. Everything is checked once, in she_open, so that the
 * engine never applies a part of a damaged resource. */
#include "she_format.h"

#include <string.h>

/* Putting the number together from single bytes works at any alignment and in either host byte
   order: 0x20, 0x03 reads as 0x0320. */
static uint32_t read_u16(const unsigned char* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8);
}

/* Each byte is widened to unsigned first, since shifting a promoted int left by 24 could overflow
   into its sign. */
static uint32_t read_u32(const unsigned char* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
           ((uint32_t)at[3] << 24);
}

uint32_t she_checksum(const void* bytes, size_t length) {
    /* CRC-32 (IEEE), bit by bit: resources are a few kilobytes, read once per run. */
    const unsigned char* at = (const unsigned char*)bytes;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= at[i];
        /* Each pass shifts one bit out. The subtraction gives all ones when that bit was 1 and
           zero otherwise, so it masks the polynomial in or out without a branch. */
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/* The password must be non-null and end in a zero byte. An empty one keeps the starting hash, so
   its tag is not that of an open resource. */
uint32_t she_password_tag(const char* password) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* at = (const unsigned char*)password; *at; ++at) {
        hash ^= *at;
        hash *= 16777619u;
    }
    return hash == 0 ? 1u : hash;
}

/* An offset names a text when it lies inside the area and a zero byte ends it there. */
static int names_text(const char* strings, uint32_t strings_size, uint32_t offset) {
    /* The first test also keeps the subtraction from wrapping and, with an empty area, refuses
       every offset. */
    return offset < strings_size && memchr(strings + offset, 0, strings_size - offset) != NULL;
}

int she_open(const void* bytes, size_t length, struct she_resource* out) {
    const unsigned char* at = (const unsigned char*)bytes;
    /* The length is settled before any header field is read, and the upper limit before the
       checksum walks the bytes. */
    if (!at || length < SHE_HEADER_SIZE || length > SHE_LARGEST_RESOURCE)
        return 0;
    if (memcmp(at, SHE_MAGIC, 4) != 0 || read_u16(at + 4) != SHE_VERSION ||
        read_u16(at + 6) != SHE_HEADER_SIZE || read_u32(at + 8) != length || read_u32(at + 28) != 0)
        return 0;
    /* The sum starts after its own field. The bytes in front of that field have just been compared
       directly. */
    if (read_u32(at + 12) != she_checksum(at + 16, length - 16))
        return 0;

    /* Filled as a local and copied out at the end, so no early return leaves the caller with half
       a resource. */
    struct she_resource resource;
    resource.password_tag = read_u32(at + 16);
    resource.colour_count = (uint16_t)read_u16(at + 20);
    resource.rule_count = (uint16_t)read_u16(at + 22);
    resource.strings_size = read_u32(at + 24);
    const size_t tables = (size_t)resource.colour_count * SHE_COLOUR_RECORD_SIZE +
                          (size_t)resource.rule_count * SHE_RULE_RECORD_SIZE;
    /* The parts must fill the length exactly, with no gap or tail: two colours, three rules and
       100 string bytes need 32 + 64 + 100 = 196. */
    if ((size_t)SHE_HEADER_SIZE + tables + resource.strings_size != length)
        return 0;
    resource.colour_records = at + SHE_HEADER_SIZE;
    resource.rule_records =
        resource.colour_records + (size_t)resource.colour_count * SHE_COLOUR_RECORD_SIZE;
    resource.strings =
        (const char*)(resource.rule_records + (size_t)resource.rule_count * SHE_RULE_RECORD_SIZE);

    /* Every offset is proved here because the accessors add it to the string area without looking.
       Unknown flag bits are refused too. */
    for (size_t i = 0; i < resource.colour_count; ++i) {
        const unsigned char* record = resource.colour_records + i * SHE_COLOUR_RECORD_SIZE;
        if (!names_text(resource.strings, resource.strings_size, read_u32(record)) ||
            (record[7] & ~SHE_COLOUR_FIXED) != 0)
            return 0;
    }
    for (size_t i = 0; i < resource.rule_count; ++i) {
        const unsigned char* record = resource.rule_records + i * SHE_RULE_RECORD_SIZE;
        if (record[0] > SHE_TARGET_CONTROL || record[1] || record[2] || record[3])
            return 0;
        /* The selector, property and value offsets sit at 4, 8 and 12 in the record. */
        for (int field = 0; field < 3; ++field)
            if (!names_text(resource.strings, resource.strings_size,
                            read_u32(record + 4 + 4 * field)))
                return 0;
    }
    *out = resource;
    return 1;
}

/* The index is not checked, so it must be below colour_count. The name points into the caller's
   bytes. */
void she_colour_at(const struct she_resource* resource, size_t index, struct she_colour* out) {
    const unsigned char* record = resource->colour_records + index * SHE_COLOUR_RECORD_SIZE;
    out->name = resource->strings + read_u32(record);
    out->red = record[4];
    out->green = record[5];
    out->blue = record[6];
    out->flags = record[7];
}

void she_rule_at(const struct she_resource* resource, size_t index, struct she_rule* out) {
    const unsigned char* record = resource->rule_records + index * SHE_RULE_RECORD_SIZE;
    /* she_open lets only 0 and 1 through, so anything but a control is a kind. */
    out->target = record[0] == SHE_TARGET_CONTROL ? SHE_TARGET_CONTROL : SHE_TARGET_KIND;
    out->selector = resource->strings + read_u32(record + 4);
    out->property = resource->strings + read_u32(record + 8);
    out->value = resource->strings + read_u32(record + 12);
}
