// libFuzzer entry: any bytes as an .xlsx file must either open within the limits or raise
// Xlsx::CError; nothing else (no crash, no other exception, no unbounded memory).
#include "platform/xlsx/Workbook.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // minizip reads files only: the input goes through a private temporary file.
    static const std::string path = "/tmp/fuzz-xlsx-" + std::to_string(::getpid()) + ".xlsx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;
    Xlsx::CLimits limits;
    limits.MaxPartBytes = 1u << 20;
    limits.MaxTotalBytes = 4u << 20;
    limits.MaxCells = 20000;
    try {
        const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(path, limits);
        for (const std::string& name : book.SheetNames()) {
            int r = 0, c = 0, n = 0, m = 0;
            book.Sheet(name)->UsedRange(r, c, n, m);
        }
    } catch (const Xlsx::CError&) {
        // The expected answer to a damaged or hostile file.
    }
    return 0;
}
