// libFuzzer target for Demangle: random and mutated names with varied options and buffer
// sizes. Checks the contract that must hold for any input: no write past out_size, a
// terminated buffer on success and on -4, the name left unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crash/unmangler/Unmangler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    std::uint32_t options = 0;
    std::memcpy(&options, data, 4);
    const std::uint32_t outSize = data[4] == 0 ? 0u : (data[4] < 8 ? data[4] : 64u + data[4] * 4u);
    const bool nullOut = (data[5] & 1) != 0;
    std::string name(reinterpret_cast<const char*>(data + 6), size - 6);
    name = name.c_str();  // up to the first zero byte, as a C caller would pass it
    const std::string before = name;
    std::vector<char> out(outSize + 16, '\x5A');
    const std::int32_t r = Demangle(nullOut ? nullptr : out.data(), outSize, name.c_str(), options);
    if (name != before) std::abort();
    for (std::size_t i = outSize; i < out.size(); ++i)
        if (out[i] != '\x5A') std::abort();
    if (!nullOut && outSize >= 2 && (r >= 0 || r == DM_ERR_BUFFER) && std::memchr(out.data(), 0, outSize) == nullptr)
        std::abort();
    if (r < -7) std::abort();
    return 0;
}
