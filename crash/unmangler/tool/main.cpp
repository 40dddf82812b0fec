// unmangle: tries Demangle by hand. Usage: unmangle [-o options] [-s size] name...
// Prints the result word in hexadecimal and the text (or the error) for each name.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crash/unmangler/Unmangler.h"

namespace {

const char* ErrorName(std::int32_t code) {
    switch (code) {
        case DM_ERR_INTERNAL:
            return "internal error";
        case DM_ERR_ARGS:
            return "invalid arguments";
        case DM_ERR_SYNTAX:
            return "syntax error";
        case DM_ERR_BUFFER:
            return "buffer too small";
        case DM_ERR_TRAILING:
            return "trailing characters";
        case DM_ERR_UNKNOWN:
            return "unknown scheme";
        case DM_ERR_EXCLUDED:
            return "scheme excluded";
        default:
            return "error";
    }
}

// Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. An empty text or a tail as
// in "12k" is refused. value is written even when the result is false.
bool ParseNumber(const char* text, unsigned long& value) {
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it on success, so an old error
    // would otherwise look like a new one.
    errno = 0;
    value = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

// Options come in pairs before the names, and a repeated one overrides the earlier. Exits with 2
// for bad usage, 1 if any name failed, otherwise 0.
int main(int argc, char** argv) {
    unsigned long options = 0;
    unsigned long size = 4096;
    int first = 1;
    while (first + 1 < argc && (std::strcmp(argv[first], "-o") == 0 || std::strcmp(argv[first], "-s") == 0)) {
        unsigned long& target = argv[first][1] == 'o' ? options : size;
        if (!ParseNumber(argv[first + 1], target) || target > UINT32_MAX) {
            std::fprintf(stderr, "unmangle: bad number '%s'\n", argv[first + 1]);
            return 2;
        }
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: unmangle [-o options] [-s buffer-size] name...\n");
        return 2;
    }
    int status = 0;
    // Size 0 still gets one byte, so out[0] exists and prints as empty text while Demangle itself
    // is given a null buffer.
    std::vector<char> out(size > 0 ? size : 1);
    for (int i = first; i < argc; ++i) {
        // Clears the text of the previous name, since the same buffer serves them all.
        out[0] = '\0';
        const std::int32_t r = Demangle(size > 0 ? out.data() : nullptr, static_cast<std::uint32_t>(size), argv[i],
                                        static_cast<std::uint32_t>(options));
        // A buffer that is too small still has its text printed, with 0 as the result word, but it
        // counts as a failure for the exit status.
        if (r >= 0 || r == DM_ERR_BUFFER) {
            std::printf("%s\t0x%08X\t%s%s\n", argv[i], static_cast<unsigned>(r >= 0 ? r : 0), out.data(),
                        r == DM_ERR_BUFFER ? "\t(buffer too small)" : "");
        } else {
            std::printf("%s\t%d\t%s\n", argv[i], r, ErrorName(r));
        }
        if (r < 0) status = 1;
    }
    return status;
}
