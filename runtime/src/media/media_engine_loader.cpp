#include "media_engine.h"

#include "../os/kernel_library.h"

#include <atomic>
#include <mutex>

namespace rt::detail {
namespace {

std::once_flag media_engine_loading;
std::atomic<const MediaEngine*> loaded_engine{nullptr};

} // namespace

const MediaEngine* media_engine() {
    std::call_once(media_engine_loading, [] {
        auto entry = reinterpret_cast<const MediaEngine* (*)()>(
            os::runtime_library_entry(media_engine_library_name, media_engine_entry));
        loaded_engine = entry ? entry() : nullptr;
    });
    return loaded_engine;
}

const MediaEngine* loaded_media_engine() {
    return loaded_engine;
}

} // namespace rt::detail
