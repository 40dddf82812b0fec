// File header, type prefixes and the TVK04 layout decision.
#include "calccore/devicefiles/FileHeader.h"
#include "Fixtures.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using namespace DeviceFiles;

namespace {

// Checks what can be decided about a file before its records are read: the packet type and device
// number from the first 12 bytes, whether the size leaves room for data, and which record layout a
// file marked TVK04 really has. Blocks are built in memory, either from plain text or from Fixture
// records, and run through tables of cases.
Fixture::Bytes Text(const std::string& s) { return Fixture::Bytes(s.begin(), s.end()); }

}  // namespace

TEST(FileHeader, TypesAndDeviceNumbers)
{
    // A six-character prefix is followed by a six-character number. Leading zeros go even after a
    // sign, so "-00012" gives "-12", but an all-zero number stays whole. With the TR102
    // placeholder the number is taken from after the '#', yet the data offset remains 12.
    struct Row {
        const char* Name;
        Fixture::Bytes Block;
        enuPacket Type;
        const char* Number;
    } rows[] = {
        {"empty block", {}, packetEmpty, ""},
        {"header only", Fixture::Header("TVK06_", 123), packetTVK06, "123"},
        {"zero first byte", {0, 'T', 'V', 'K'}, packetEmpty, ""},
        {"TR102 placeholder", Fixture::Concat({Text("TR102_XXXXXX"), {'#'}, Text("356895031234567")}), packetTR102,
         "356895031234567"},
        {"TR102 number", Text("TR102_001234"), packetTR102, "1234"},
        {"all zeros stay", Text("QDR02_000000"), packetQDR02, "000000"},
        {"blank and five digits", Text("TVK01_ 12345"), packetTVK01, "12345"},
        {"trailing letter", Text("TVK05_12345A"), packetTVK05, "12345"},
        {"sign", Text("TVK03_-00012"), packetTVK03, "-12"},
        {"letters kept", Text("TVK07_ABCDEF"), packetTVK07, "ABCDEF"},
    };
    for (const auto& r : rows) {
        const CFileHeader h = ReadFileHeader(r.Block, "mem:x");
        EXPECT_EQ(h.Type, r.Type) << r.Name;
        EXPECT_EQ(h.DeviceNum, r.Number) << r.Name;
        EXPECT_EQ(h.Size, r.Block.size()) << r.Name;
        // An empty type has no data to point at, so its offset is left unchecked.
        if (r.Type != packetEmpty) {
            EXPECT_EQ(h.DataOffset, 12u) << r.Name;
        }
    }
}

TEST(FileHeader, UnknownPrefixesRaise)
{
    // One block is shorter than a prefix, one has the wrong case, and two have unknown prefixes.
    // Unlike an empty block or a zero first byte, these raise.
    const Fixture::Bytes rows[] = {Text("TVK0"), Text("tvk06_000123____"), Text("XXXXXX000123"), Text("TVK08_000001")};
    for (const auto& block : rows) {
        try {
            ReadFileHeader(block, "mem:bad");
            ADD_FAILURE() << std::string(block.begin(), block.end());
        } catch (const System::Exception& e) {
            EXPECT_EQ(e.Message(), "Ошибка при загрузке файла mem:bad\rНеизвестный формат файла");
        }
    }
}

TEST(FileHeader, FilesWithoutData)
{
    // TVK06 has a 16-byte header, so 41 bytes is one 25-byte record. For TVK01, TVK05 and QDR02
    // data starts at byte 12, so 16 bytes already hold some. A header cut short does not count as
    // empty, which leaves the damage for the reader to report.
    struct Row {
        const char* Name;
        enuPacket Type;
        size_t Size;
        bool Empty;
    } rows[] = {
        {"TVK06 header only", packetTVK06, 16, true},
        {"TVK06 one record", packetTVK06, 41, false},
        {"TVK01 with one record is not empty", packetTVK01, 16, false},
        {"QDR02 with one record is not empty", packetQDR02, 16, false},
        {"TVK05 with one record is not empty", packetTVK05, 16, false},
        {"TVK01 bare header", packetTVK01, 12, true},
        {"TVK06 header cut to 12 bytes is the reader's", packetTVK06, 12, false},
        {"TVK06 header cut to 13 bytes is the reader's", packetTVK06, 13, false},
        {"TVK07 header cut to 15 bytes is the reader's", packetTVK07, 15, false},
        {"TVK03 header cut to 14 bytes is the reader's", packetTVK03, 14, false},
        {"TVK04 header only", packetTVK04, 16, true},
        {"empty type", packetEmpty, 100, true},
    };
    for (const auto& r : rows) EXPECT_EQ(IsWithoutData(r.Type, r.Size), r.Empty) << r.Name;
}

TEST(FileHeader, Tvk04LayoutFollowsSizeAndContent)
{
    using Fixture::Tvk04Record;
    using Fixture::TvkRecord;
    // 25 records of 19 bytes and 19 records of 25 bytes both make 475 bytes. Size cannot tell them
    // apart, so the content must decide.
    std::vector<Tvk04Record> r04(25);
    std::vector<TvkRecord> r06(19);
    for (int i = 0; i < 25; ++i) r04[i].Time.Second = i * 2;
    for (int i = 0; i < 19; ++i) r06[i].Time.Second = i * 3;
    // Only the prefix changes; the records keep their TVK06 layout. The block is taken by value,
    // so the edit is made on a copy.
    auto as04 = [](Fixture::Bytes b) {
        std::copy_n("TVK04_", 6, b.begin());
        return b;
    };
    // Three records are settled by size alone: 57 bytes do not divide by 25, nor 75 by 19.
    struct Row {
        const char* Name;
        Fixture::Bytes Block;
        bool Tvk06;
    } rows[] = {
        {"header only", Fixture::Header("TVK04_", 1), true},
        {"19-byte records", Fixture::Tvk04File(1, {r04.begin(), r04.begin() + 3}), false},
        {"25-byte records", as04(Fixture::Tvk06File(1, {r06.begin(), r06.begin() + 3})), true},
        {"475 bytes of TVK04 records", Fixture::Tvk04File(1, r04), false},
        {"475 bytes of TVK06 records", as04(Fixture::Tvk06File(1, r06)), true},
    };
    for (const auto& r : rows) EXPECT_EQ(Tvk04FileHoldsTvk06Records(r.Block), r.Tvk06) << r.Name;
}
