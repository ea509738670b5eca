/*
 * Hands the whole run to run_program and returns its exit code.
 */
#include "program.h"

int main() {
    return app::run_program();
}
