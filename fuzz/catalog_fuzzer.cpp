// Stored catalogs and the list texts they unscramble to.
#include "catalog/catalog_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    catalog::UnscrambledCatalog plain = catalog::unscramble_catalog_text(input, "417");
    // The body after unscrambling, and the raw input taken as a plain list.
    for (std::string_view text : {std::string_view(plain.body), input})
        for (std::string_view line : catalog::split_list_lines(text))
            (void)catalog::content_title(line);
    return 0;
}
