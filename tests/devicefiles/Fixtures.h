#pragma once
// Writes device data files and flash-card images from declarative records, byte for byte as
// the formats lay them out. Shared by the reader tests, the fuzz seeds and the benchmark.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Fixture {

using Bytes = std::vector<uint8_t>;

struct Stamp {
    int Year = 2024, Month = 3, Day = 15, Hour = 10, Minute = 0, Second = 0;
};

// Position as degrees, minutes and ten-thousandths of a minute.
struct Pos {
    int Deg = 0, Min = 0, Frac = 0;
};

// One TVK06/TVK07 record (and, cut to 19 bytes, the short form).
struct TvkRecord {
    Stamp Time;
    bool HasPos = false, HasHeight = false;
    int Hdop = 0, Sats = 0;
    Pos Lat, Lon;
    int HeightDm = 0;  // tenths of a metre, signed
    int A1 = 0, A2 = 0, A3 = 0;
    int Kind3 = 0;     // channel 3 sensor kind
    uint8_t Status = 0;
    uint8_t AInput1 = 0;  // TVK07 only
};

// One TVK04 record (19 bytes).
struct Tvk04Record {
    Stamp Time;
    bool HasPos = false, HasHeight = false;
    Pos Lat, Lon;
    int HeightDm = 0;  // unsigned tenths
    int L1 = 0, L2 = 0;
};

// One TVK03 record (16 bytes).
struct Tvk03Record {
    Stamp Time;
    bool Fix = true;
    Pos Lat, Lon;
};

// "PREFIX" + "%06d" device number + optional "____".
Bytes Header(const std::string& prefix, int deviceNumber, bool filler = true);
Bytes Header(const std::string& prefix, const std::string& numberField, bool filler);

Bytes TvkRecordBytes(const TvkRecord& r, bool tvk07);
Bytes Tvk06File(int device, const std::vector<TvkRecord>& records);
Bytes Tvk07File(int device, const std::vector<TvkRecord>& records);
Bytes Tvk04RecordBytes(const Tvk04Record& r);
Bytes Tvk04File(int device, const std::vector<Tvk04Record>& records);
Bytes Tvk03File(int device, const std::vector<Tvk03Record>& records);

// TVK01 records.
Bytes Tvk01Date(const Stamp& t, int intervalCode, bool powerOn);
Bytes Tvk01Fuel(int level1, int level2, int pulses, bool engine);
Bytes Tvk01Coord(bool latitude, int deg, int min, bool negative);
Bytes Tvk01Seconds(int latFrac, int lonFrac);
Bytes Tvk01Extended(int seconds);

// QDR02/TVK02 (yearBase 2005) and TVK05 (yearBase 2008) date records.
Bytes QdrDate(const Stamp& t, int intervalCode, bool tenSecondUnits, bool powerOn, int yearBase = 2005);
Bytes QdrData(int level1, int level2, int counter, bool engine, bool invalid = false);
Bytes Tvk05Data(int subtype, int value, int word, bool engine);

Bytes Concat(std::initializer_list<Bytes> parts);

// A flash card: sector 0 with the number field at 400, the version byte at 407 and the
// signature, then slots of 32 bytes (slot byte 0, then the record). slotCount slots in all.
struct Card {
    std::string NumberField = "000123";
    int8_t VersionByte = 19;
    bool Signature = true;
    std::vector<Bytes> Records;  // record bytes per slot from slot 0 (19, 25 or 26 bytes)
    int64_t SlotCount = 0;       // 0: exactly the records
};
Bytes CardImage(const Card& card);

// Writes bytes to a file; throws on failure.
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace Fixture
