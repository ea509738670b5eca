// The program image inside the delivered executable: a section of its own, mapped with the
// file, holding the header the kernel expects (runtime/program_image.h) and then the program's
// shared object, built as PROGRAM_OBJECT_FILE.
#include "runtime/program_image.h"

static_assert(sizeof rt::program_image_magic == 21 && rt::program_image_magic_size == 24 &&
                  rt::program_image_header_size == 32,
              "the section below spells the header out");

asm(R"(
    .section .lanmei.program, "a"
    .balign 16
    .globl lanmei_program_image
    .type lanmei_program_image, @object
lanmei_program_image:
    .ascii "LANMEI-PROGRAM-IMAGE"
    .zero 4
    .quad lanmei_program_object_end - lanmei_program_object
lanmei_program_object:
    .incbin ")" PROGRAM_OBJECT_FILE R"("
lanmei_program_object_end:
    .size lanmei_program_image, . - lanmei_program_image
    .previous
)");
