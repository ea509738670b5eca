#include "web_engine.h"

#include "../os/kernel_library.h"

#include <dlfcn.h>
#include <string>

namespace rt::detail {

const WebEngine* web_engine() {
    static const WebEngine* engine = []() -> const WebEngine* {
        const std::string folder = os::runtime_library_folder();
        if (folder.empty())
            return nullptr;
        const std::string path = folder + "/" + web_engine_library_name;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        auto entry = reinterpret_cast<const WebEngine* (*)()>(dlsym(library, web_engine_entry));
        return entry ? entry() : nullptr;
    }();
    return engine;
}

} // namespace rt::detail
