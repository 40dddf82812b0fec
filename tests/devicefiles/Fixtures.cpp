/*
 * Builds the byte images that the tests feed to device-file readers. The record functions return
 * raw bytes, the file functions put a text header in front of a run of such records, and CardImage
 * places ready records into the slots of a flash-card image. Numbers pass through masks or
 * narrowing casts without range checks, so an oversized value loses its high bits instead of
 * failing. Nothing is kept between calls; callers join the returned vectors with Concat and store
 * them with WriteFile.
 */
#include "Fixtures.h"
#include "platform/system/Exception.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Fixture {

namespace {

// Low byte first. A negative value comes out as 16-bit two's complement, so -1 gives FF FF.
void Word(Bytes& b, int v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void StampBytes(Bytes& b, const Stamp& t)
{
    for (int v : {t.Year - 2000, t.Month, t.Day, t.Hour, t.Minute, t.Second}) b.push_back(static_cast<uint8_t>(v));
}

void PosBytes(Bytes& b, const Pos& p)
{
    b.push_back(static_cast<uint8_t>(p.Deg));
    b.push_back(static_cast<uint8_t>(p.Min));
    Word(b, p.Frac);
}

}  // namespace

Bytes Header(const std::string& prefix, const std::string& numberField, bool filler)
{
    Bytes b(prefix.begin(), prefix.end());
    b.insert(b.end(), numberField.begin(), numberField.end());
    // With a six-character prefix and a six-character number the filler brings the header to 16
    // bytes, the offset at which the tests expect the first record.
    if (filler) b.insert(b.end(), 4, '_');
    return b;
}

Bytes Header(const std::string& prefix, int deviceNumber, bool filler)
{
    char num[16];
    std::snprintf(num, sizeof num, "%06d", deviceNumber);
    return Header(prefix, std::string(num), filler);
}

Bytes TvkRecordBytes(const TvkRecord& r, bool tvk07)
{
    Bytes b;
    StampBytes(b, r.Time);
    // Bits 0 and 1 are the position and height flags, bits 2-4 Hdop, bits 5-7 Sats. Both flags
    // with Hdop 2 and Sats 5 give 1 + 2 + 8 + 160 = 0xAB.
    b.push_back(static_cast<uint8_t>((r.HasPos ? 1 : 0) | (r.HasHeight ? 2 : 0) | ((r.Hdop & 7) << 2) | ((r.Sats & 7) << 5)));
    PosBytes(b, r.Lat);
    PosBytes(b, r.Lon);
    Word(b, r.HeightDm);
    Word(b, r.A1);
    Word(b, r.A2);
    Word(b, r.A3);
    b.push_back(static_cast<uint8_t>(r.Kind3));
    b.push_back(r.Status);
    // The only difference between the two formats: 25 bytes without this one, 26 with it.
    if (tvk07) b.push_back(r.AInput1);
    return b;
}

static Bytes TvkFile(const char* prefix, int device, const std::vector<TvkRecord>& records, bool tvk07)
{
    Bytes b = Header(prefix, device);
    for (const auto& r : records) {
        const Bytes rec = TvkRecordBytes(r, tvk07);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

Bytes Tvk06File(int device, const std::vector<TvkRecord>& records) { return TvkFile("TVK06_", device, records, false); }
Bytes Tvk07File(int device, const std::vector<TvkRecord>& records) { return TvkFile("TVK07_", device, records, true); }

Bytes Tvk04RecordBytes(const Tvk04Record& r)
{
    Bytes b;
    StampBytes(b, r.Time);
    b.push_back(static_cast<uint8_t>((r.HasPos ? 1 : 0) | (r.HasHeight ? 2 : 0)));
    PosBytes(b, r.Lat);
    PosBytes(b, r.Lon);
    Word(b, r.HeightDm);
    b.push_back(static_cast<uint8_t>(r.L1));
    b.push_back(static_cast<uint8_t>(r.L2));
    return b;
}

Bytes Tvk04File(int device, const std::vector<Tvk04Record>& records)
{
    Bytes b = Header("TVK04_", device);
    for (const auto& r : records) {
        const Bytes rec = Tvk04RecordBytes(r);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

Bytes Tvk03File(int device, const std::vector<Tvk03Record>& records)
{
    Bytes b = Header("TVK03_", device);
    for (const auto& r : records) {
        StampBytes(b, r.Time);
        // The flag is inverted here: 0 means a fix, unlike the position bit of the other formats.
        b.push_back(r.Fix ? 0 : 1);
        PosBytes(b, r.Lat);
        PosBytes(b, r.Lon);
        b.push_back(0);
    }
    return b;
}

// The low nibble 0 is the record type. The day is split: its low two bits end byte 1 and its high
// three start byte 2. 6 May 2012, 10:00 with n = 0 gives 70 94 51 00. Seconds are not stored, and
// the year nibble reaches only from 2005 to 2020.
Bytes Tvk01Date(const Stamp& t, int n, bool powerOn)
{
    const int day = t.Day;
    return {static_cast<uint8_t>(((t.Year - 2005) << 4) | 0),
            static_cast<uint8_t>((n & 3) | ((t.Month & 15) << 2) | ((day & 3) << 6)),
            static_cast<uint8_t>(((day >> 2) & 7) | ((t.Hour & 31) << 3)),
            static_cast<uint8_t>((t.Minute & 63) | (powerOn ? 0x40 : 0))};
}

// Type 1. Pulses have 11 bits, the top three beside the type: 300 with the engine on gives 0x91
// first and 0x2C last. Note that level2 is written before level1.
Bytes Tvk01Fuel(int level1, int level2, int pulses, bool engine)
{
    return {static_cast<uint8_t>(1 | (((pulses >> 8) & 7) << 4) | (engine ? 0x80 : 0)), static_cast<uint8_t>(level2),
            static_cast<uint8_t>(level1), static_cast<uint8_t>(pulses & 0xFF)};
}

Bytes Tvk01Coord(bool latitude, int deg, int min, bool negative)
{
    return {static_cast<uint8_t>((latitude ? 2 : 3) | (negative ? 0x80 : 0)), static_cast<uint8_t>(deg),
            static_cast<uint8_t>(min), 0};
}

// Type 4 carries both fractions, 14 bits each, enough for 9999. The latitude is scattered over
// three bytes: bits 8-11 in byte 0, the low eight in byte 1, bits 12-13 on top of byte 2. 1234 and
// 5678 give 44 D2 16 2E.
Bytes Tvk01Seconds(int latFrac, int lonFrac)
{
    return {static_cast<uint8_t>(4 | (((latFrac >> 8) & 15) << 4)), static_cast<uint8_t>(latFrac & 0xFF),
            static_cast<uint8_t>(((lonFrac >> 8) & 63) | (((latFrac >> 12) & 3) << 6)), static_cast<uint8_t>(lonFrac & 0xFF)};
}

Bytes Tvk01Extended(int seconds) { return {static_cast<uint8_t>(5 | (8 << 4)), static_cast<uint8_t>(seconds), 0, 0}; }

// Bit 4 of the first byte stays clear here, while QdrData and Tvk05Data set it; that tells dates
// from data. Three bits of year cover yearBase to yearBase + 7.
Bytes QdrDate(const Stamp& t, int n, bool tenSecondUnits, bool powerOn, int yearBase)
{
    const int day = t.Day;
    return {static_cast<uint8_t>(((t.Second / 10) & 7) | (tenSecondUnits ? 8 : 0) | (((t.Year - yearBase) & 7) << 5)),
            static_cast<uint8_t>((n & 3) | ((t.Month & 15) << 2) | ((day & 3) << 6)),
            static_cast<uint8_t>(((day >> 2) & 7) | ((t.Hour & 31) << 3)),
            static_cast<uint8_t>((t.Minute & 63) | (powerOn ? 0x40 : 0))};
}

// Level2 has ten bits, its top two in bits 6-7 of the first byte; counter has eleven. Levels 1 and
// 700 with counter 1500 and the engine on give 9D BC 01 DC.
Bytes QdrData(int level1, int level2, int counter, bool engine, bool invalid)
{
    return {static_cast<uint8_t>(((counter >> 8) & 7) | (engine ? 8 : 0) | 0x10 | (invalid ? 0x20 : 0) |
                                 (((level2 >> 8) & 3) << 6)),
            static_cast<uint8_t>(level2 & 0xFF), static_cast<uint8_t>(level1), static_cast<uint8_t>(counter & 0xFF)};
}

Bytes Tvk05Data(int subtype, int value, int word, bool engine)
{
    return {static_cast<uint8_t>(((value >> 8) & 7) | (engine ? 8 : 0) | 0x10 | ((subtype & 7) << 5)),
            static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes CardImage(const Card& card)
{
    const int64_t slots = card.SlotCount ? card.SlotCount : static_cast<int64_t>(card.Records.size());
    Bytes b(512 + 32 * slots, 0);
    std::memcpy(b.data() + 400, card.NumberField.data(), std::min<size_t>(card.NumberField.size(), 6));
    b[407] = static_cast<uint8_t>(card.VersionByte);
    // Nine bytes from 503 end exactly at the sector boundary, 512.
    if (card.Signature) std::memcpy(b.data() + 503, "TORVEL003", 9);
    for (size_t i = 0; i < card.Records.size() && static_cast<int64_t>(i) < slots; ++i)
        std::memcpy(b.data() + 512 + 32 * i + 1, card.Records[i].data(), std::min<size_t>(card.Records[i].size(), 31));
    return b;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffer, so a write that fails only at that point is
    // reported too.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace Fixture
