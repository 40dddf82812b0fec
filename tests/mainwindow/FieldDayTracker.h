#pragma once
// A field day (Test::FieldDay) as a TVK06 tracker records it: its records, and the day written
// as the tracker's files, one file or one every few hours.
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/FieldDay.h"

#include <cmath>
#include <string>
#include <vector>

namespace MainTest {

inline std::vector<Fixture::TvkRecord> FieldDayRecords(double day) {
    std::vector<Fixture::TvkRecord> records;
    for (const ::Test::CFieldPoint& p : ::Test::FieldDay(day)) {
        Fixture::TvkRecord rec;
        const int second = static_cast<int>(std::lround((p.Time - day) * 86400));
        const Helper::DateTimeParts d = Helper::DecodeDateTime(day);
        rec.Time = {d.Year, d.Month, d.Day, second / 3600, second / 60 % 60, second % 60};
        rec.HasPos = rec.HasHeight = true;
        rec.Hdop = 1;
        rec.Sats = 7;
        const auto pos = [](double minutes) {
            const int whole = static_cast<int>(std::floor(minutes));
            return Fixture::Pos{whole / 60, whole % 60, static_cast<int>((minutes - whole) * 10000)};
        };
        rec.Lat = pos(p.Lat);
        rec.Lon = pos(p.Lon);
        rec.HeightDm = 1500;
        rec.A1 = static_cast<int>(p.Fuel1 * 4);
        rec.A2 = 200;
        rec.Status = static_cast<uint8_t>(p.Inputs & 1);
        records.push_back(rec);
    }
    return records;
}

// The day in `parts` files of the tracker, in the order of their hours, named in `folder`.
inline std::vector<std::string> FieldDayFiles(const std::string& folder, int device, double day, int parts) {
    const std::vector<Fixture::TvkRecord> records = FieldDayRecords(day);
    std::vector<std::string> files;
    const size_t per = (records.size() + parts - 1) / parts;
    for (int i = 0; i < parts; ++i) {
        const auto from = records.begin() + static_cast<long>(std::min(records.size(), i * per));
        const auto to = records.begin() + static_cast<long>(std::min(records.size(), (i + 1) * per));
        const std::string name = parts == 1 ? "t" + std::to_string(device) + ".tvk"
                                            : "t" + std::to_string(device) + "_" + std::to_string(100 + i) + ".tvk";
        files.push_back(folder + "/" + name);
        Fixture::WriteFile(files.back(), Fixture::Tvk06File(device, std::vector<Fixture::TvkRecord>(from, to)));
    }
    return files;
}

}  // namespace MainTest
