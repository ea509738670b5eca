// The launcher's package: payload fields, the one-call inflate and the archive walk.
#include "package_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    std::string payload(reinterpret_cast<const char*>(data) + 4, size - 4);
    launcher::scramble_payload(reinterpret_cast<unsigned char*>(payload.data()), payload.size(),
                               launcher::read_le32(data));
    if (auto fields = launcher::read_payload(payload, launcher::read_le32(data))) {
        // Bounded, so that a stated size of gigabytes does not exhaust the fuzzer.
        std::size_t capacity = std::min<std::size_t>(fields->stated_size, 1 << 20);
        auto archive = std::make_unique<unsigned char[]>(capacity);
        if (auto produced = launcher::inflate_into(fields->stream, archive.get(), capacity))
            (void)launcher::walk_archive(
                std::string_view(reinterpret_cast<const char*>(archive.get()), *produced));
    }
    // The input itself as an archive.
    (void)launcher::walk_archive(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
