// Zip extraction of any bytes: it must neither crash nor write anything outside its folder, and
// extracting one entry writes that entry alone.
#include "os/zip_extract.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path base = [] {
        std::string pattern = (fs::temp_directory_path() / "lanmei-zip-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    const fs::path archive = base / "input.zip";
    const fs::path out = base / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Small limits, so that the fuzzer meets them as often as the archives' own faults.
    const rt::ZipLimits limits{64, 1 << 20, 100};
    rt::os::extract_zip_native(archive.string(), out.string(), limits);
    // The folder holds the archive and the output folder, nothing else.
    for (const auto& entry : fs::directory_iterator(base))
        if (entry.path() != archive && entry.path() != out)
            std::abort();
    // One entry alone: the output folder holds it or nothing.
    fs::remove_all(out);
    fs::create_directory(out);
    if (rt::os::extract_zip_entry_native(archive.string(), "x.exe", out.string(), limits) ==
        rt::ZipEntryExtraction::Extracted) {
        if (!fs::is_regular_file(out / "x.exe"))
            std::abort();
    }
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path() != out / "x.exe")
            std::abort();
    return 0;
}
