# cmake -DINPUT=file -DOUTPUT=file.cpp -DFUNCTION=name -P embed_bytes.cmake
# Writes a C++ source whose function `FUNCTION` returns the input file's bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 32 bytes keep the generated file readable in a diff tool.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by embed_bytes.cmake; do not edit.
#include <cstddef>
#include <span>

namespace skin {
namespace {
alignas(16) constexpr unsigned char bytes[${byte_count}] = {
${bytes}
};
} // namespace

std::span<const unsigned char> ${FUNCTION}() {
    return bytes;
}

} // namespace skin
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
