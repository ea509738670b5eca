// A shared library loaded by the system loader straight from bytes the program carries,
// never from a file on disk: the skin engine travels inside the program this way.
#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace rt {

class MemoryLibrary {
  public:
    // Null when the bytes are not a shared library for this machine or the system loader
    // refuses them (an import it cannot resolve, say); whatever was made on the way is
    // released again. memory_name is what the system's maps show for the library.
    static std::unique_ptr<MemoryLibrary> load(std::span<const unsigned char> image,
                                               const char* memory_name);
    ~MemoryLibrary();
    MemoryLibrary(const MemoryLibrary&) = delete;
    MemoryLibrary& operator=(const MemoryLibrary&) = delete;

    // The function the library itself exports under exactly this name, looked up in its own
    // export table; null when it exports none. Imports of the same name do not count.
    void* find_export(std::string_view name) const;

  private:
    explicit MemoryLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace rt
