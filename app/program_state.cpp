/*
 * Keeps the program-wide values in one heap object that lives until exit. It is made on the first
 * program_state() call unless create_program_state() ran earlier; each later
 * create_program_state() replaces it, so references taken before then dangle.
 */
#include "program_state.h"

#include "runtime/text.h"

#include <cstdlib>
#include <memory>

namespace app {
namespace {
std::unique_ptr<ProgramState> state;
void release_program_state() {
    state.reset();
}
} // namespace

void create_program_state() {
    using namespace rt::literals;
    static bool release_registered = false;
    state = std::make_unique<ProgramState>();
    state->reading_font.face = "宋体"_gbk;
    // Starting over must not register the release a second time.
    if (!release_registered) {
        std::atexit(release_program_state);
        release_registered = true;
    }
}

ProgramState& program_state() {
    if (!state)
        create_program_state();
    return *state;
}

} // namespace app
