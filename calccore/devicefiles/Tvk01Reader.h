#pragma once
// TVK01 files: 4-byte records of six kinds (date, fuel data, latitude, longitude, GPS
// fractions, extended), read into the 4-byte record sink. GPS distance covered while the
// receiver had no fix is spread over the points without fix and the next fixed one.
#include <cstdint>
#include <span>

namespace DeviceFiles {
class CRecordSink;
}

namespace Tvk01 {

using Record = uint8_t[4];

class CTvk01Reader {
public:
    explicit CTvk01Reader(DeviceFiles::CRecordSink& sink) : m_Sink(sink) {}

    // The data part (bytes after the device number). A bad record ends the reading and keeps
    // what was read; an impossible date raises and leaves the lists as they were.
    void ProcessTVK01(std::span<const uint8_t> data);

    bool ProcessTvk1Date(const uint8_t* r);
    bool ProcessTvk1Data(const uint8_t* r);
    bool ProcessLatitude(const uint8_t* r);
    bool ProcessLongitude(const uint8_t* r);
    bool ProcessSeconds(const uint8_t* r);
    bool ProcessExtended(const uint8_t* r);

    static double PathByGPS(const double& lat1, const double& lon1, const double& lat2, const double& lon2);

private:
    DeviceFiles::CRecordSink& m_Sink;
};

}  // namespace Tvk01
