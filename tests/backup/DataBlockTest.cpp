// Data blocks: equality, ordering by display name, streams and writing without overwriting.
#include "calccore/import/DataBlock.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using Alg::CDataBlock;
using Bytes = std::vector<unsigned char>;

// Checks how a data block held in memory and one held in a file compare, stream and save. Two
// helpers build a block of either kind, and the tests pass them through the operators, a std::set
// lookup, reading and writing. Ordering goes by the display name alone while equality also looks
// at the content, so two blocks can differ with neither one less. The tests that touch the disk
// work in a temporary folder and remove it as their last step.
CDataBlock Mem(const std::string& name, const Bytes& bytes) {
    CDataBlock b;
    b.SetBlockData(bytes, name);
    return b;
}

CDataBlock File(const std::string& path) {
    CDataBlock b;
    b.SetBlockFile(path);
    return b;
}

std::string ReadAll(std::istream& s) {
    return std::string(std::istreambuf_iterator<char>(s), {});
}

TEST(DataBlock, EqualityAndOrdering) {
    struct Row {
        const char* Name;
        CDataBlock A, B;
        // Less is A < B and Greater is B < A. Both are false for two memory blocks "x" holding {1}
        // and {2}, although the blocks are unequal.
        bool Equal, Less, Greater;
    } rows[] = {
        {"same memory block", Mem("x", {1, 2}), Mem("x", {1, 2}), true, false, false},
        // "mem:x" < "x": the kind shows only through the display name.
        {"memory and file of one name and bytes", Mem("x", {}), File("x"), false, true, false},
        {"same name other bytes", Mem("x", {1}), Mem("x", {2}), false, false, false},
        {"same name other length", Mem("x", {1}), Mem("x", {1, 1}), false, false, false},
        {"names compare byte-wise", File("/b"), File("/a"), false, false, true},
        {"mem: prefix sorts among paths", Mem("a", {}), File("n"), false, true, false},
        {"default blocks", CDataBlock(), CDataBlock::Empty(), true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(r.A == r.B, r.Equal);
        EXPECT_EQ(r.A != r.B, !r.Equal);
        EXPECT_EQ(r.A < r.B, r.Less);
        EXPECT_EQ(r.B < r.A, r.Greater);
    }
}

TEST(DataBlock, SetFindsByDisplayNameAlone) {
    std::set<CDataBlock> set{Mem("x", {1})};
    EXPECT_EQ(set.count(Mem("x", {9, 9})), 1u);
    // A memory block named x shows as "mem:x", so a file called x misses it while a file called
    // mem:x counts as the same key.
    EXPECT_EQ(set.count(File("x")), 0u);
    EXPECT_EQ(set.count(File("mem:x")), 1u);
}

TEST(DataBlock, StreamsReadFileOrBytes) {
    const std::string dir = ::Test::MakeTempFolder("datablock");
    const std::string path = dir + "/f.bin";
    { std::ofstream(path, std::ios::binary) << "file"; }
    CDataBlock empty;
    EXPECT_EQ(empty.BlockName(), "mem:");
    EXPECT_EQ(ReadAll(*empty.OpenDataStream()), "");

    CDataBlock b = Mem("m", {'b', 'y', 't', 'e', 's'});
    EXPECT_EQ(ReadAll(*b.OpenDataStream()), "bytes");
    b.SetBlockFile(path);
    EXPECT_EQ(b.BlockName(), path);
    // Switching to a file keeps the five bytes in memory, but the name and the stream now come
    // from the file.
    EXPECT_EQ(b.MemBlockData().size(), 5u);
    EXPECT_EQ(ReadAll(*b.OpenDataStream()), "file");

    EXPECT_THROW(File(dir + "/missing").OpenDataStream(), std::exception);
    std::filesystem::remove_all(dir);
}

TEST(DataBlock, WritingNeverOverwrites) {
    const std::string dir = ::Test::MakeTempFolder("datablock");
    const std::string existing = dir + "/taken.tvk";
    { std::ofstream(existing, std::ios::binary) << "old"; }
    // The block is named by the full path because the no-argument write below takes its target
    // from that name.
    CDataBlock b = Mem(existing, {'n', 'e', 'w'});
    EXPECT_FALSE(b.WriteToFile(existing));
    std::ifstream in(existing, std::ios::binary);
    EXPECT_EQ(ReadAll(in), "old");

    // The no-argument form makes the block a file block even when the write fails.
    EXPECT_FALSE(b.WriteToFile());
    EXPECT_TRUE(b.IsDataInFile());
    EXPECT_EQ(b.BlockName(), existing);

    CDataBlock fresh = Mem(dir + "/fresh.tvk", {'a'});
    EXPECT_TRUE(fresh.WriteToFile());
    std::ifstream in2(dir + "/fresh.tvk", std::ios::binary);
    EXPECT_EQ(ReadAll(in2), "a");

    // A block without data still creates its file, of zero length, and reports success.
    EXPECT_TRUE(CDataBlock().WriteToFile(dir + "/empty"));
    EXPECT_EQ(std::filesystem::file_size(dir + "/empty"), 0u);
    EXPECT_FALSE(Mem("", {1}).WriteToFile(dir + "/no/such/folder/x"));
    std::filesystem::remove_all(dir);
}

}  // namespace
