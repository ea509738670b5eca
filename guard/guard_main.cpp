// lanmei-guard: the parents' guard as a system service (see guard_program.h).
#include "guard_program.h"

int main(int argc, char** argv) {
    return guard::run_guard(argc, argv, lock::system_clocks(), guard::ServerLimits{});
}
