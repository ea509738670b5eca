// Loading a library from memory on Linux: an anonymous memory file handed to the system
// loader by its /proc path, and exports looked up in the object's own dynamic symbol table.
#include "runtime/memory_library.h"

#include "descriptor_io_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace rt {
namespace {

#if defined(__x86_64__)
constexpr int own_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int own_machine = EM_AARCH64;
#elif defined(__i386__)
constexpr int own_machine = EM_386;
#else
#error "No ELF machine number for this processor"
#endif
constexpr unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char own_byte_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Refuses anything the loader should never see: another machine's code, an executable or a
// truncated header.
bool is_shared_object_for_this_machine(std::span<const unsigned char> image) {
    if (image.size() < sizeof(ElfW(Ehdr)))
        return false;
    ElfW(Ehdr) header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != own_class || header.e_ident[EI_DATA] != own_byte_order ||
        header.e_ident[EI_VERSION] != EV_CURRENT)
        return false;
    if (header.e_type != ET_DYN || header.e_machine != own_machine ||
        header.e_ehsize != sizeof(ElfW(Ehdr)) || header.e_phentsize != sizeof(ElfW(Phdr)))
        return false;
    if (header.e_phoff >= image.size() || header.e_phnum == 0 ||
        header.e_phnum > (image.size() - header.e_phoff) / sizeof(ElfW(Phdr)))
        return false;
    // Every segment the loader maps must lie in the image: a page past the end of a memory
    // file would fault when the loader first touches it.
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            (segment.p_offset > image.size() || segment.p_filesz > image.size() - segment.p_offset))
            return false;
    }
    return true;
}

// The C library relocates most of a loaded object's dynamic entries in place; where it does
// not, they are still offsets from the load address.
template <typename T> const T* dynamic_address(const link_map* map, ElfW(Addr) value) {
    if (value < map->l_addr)
        value += map->l_addr;
    return reinterpret_cast<const T*>(value);
}

// How many entries the dynamic symbol table has: the SysV hash table says so; the GNU one
// has to be walked to its last chain.
std::size_t dynamic_symbol_count(const std::uint32_t* sysv_hash, const std::uint32_t* gnu_hash) {
    if (sysv_hash)
        return sysv_hash[1];
    if (!gnu_hash)
        return 0;
    const std::uint32_t bucket_count = gnu_hash[0], first_symbol = gnu_hash[1],
                        bloom_words = gnu_hash[2];
    const auto* buckets = reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const ElfW(Addr)*>(gnu_hash + 4) + bloom_words);
    const std::uint32_t* chains = buckets + bucket_count;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < bucket_count; ++i)
        last = std::max(last, buckets[i]);
    if (last < first_symbol)
        return first_symbol;
    while ((chains[last - first_symbol] & 1u) == 0)
        ++last;
    return last + 1;
}

std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Hands the memory file to the system loader under a path no loaded object has. The loader
// knows objects by the name they were opened with: a library loaded earlier from a memory
// file whose descriptor number is now ours would otherwise be handed back instead.
void* open_descriptor(int fd) {
    constexpr int most_attempts = 16;
    std::vector<int> duplicates;
    int candidate = fd;
    void* handle = nullptr;
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        const std::string path = descriptor_path(candidate);
        if (void* loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(loaded);
            candidate = fcntl(fd, F_DUPFD_CLOEXEC, candidate + 1);
            if (candidate < 0)
                break;
            duplicates.push_back(candidate);
            continue;
        }
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        break;
    }
    for (int duplicate : duplicates)
        close(duplicate);
    return handle;
}

} // namespace

std::unique_ptr<MemoryLibrary> MemoryLibrary::load(std::span<const unsigned char> image,
                                                   const char* memory_name) {
    if (!is_shared_object_for_this_machine(image))
        return nullptr;
    // Sealed before loading, so that what the loader maps is exactly what was checked.
    const int fd = rt::os::sealed_memory_file(memory_name, image.data(), image.size());
    if (fd < 0)
        return nullptr;
    void* handle = open_descriptor(fd);
    // The loader keeps its own mappings; the descriptor has done its work either way.
    close(fd);
    if (!handle)
        return nullptr;
    return std::unique_ptr<MemoryLibrary>(new MemoryLibrary(handle));
}

MemoryLibrary::~MemoryLibrary() {
    dlclose(handle_);
}

void* MemoryLibrary::find_export(std::string_view name) const {
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld)
        return nullptr;
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    std::size_t names_size = 0;
    const std::uint32_t* sysv_hash = nullptr;
    const std::uint32_t* gnu_hash = nullptr;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB:
            symbols = dynamic_address<ElfW(Sym)>(map, entry->d_un.d_ptr);
            break;
        case DT_STRTAB:
            names = dynamic_address<char>(map, entry->d_un.d_ptr);
            break;
        case DT_STRSZ:
            names_size = entry->d_un.d_val;
            break;
        case DT_HASH:
            sysv_hash = dynamic_address<std::uint32_t>(map, entry->d_un.d_ptr);
            break;
        case DT_GNU_HASH:
            gnu_hash = dynamic_address<std::uint32_t>(map, entry->d_un.d_ptr);
            break;
        default:
            break;
        }
    }
    if (!symbols || !names)
        return nullptr;
    const std::size_t count = dynamic_symbol_count(sysv_hash, gnu_hash);
    for (std::size_t i = 1; i < count; ++i) {
        const ElfW(Sym)& symbol = symbols[i];
        // Only what the library defines and shows: its imports share the table.
        if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC ||
            ELF64_ST_BIND(symbol.st_info) == STB_LOCAL ||
            ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT)
            continue;
        if (symbol.st_name >= names_size || names_size - symbol.st_name <= name.size())
            continue;
        const char* candidate = names + symbol.st_name;
        if (std::memcmp(candidate, name.data(), name.size()) == 0 && candidate[name.size()] == 0)
            return reinterpret_cast<void*>(map->l_addr + symbol.st_value);
    }
    return nullptr;
}

} // namespace rt
