/*
 * Hands the built-in program image to run_launcher; the exit status is 0 even after an error.
 */
#include "launcher.h"

int main() {
    return launcher::run_launcher(launcher::lanmei_program_image);
}
