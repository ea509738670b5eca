// The program image's one entry: the kernel calls it after loading the image from memory.
#include "program.h"

extern "C" [[gnu::visibility("default")]] int lanmei_program_main() {
    return app::run_program();
}
