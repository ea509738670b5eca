// The settings hand-over: any text as the program's "peizi.ini" (a hand-edited one, or one a
// child wrote) reads as settings that a save writes back to the same settings, and that the
// guard's own file keeps as they are.
#include "lock/lock_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const lock::LockSettings read = lock::settings_from_ini(input, "default");
    const lock::LockSettings saved =
        lock::settings_from_ini(rt::ini_set_in("", lock::ini_entries(read)), "default");
    if (!(saved == read))
        std::abort();
    lock::LockSettings kept;
    if (lock::apply_settings_lines(kept, lock::settings_lines(read, lock::PasswordLine::Stored),
                                   true) ||
        !(kept == read))
        std::abort();
    return 0;
}
