// Batching of blocks per tracker and the calls that read no data, without and with a database.
#include "ImportFixture.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/Config/ConfigMgr.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ImportTest;
using Alg::CInputDataAlg;
using DeviceFiles::packetTVK04;
using DeviceFiles::packetTVK06;

namespace {

// The content does not matter: the batching tests pass the size separately, so a 4 MiB block needs
// no 4 MiB of memory.
Alg::CDataBlock Block(const std::string& name) {
    Alg::CDataBlock b;
    b.SetBlockData({1, 2, 3}, name);
    return b;
}

// The batch is dropped, not flushed: these algorithms have no database, and a flush in their
// destructor would fail as an unexpected error (with a trap file).
void DropPending(CInputDataAlg& alg) {
    while (!alg.ProcessFiles().empty()) alg.RemoveBadFromPacketsList(alg.ProcessFiles().front());
}

// One incoming block with the two answers expected for it: FlushFirst from IsNeedFlushing, then
// Keep from AddToPackets.
struct Arrival {
    DeviceFiles::enuPacket Type;
    const char* Device;
    int Size;
    bool FlushFirst;  // the pending batch goes before this block joins
    bool Keep;        // the block may stay in the batch
};

// WaitPhase switches on SetWaitChangeAddressForPackets before the first arrival.
struct BatchCase {
    const char* Name;
    bool WaitPhase;
    std::vector<Arrival> Arrivals;
};

// The size limit is 4 MiB = 4194304 bytes for the batch as a whole: 4194300 + 4 just fits, 4194300
// + 5 flushes first. A single block of exactly that size needs no flush before it but may not
// stay. In the last case the second block of 123 flushes although the device is the same; once 124
// has arrived, normal batching is back, so the final two blocks of 123 share a batch.
TEST(InputDataBatching, PendingBlocksAreFlushedByTheRules) {
    const BatchCase cases[] = {
        {"one device batches", false, {{packetTVK06, "123", 100, false, true}, {packetTVK06, "123", 100, false, true}}},
        {"another device flushes first",
         false,
         {{packetTVK06, "123", 100, false, true}, {packetTVK06, "124", 100, true, true}}},
        {"another type flushes first and goes alone",
         false,
         {{packetTVK06, "123", 100, false, true}, {packetTVK04, "123", 100, true, false}}},
        {"4 MiB in all still fits",
         false,
         {{packetTVK06, "123", 4194300, false, true}, {packetTVK06, "123", 4, false, true}}},
        {"one byte more does not",
         false,
         {{packetTVK06, "123", 4194300, false, true}, {packetTVK06, "123", 5, true, true}}},
        {"a block of 4 MiB goes at once", false, {{packetTVK06, "123", 4194304, false, false}}},
        {"one by one until another device arrives",
         true,
         {{packetTVK06, "123", 100, false, true},
          {packetTVK06, "123", 100, true, true},
          {packetTVK06, "124", 100, true, true},
          {packetTVK06, "123", 100, true, true},
          {packetTVK06, "123", 100, false, true}}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new algorithm per case, so neither pending blocks nor the wait phase carry over.
        CInputDataAlg alg(true);
        if (c.WaitPhase) alg.SetWaitChangeAddressForPackets(true);
        int n = 0;
        for (const Arrival& a : c.Arrivals) {
            SCOPED_TRACE(n);
            // Asked before the block is added, because the answer concerns the blocks already
            // waiting.
            const bool flush = alg.IsNeedFlushing(a.Type, a.Device, a.Size);
            EXPECT_EQ(flush, a.FlushFirst);
            // Emptying the batch stands for the flush.
            while (flush && !alg.ProcessFiles().empty()) alg.RemoveBadFromPacketsList(alg.ProcessFiles().front());
            EXPECT_EQ(alg.AddToPackets(Block(std::to_string(n++)), a.Type, a.Device, static_cast<unsigned>(a.Size)),
                      a.Keep);
        }
        DropPending(alg);
    }
}

// 500 blocks of 10 bytes make only 5000 bytes, far below the size limit, so the flush asked for at
// the end can come only from the number of blocks.
TEST(InputDataBatching, TheFiveHundredFirstBlockFlushesThePendingOnes) {
    CInputDataAlg alg(true);
    for (int i = 0; i < 500; ++i) {
        ASSERT_FALSE(alg.IsNeedFlushing(packetTVK06, "123", 10)) << i;
        alg.AddToPackets(Block(std::to_string(i)), packetTVK06, "123", 10);
    }
    EXPECT_TRUE(alg.IsNeedFlushing(packetTVK06, "123", 10));
    DropPending(alg);
}

class InputDataCalls : public CImportDbTest {
protected:
    // Sources are set to be removed once their batch is committed, so a file that still exists
    // afterwards tells that it was not disposed of that way.
    InputDataCalls() : CImportDbTest(true) {}
    CTempFolder m_Folder;
};

// The first file is read with a last argument of true and stays pending. The two without records
// are then read with false, yet they neither flush that batch nor join it. LoadedFiles holds one
// entry after each round, so it describes the latest call rather than adding up.
TEST_F(InputDataCalls, FilesWithoutDataAreLoadedAndLeaveTheBatchAlone) {
    const std::string pending =
        m_Folder.Write("pending.tvk", Fixture::Tvk06File(601, TvkRecords({2024, 3, 15, 10, 0, 0}, 3, 10)));
    // One file has a valid header and no records, the other not a single byte; both must count as
    // loaded.
    const std::string headerOnly = m_Folder.Write("header.tvk", Fixture::Header("TVK06_", 601));
    const std::string empty = m_Folder.Write("empty.tvk", {});
    const RowCounts before = CountRows();
    CInputDataAlg alg(false);
    CRecorder rec;
    ASSERT_TRUE(alg.ReadFromFile(pending, &rec, nullptr, nullptr, true));
    for (const std::string& f : {headerOnly, empty}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(alg.ReadFromFile(f, &rec, nullptr, nullptr, false));
        ASSERT_EQ(alg.LoadedFiles().size(), 1u);
        EXPECT_EQ(alg.LoadedFiles().front().BlockName(), f);
        EXPECT_EQ(alg.ProcessFiles().size(), 1u);
        EXPECT_TRUE(Exists(f));  // the caller disposes of it
    }
    // Compared while alg is still alive, since its destructor flushes the pending block and could
    // add rows.
    EXPECT_EQ(CountRows(), before);
}

// An aborted read returns false instead of throwing, leaves both file lists empty, writes no rows
// and keeps the source file.
TEST_F(InputDataCalls, AnAbortAtTheFirstStepReadsNothing) {
    const std::string f = m_Folder.Write("a.tvk", Fixture::Tvk06File(602, TvkRecords({2024, 3, 15, 10, 0, 0}, 3, 10)));
    const RowCounts before = CountRows();
    CInputDataAlg alg(false);
    CRecorder rec;
    // The name must match the reported step exactly; if that text changes in the import, no abort
    // is requested and the test fails.
    rec.AbortWhen = [](const CRecorder::Step& s) { return s.Name == "Подготовка данных"; };
    EXPECT_FALSE(alg.ReadFromFile(f, &rec, nullptr, nullptr, false));
    EXPECT_TRUE(alg.ProcessFiles().empty());
    EXPECT_TRUE(alg.LoadedFiles().empty());
    EXPECT_EQ(CountRows(), before);
    EXPECT_TRUE(Exists(f));
}

// A failed read must not cost the blocks already waiting: the exception reaches the caller,
// BadFile names the culprit and the batch still holds the earlier file.
TEST_F(InputDataCalls, AnUnknownPrefixIsSetAsideAndThePendingBlocksStay) {
    const std::string pending =
        m_Folder.Write("pending.tvk", Fixture::Tvk06File(603, TvkRecords({2024, 3, 15, 10, 0, 0}, 3, 10)));
    const std::string bad = m_Folder.Write("bad.tvk", Fixture::Header("XYZ99_", 603));
    CInputDataAlg alg(false);
    CRecorder rec;
    ASSERT_TRUE(alg.ReadFromFile(pending, &rec, nullptr, nullptr, true));
    EXPECT_THROW(alg.ReadFromFile(bad, &rec, nullptr, nullptr, true), std::exception);
    EXPECT_EQ(alg.BadFile().BlockName(), bad);
    ASSERT_EQ(alg.ProcessFiles().size(), 1u);
    EXPECT_EQ(alg.ProcessFiles().front().BlockName(), pending);
    // The recorder saw both reads, so a count of 1 also shows that the good file reported no
    // error.
    EXPECT_EQ(rec.Count("Ошибка при вставке"), 1);
}

// The second file adds nothing, so its session id has to come from what the first one stored for
// the same device.
TEST_F(InputDataCalls, AFileThatGivesNothingNamesTheSeriesOfTheNewestStoredPoint) {
    const std::string f = m_Folder.Write("a.tvk", Fixture::Tvk06File(604, TvkRecords({2024, 3, 15, 10, 0, 0}, 3, 10)));
    CInputDataAlg first(false);
    CRecorder rec;
    ASSERT_TRUE(first.ReadFromFile(f, &rec, nullptr, nullptr, false));
    // A record with an impossible date only: no point, no event.
    Fixture::TvkRecord r = TvkRecords({2024, 3, 15, 10, 0, 0}, 1, 10).front();
    // Month 13 makes the only record unusable while the file itself stays well formed.
    r.Time.Month = 13;
    const std::string g = m_Folder.Write("b.tvk", Fixture::Tvk06File(604, {r}));
    // A second algorithm is used so that the id cannot be left over from the first one's memory.
    CInputDataAlg alg(false);
    ASSERT_TRUE(alg.ReadFromFile(g, &rec, nullptr, nullptr, false));
    EXPECT_EQ(alg.SessionId(), first.SessionId());
    // Without this check, two ids of 0 would pass as equal.
    EXPECT_NE(alg.SessionId(), 0);
}

}  // namespace
