// The skin engine travels inside the program and is loaded from memory at entry; the start-up
// hands it our skin resource. Any failure leaves the toolkit's own look, without a word.
#include "startup.h"

#include "carried_skin.h"
#include "runtime/memory_library.h"
#include "skin_engine.h"

#include <limits>
#include <memory>

namespace app {
namespace {

struct SkinEngine {
    std::unique_ptr<rt::MemoryLibrary> library;
    skin_attach_entry attach = nullptr;
};

// The mapped engine and its entry, kept for the life of the process.
SkinEngine& skin_engine() {
    static SkinEngine engine;
    return engine;
}

bool load_skin_engine_image(std::span<const unsigned char> engine_image) {
    SkinEngine& engine = skin_engine();
    if (engine.library)
        return true;
    auto library = rt::MemoryLibrary::load(engine_image, "lanmei-skin-engine");
    if (!library)
        return false;
    void* attach = library->find_export(SKIN_ENGINE_ATTACH_ENTRY);
    if (!attach)
        return false; // the library goes with its handle
    engine.attach = reinterpret_cast<skin_attach_entry>(attach);
    engine.library = std::move(library);
    return true;
}

} // namespace

bool load_skin_engine() {
    return load_skin_engine_image(skin::carried_skin_engine());
}

void attach_skin(std::span<const unsigned char> skin_resource) {
    const SkinEngine& engine = skin_engine();
    if (!engine.attach || skin_resource.size() > std::numeric_limits<int>::max())
        return;
    // No password, no adjustments: the resource is shown as it was made. The result is not
    // examined; a refused skin leaves the plain look.
    engine.attach(skin_resource.data(), static_cast<int>(skin_resource.size()), "", 0, 0, 0);
}

namespace testing {
bool load_skin_engine_from(std::span<const unsigned char> engine_image) {
    return load_skin_engine_image(engine_image);
}
void unload_skin_engine() {
    skin_engine() = {};
}
} // namespace testing

} // namespace app
