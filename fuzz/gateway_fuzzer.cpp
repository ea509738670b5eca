// The service's decoder of scrambled requests and the client's reply splitter.
#include "net/gateway_codec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    static const std::vector<int> keys = net::parse_scrambler_keys("23,07,61,88,14,45");
    if (auto decoded = net::unscramble_text(input, keys)) {
        // Whatever decodes must scramble back to a text that decodes the same.
        if (net::unscramble_text(net::scramble_text(*decoded, keys), keys) != decoded)
            __builtin_trap();
    }
    for (const std::string& element : net::split_text(input, net::element_separator()))
        (void)net::split_text(element, net::column_separator());
    (void)net::parse_scrambler_keys(input);
    return 0;
}
