/*
 * Turns one comma-separated text report into a binary record that CTvk04Parser can read.
 * ParseTR102Text trims the text, ConvertTR102Record picks fields through TR102Field and packs them
 * into bytes, and the parser then places the point and its events. Coordinate signs do not fit the
 * unsigned degree bytes, so they travel beside the record in a CHemisphere.
 */
#include "calccore/devicefiles/Tr102.h"

#include "calccore/devicefiles/FileHeader.h"
#include "calccore/devicefiles/Tvk04Parser.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Tr102 {

namespace {

// Decimal digits from the 1-based character pos of the piece; 0 when none.
unsigned Number(const std::string& piece, size_t pos) {
    unsigned v = 0;
    for (size_t i = pos - 1; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) v = v * 10 + (piece[i] - '0');
    return v;
}

}  // namespace

std::string TR102Field(const std::string& text, int index, int maxLength) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
    const size_t end = text.find(',', start);
    std::string field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The cut is what ends a number, since Number reads on to the first non-digit: "251224" cut to
    // 4 and read from character 3 gives 12, not 1224.
    if (maxLength > 0 && field.size() >= static_cast<size_t>(maxLength)) field.resize(maxLength);
    return field;
}

std::vector<uint8_t> ConvertTR102Record(const std::string& text, bool withFiller, Tvk04::CHemisphere* hemisphere) {
    std::vector<uint8_t> out(withFiller ? 4 : 0, '_');
    uint8_t r[19] = {};
    // Field 3 is stored back to front: "251224" gives r[0] = 24, r[1] = 12 and r[2] = 25. Field 4
    // keeps its order.
    r[0] = static_cast<uint8_t>(Number(TR102Field(text, 3, 6), 5));
    r[1] = static_cast<uint8_t>(Number(TR102Field(text, 3, 4), 3));
    r[2] = static_cast<uint8_t>(Number(TR102Field(text, 3, 2), 1));
    r[3] = static_cast<uint8_t>(Number(TR102Field(text, 4, 2), 1));
    r[4] = static_cast<uint8_t>(Number(TR102Field(text, 4, 4), 3));
    r[5] = static_cast<uint8_t>(Number(TR102Field(text, 4, 6), 5));
    const unsigned f = Number(TR102Field(text, 2, 0), 1);
    // Field 2 values 1, 2 and 3 become 0, 1 and 3; bit 0 announces a position and bit 1 a height.
    r[6] = static_cast<uint8_t>((f != 1 ? 1 : 0) | (f == 3 ? 2 : 0));
    if (r[6] & 1) {
        const std::string lat = TR102Field(text, 6, 0), lon = TR102Field(text, 5, 0);
        r[7] = static_cast<uint8_t>(Number(TR102Field(text, 6, 3), 2));
        r[8] = static_cast<uint8_t>(Number(TR102Field(text, 6, 5), 4));
        // In "N5545.1234" the fraction starts at character 7, and 1234 is stored as 210 and 4, low
        // byte first. Longitude has three degree digits, so its fraction starts one character
        // later.
        const unsigned latFrac = Number(lat, 7);
        r[9] = latFrac & 0xFF;
        r[10] = (latFrac >> 8) & 0xFF;
        r[11] = static_cast<uint8_t>(Number(TR102Field(text, 5, 4), 2));
        r[12] = static_cast<uint8_t>(Number(TR102Field(text, 5, 6), 5));
        const unsigned lonFrac = Number(lon, 8);
        r[13] = lonFrac & 0xFF;
        r[14] = (lonFrac >> 8) & 0xFF;
        if (hemisphere) {
            hemisphere->South = !lat.empty() && lat[0] == 'S';
            hemisphere->West = !lon.empty() && lon[0] == 'W';
        }
    }
    if (r[6] & 2) {
        const std::string alt = TR102Field(text, 7, 0);
        double metres = 0;
        std::from_chars(alt.data(), alt.data() + alt.size(), metres);
        const double tenths = std::trunc(metres * 10);
        // The range test must precede the cast, as converting a double beyond int32_t is undefined
        // and from_chars also accepts inf and nan. Unreadable text leaves 0; 152.37 gives 1523,
        // stored as 243 and 5.
        const int32_t v = std::isfinite(tenths) && std::fabs(tenths) < 2e9 ? static_cast<int32_t>(tenths) : 0;
        r[15] = v & 0xFF;
        r[16] = (v >> 8) & 0xFF;
    }
    out.insert(out.end(), r, r + 19);
    return out;
}

void ParseTR102Text(std::span<const uint8_t> data, const DeviceFiles::CReaderContext& context,
                    std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events,
                    DeviceFiles::CDiagnostics* diagnostics) {
    const size_t n = data.size() < 101 ? data.size() : 101;
    const void* zero = n ? std::memchr(data.data(), 0, n) : nullptr;
    const size_t len = zero ? static_cast<const uint8_t*>(zero) - data.data() : n;
    const std::string text(reinterpret_cast<const char*>(data.data()), len);
    Tvk04::CHemisphere hemisphere;
    // Process seeks to kDataOffset and then skips four bytes, so the record needs this blank
    // header and the filler before it.
    std::vector<uint8_t> block(DeviceFiles::kDataOffset, 0);
    const std::vector<uint8_t> record = ConvertTR102Record(text, true, &hemisphere);
    block.insert(block.end(), record.begin(), record.end());
    Tvk04::CTvk04Parser parser(context);
    parser.Process(block, points, events, &hemisphere);
    if (diagnostics)
        for (const auto& line : parser.Diagnostics().Lines()) diagnostics->Write("%s", line.c_str());
}

}  // namespace Tr102
