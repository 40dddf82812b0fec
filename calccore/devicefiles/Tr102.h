#pragma once
// TR-102 text records: one comma-separated position report per file, converted into one
// TVK04 record and read by the TVK04 reader.
#include "calccore/devicefiles/Interfaces.h"

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <vector>

namespace Tvk04 {
struct CHemisphere;
}

namespace Tr102 {

// Field index (0 = before the first comma), cut to maxLength characters when maxLength > 0.
std::string TR102Field(const std::string& text, int index, int maxLength);
// The 19-byte TVK04 record (after 4 filler bytes when withFiller). Degrees are stored
// unsigned; the hemisphere goes to *hemisphere when given.
std::vector<uint8_t> ConvertTR102Record(const std::string& text, bool withFiller,
                                        Tvk04::CHemisphere* hemisphere = nullptr);
// The data part of a TR102 file (bytes from offset 12): at most 101 bytes of text.
void ParseTR102Text(std::span<const uint8_t> data, const DeviceFiles::CReaderContext& context,
                    std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events,
                    DeviceFiles::CDiagnostics* diagnostics = nullptr);

}  // namespace Tr102
