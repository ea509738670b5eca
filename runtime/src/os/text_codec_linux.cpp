// GBK and UTF-8 through the C library's iconv.
#include "runtime/text.h"

#include <cerrno>
#include <iconv.h>

namespace rt {
namespace {

// One converter per thread and direction: iconv descriptors carry state and must not be
// shared between threads.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; a sequence that cannot be converted is replaced by `replacement` and
    // `skip` input bytes are passed over.
    std::string convert(std::string_view input, std::string_view replacement) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return std::string(input);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(input.size() * 3 / 2 + 4);
        char* in_ptr = const_cast<char*>(input.data());
        size_t in_left = input.size();
        char buffer[1024];
        while (in_left > 0) {
            char* out_ptr = buffer;
            size_t out_left = sizeof buffer;
            size_t result = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
            out.append(buffer, sizeof buffer - out_left);
            if (result == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL (truncated sequence at the end): replace one byte of the
                // offending sequence and go on after it.
                out.append(replacement);
                skip_bad_input(in_ptr, in_left);
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

  private:
    static void skip_bad_input(char*& in_ptr, size_t& in_left) {
        // A UTF-8 lead byte takes its continuation bytes with it, so that one character
        // becomes one replacement.
        auto lead = static_cast<unsigned char>(*in_ptr);
        size_t length = 1;
        if (lead >= 0xC0 && lead < 0xF8)
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        size_t step = 1;
        while (step < length && step < in_left &&
               (static_cast<unsigned char>(in_ptr[step]) & 0xC0) == 0x80)
            ++step;
        in_ptr += step;
        in_left -= step;
    }
    iconv_t cd_;
};

} // namespace

std::string utf8_to_gbk(std::string_view utf8) {
    thread_local Converter converter("GBK", "UTF-8");
    return converter.convert(utf8, "?");
}

std::string gbk_to_utf8(std::string_view gbk) {
    thread_local Converter converter("UTF-8", "GBK");
    return converter.convert(gbk, "\xEF\xBF\xBD");
}

} // namespace rt
