// Flash-card images: identification, the last-record search, record selection and the loader.
#include "Fakes.h"
#include "Fixtures.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/FlashLoaderAlg.h"
#include "calccore/devicefiles/ImageToFileAlg.h"
#include "calccore/devicefiles/RawDisk.h"
#include "platform/system/Exception.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using Alg::CFlashLoaderAlg;
using Alg::CImageToFileAlg;
using Fixture::Bytes;
using TestSupport::T;
namespace fs = std::filesystem;

namespace {

// The a1 value tells apart two records that carry the same time.
Bytes Record(int minute, int a1 = 0, bool tvk07 = false) {
    Fixture::TvkRecord r;
    r.Time = {2024, 3, 15, 10, minute, 0};
    r.A1 = a1;
    return Fixture::TvkRecordBytes(r, tvk07);
}

// Stands in for the database: Newest and Times are what it claims to hold already, and Asked keeps
// the identifier the reader looked up.
struct Store : CImageToFileAlg::ICardStore {
    System::TDateTime LastMeasureDate(const std::string& identifier) override {
        Asked = identifier;
        return Newest;
    }
    std::vector<System::TDateTime> StoredTimes(const std::string&, const System::TDateTime& from,
                                               const System::TDateTime& to) override {
        std::vector<System::TDateTime> out;
        // Times are in days, so the margin of 1e-9 is under a tenth of a millisecond: it absorbs
        // rounding without letting a neighbouring record in.
        for (auto t : Times)
            if (t.Val >= from.Val - 1e-9 && t.Val <= to.Val + 1e-9) out.push_back(t);
        return out;
    }
    System::TDateTime Newest;
    std::vector<System::TDateTime> Times;
    std::string Asked;
};

// Local time of a record written at 10:mm:00 UTC (Moscow: UTC+3).
System::TDateTime Local(int minute) {
    return T(2024, 3, 15, 13, minute, 0);
}

// Card image and output share one folder. When the reader returns an empty name, file is left as
// it was, so the callers' size checks fail on the empty vector they passed in.
std::string Convert(const ::Test::CTempFolder& dir, const Bytes& image, CImageToFileAlg::ICardStore* store,
                    Bytes& file) {
    const std::string card = dir / "card.img";
    Fixture::WriteFile(card, image);
    CImageToFileAlg reader(nullptr, store);
    reader.SetTempFolder(dir.Path());
    const std::string name = reader.ConvertToData(card);
    if (!name.empty()) file = Fixture::ReadFile(name);
    return name;
}

}  // namespace

// The rows sit on both sides of the format limits, such as 76 and 77, and include 0 and a negative
// value because the byte is signed.
TEST(FlashCard, VersionByteChoosesTheRecordFormat) {
    struct Row {
        int8_t Byte;
        int Version;
        const char* Prefix;
        size_t RecordSize;
    } rows[] = {{12, 1, "TVK04_", 19},  {19, 2, "TVK06_", 25}, {35, 3, "TVK06_", 25},  {0, 3, "TVK06_", 25},
                {-56, 3, "TVK06_", 25}, {76, 3, "TVK06_", 25}, {77, 77, "TVK07_", 26}, {127, 77, "TVK07_", 26}};
    for (const auto& r : rows) {
        ::Test::CTempFolder dir("devicefiles");
        Fixture::Card card;
        card.VersionByte = r.Byte;
        // Every row stores the same 26-byte record; the format decides how much of it is copied
        // out.
        card.Records = {Record(0, 5, true)};
        Bytes file;
        Convert(dir, Fixture::CardImage(card), nullptr, file);
        // This has to be an ASSERT: the comparisons below read 16 header bytes and then as many
        // record bytes as the file has.
        ASSERT_EQ(file.size(), 16 + r.RecordSize) << int(r.Byte);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 16), std::string(r.Prefix) + "000123____") << int(r.Byte);
        const Bytes rec = Record(0, 5, true);
        // The range is as long as the output, so 19 and 25 byte formats are checked as a leading
        // part of the full record.
        EXPECT_TRUE(std::equal(file.begin() + 16, file.end(), rec.begin())) << int(r.Byte);
    }
}

// The answer is a slot index, hence Written - 1, and -1 for a card with nothing written. The rows
// cover full, empty and one-slot cards, odd and even counts, and an image that ends after sector
// 0.
TEST(FlashCard, LastWrittenSlotSearch) {
    struct Row {
        int64_t Slots, Written, Expected;
    } rows[] = {{101, 51, 50}, {1, 1, 0},   {2, 2, 1},        {2, 1, 0}, {3, 2, 1},
                {10, 0, -1},   {10, 10, 9}, {1000, 777, 776}, {0, 0, -1}};
    for (const auto& r : rows) {
        ::Test::CTempFolder dir("devicefiles");
        Fixture::Card card;
        card.SlotCount = r.Slots;
        // The modulo keeps the minute valid. With 777 records the times therefore start over every
        // 60 slots, so the expected result depends on which slots are filled and not on rising
        // times.
        for (int64_t i = 0; i < r.Written; ++i) card.Records.push_back(Record(static_cast<int>(i % 60)));
        Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
        DeviceFiles::CRawDisk disk;
        ASSERT_TRUE(disk.Open(dir / "card.img"));
        CImageToFileAlg reader(nullptr);
        reader.ReadSize(disk);
        EXPECT_EQ(reader.FindLastRec(disk), r.Expected) << r.Slots << " slots, " << r.Written << " written";
    }
}

TEST(FlashCard, WritesTheMissingRecordsInTimeOrder) {
    ::Test::CTempFolder dir("devicefiles");
    Fixture::Card card;
    // Slots are out of time order on purpose, and minute 5 appears twice with different a1 values.
    card.Records = {Record(1), Record(2), Record(5, 1), Record(4), Record(5, 2), Record(0)};
    // Byte 0 of a record is the year, byte 1 the month.
    card.Records[5][1] = 13;  // month 13: no valid stamp
    Store store;
    store.Newest = Local(3);
    // Minute 1 is stored and must be left out. Minute 2 is older than the newest stored point but
    // absent, so it must still be written.
    store.Times = {Local(1), Local(3)};
    Bytes file;
    Convert(dir, Fixture::CardImage(card), &store, file);
    // The card holds 000123; the lookup uses the number without its leading zeros.
    EXPECT_EQ(store.Asked, "123");
    // Minute 2 fills a gap before the newest stored point; minute 5 twice: the later slot.
    const Bytes expected = Fixture::Concat({Fixture::Header("TVK06_", 123), Record(2), Record(4), Record(5, 2)});
    EXPECT_EQ(file, expected);
}

// Without a store nothing can be ruled out, so all three records are written: 16 + 75 = 91 bytes.
// With all three times stored only the 16-byte header is left.
TEST(FlashCard, SelectionEdgeCases) {
    struct Row {
        const char* Name;
        bool WithStore;
        size_t Records;
    } rows[] = {{"unknown tracker: every valid record", false, 3}, {"everything stored: header only", true, 0}};
    for (const auto& r : rows) {
        ::Test::CTempFolder dir("devicefiles");
        Fixture::Card card;
        card.Records = {Record(1), Record(2), Record(3)};
        Store store;
        store.Newest = Local(3);
        store.Times = {Local(1), Local(2), Local(3)};
        Bytes file;
        Convert(dir, Fixture::CardImage(card), r.WithStore ? &store : nullptr, file);
        EXPECT_EQ(file.size(), 16 + 25 * r.Records) << r.Name;
    }
    // A card shorter than one slot: no slot arithmetic below zero, a header-only file.
    ::Test::CTempFolder dir("devicefiles");
    Bytes image = Fixture::CardImage(Fixture::Card{});
    // An empty card is 512 bytes, so this leaves 8 bytes after sector 0, a quarter of a slot.
    image.resize(520);
    Bytes file;
    Convert(dir, image, nullptr, file);
    EXPECT_EQ(file.size(), 16u);
}

// All three cards have four blank slots, so each rejection comes from sector 0 alone. A number of
// zero and a number without digits end in the same message.
TEST(FlashCard, RejectedCardsLeaveNoFile) {
    // Expected rejections are announced to the trap filter; an unformatted card is not and
    // leaves a trap report.
    struct Row {
        const char* Name;
        Fixture::Card Card;
        const char* Message;
        int Traps;
    } rows[] = {
        {"no signature", {"000123", 19, false, {}, 4}, "Флэш-диск не отформатирован в нужном формате\r", 1},
        {"number zero", {"000000", 19, true, {}, 4}, "Неизвестный формат данных\r", 0},
        {"no digits", {"ABCDEF", 19, true, {}, 4}, "Неизвестный формат данных\r", 0},
    };
    ::Test::TakeTraps("CImageToFileAlg::ConvertToData");
    for (const auto& r : rows) {
        ::Test::DrainTrapSkips();
        ::Test::CTempFolder dir("devicefiles");
        Fixture::WriteFile(dir / "card.img", Fixture::CardImage(r.Card));
        CImageToFileAlg reader(nullptr);
        reader.SetTempFolder(dir.Path());
        try {
            reader.ConvertToData(dir / "card.img");
            // Reached only when the reader accepts the card, which is a failure in every row.
            ADD_FAILURE() << r.Name;
        } catch (const System::Exception& e) {
            EXPECT_EQ(e.Message(), r.Message) << r.Name;
        }
        EXPECT_EQ(dir.Files(), 1u) << r.Name;  // only the image
        EXPECT_EQ(::Test::TakeTraps("CImageToFileAlg::ConvertToData"), r.Traps) << r.Name;
    }
}

// The good card comes last, so the search has to get past a path that does not exist and an image
// without the signature. With the good card removed, the presence check answers false while
// DriveName throws.
TEST(FlashCard, ProbingSkipsDisksThatCannotBeOpened) {
    ::Test::CTempFolder dir("devicefiles");
    Fixture::Card plain;
    plain.Signature = false;
    plain.SlotCount = 1;
    Fixture::WriteFile(dir / "plain.img", Fixture::CardImage(plain));
    Fixture::Card card;
    card.Records = {Record(1)};
    Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
    CImageToFileAlg reader(nullptr);
    reader.SetCandidateDisks({dir / "missing", dir / "plain.img", dir / "card.img"});
    EXPECT_EQ(reader.FindDataDisk(), dir / "card.img");
    reader.SetCandidateDisks({dir / "missing", dir / "plain.img"});
    EXPECT_FALSE(reader.IsDataFlashPresent());
    try {
        reader.DriveName();
        ADD_FAILURE();
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Диск с данными не найден или не отформатирован\r");
    }
}

namespace {

// Records the progress of both the reader and the loader in one list, and can play a user who
// presses stop. StopAt and StopText steer the reader's callback, StopStep the loader's.
struct Steps : CImageToFileAlg::IObserver, Alg::IProgressObserver {
    void OnStep(CImageToFileAlg*, const int position, const std::string& step, const int total, bool* abort) override {
        Seen.push_back({position, step, total});
        // An empty StopText matches any step text at that position. Stopped is never reset, so
        // every later call asks for the abort again.
        if (position == StopAt && (StopText.empty() || step == StopText)) Stopped = true;
        *abort = Stopped;
    }
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        Seen.push_back({position, step, total});
        if (step == StopStep) Stopped = true;  // the dialog keeps answering "stop" once pressed
        *abort = Stopped;
    }
    struct Step {
        int Position;
        std::string Text;
        int Total;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> Seen;
    int StopAt = -1;
    std::string StopText, StopStep;
    bool Stopped = false;
};

// Copies the file during the call, because the loader may delete it afterwards. The two progress
// reports, 0 of 10 and 10 of 10, let a test check how import progress is rescaled, and the ids are
// fixed values to look for in the loader.
struct Importer : Alg::IFlashImporter {
    void ImportFile(const std::string& path, Alg::IProgressObserver* observer, int& carId, int& sessionId) override {
        Imported = Fixture::ReadFile(path);
        bool abort = false;
        observer->OnStep(0, "import", 10, &abort);
        observer->OnStep(10, "import", 10, &abort);
        carId = 3;
        sessionId = 44;
    }
    Bytes Imported;
};

}  // namespace

// A stop while the card is being read yields no file name. A stop at the start of writing does
// yield one, but the file is empty. Either way the closing step 115 of 115 must still be reported.
TEST(FlashCard, ReaderStopsWhereTheObserverSays) {
    struct Row {
        int StopAt;
        const char* Text;
        bool FileMade;
    } rows[] = {{1, "", false},
                {4, "", false},
                {55, "", false},
                {105, "чтение флэш-карты", false},
                {105, "запись в файл", true}};
    for (const auto& r : rows) {
        ::Test::CTempFolder dir("devicefiles");
        Fixture::Card card;
        card.Records = {Record(1), Record(2)};
        Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
        Steps steps;
        steps.StopAt = r.StopAt;
        steps.StopText = r.Text;
        CImageToFileAlg reader(&steps);
        reader.SetTempFolder(dir.Path());
        const std::string name = reader.ConvertToData(dir / "card.img");
        EXPECT_EQ(!name.empty(), r.FileMade) << r.StopAt;
        if (r.FileMade) {
            EXPECT_EQ(fs::file_size(name), 0u);
        }
        ASSERT_FALSE(steps.Seen.empty());
        EXPECT_EQ(steps.Seen.back(), (Steps::Step{115, "завершение работы", 115})) << r.StopAt;
    }
}

TEST(FlashLoader, LoadsImportsAndRemovesTheTemporaryFile) {
    ::Test::CTempFolder dir("devicefiles"), tmp("devicefiles");
    Fixture::Card card;
    card.Records = {Record(1), Record(2)};
    Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
    // The order matters: both passes share tmp, and a file kept by the first pass would break the
    // count of the second.
    for (bool keep : {false, true}) {
        Importer importer;
        Steps steps;
        CFlashLoaderAlg loader(&importer);
        loader.SetCandidateDisks({dir / "card.img"});
        loader.SetTempFolder(tmp.Path());
        loader.SetNotDeleteFile(keep);
        loader.LoadFromFlash(&steps);
        // Proves that the file was complete when the import ran: the header and both records, 66
        // bytes.
        EXPECT_EQ(importer.Imported, Fixture::Concat({Fixture::Header("TVK06_", 123), Record(1), Record(2)}));
        EXPECT_EQ(loader.CarId(), 3);
        EXPECT_EQ(loader.SessionId(), 44);
        EXPECT_EQ(tmp.Files(), keep ? 1u : 0u);
        // One scale: reader 115 -> 25, import 0 of 10 -> 25, 10 of 10 -> 50, then the end.
        const std::vector<Steps::Step> tail(steps.Seen.end() - 4, steps.Seen.end());
        EXPECT_EQ(
            tail,
            (std::vector<Steps::Step>{
                {25, "завершение работы", 51}, {25, "import", 51}, {50, "import", 51}, {2, "Завершение работы", 2}}));
    }
}

// The two texts stop the reader before and after it has created its output file. The second case
// is the one where an empty file exists and the loader has to remove it. Unlike after a failed
// import, the end of the load is reported.
TEST(FlashLoader, StopDuringTheScanImportsNothingAndRemovesTheFile) {
    ::Test::CTempFolder dir("devicefiles"), tmp("devicefiles");
    Fixture::Card card;
    card.Records = {Record(1), Record(2)};
    Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
    for (const char* stop : {"чтение флэш-карты", "запись в файл"}) {
        Importer importer;
        Steps steps;
        steps.StopStep = stop;
        CFlashLoaderAlg loader(&importer);
        loader.SetCandidateDisks({dir / "card.img"});
        loader.SetTempFolder(tmp.Path());
        loader.LoadFromFlash(&steps);
        EXPECT_TRUE(importer.Imported.empty()) << stop;
        // The id stays at -1 because the importer, which would have set it to 3, is not called.
        EXPECT_EQ(loader.CarId(), -1) << stop;
        EXPECT_EQ(tmp.Files(), 0u) << stop;
        EXPECT_EQ(steps.Seen.back(), (Steps::Step{2, "Завершение работы", 2})) << stop;
    }
}

TEST(FlashLoader, FailedImportRemovesTheTemporaryFileAndReachesTheCaller) {
    struct Failing : Alg::IFlashImporter {
        void ImportFile(const std::string& path, Alg::IProgressObserver*, int&, int&) override {
            // Notes that the file existed during the import, so that its absence afterwards shows
            // a removal and not a file that was never made.
            Seen = fs::exists(path);
            throw System::Exception("Ошибка при вставке");
        }
        bool Seen = false;
    };
    ::Test::CTempFolder dir("devicefiles"), tmp("devicefiles");
    Fixture::Card card;
    card.Records = {Record(1)};
    Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
    Failing importer;
    Steps steps;
    CFlashLoaderAlg loader(&importer);
    loader.SetCandidateDisks({dir / "card.img"});
    loader.SetTempFolder(tmp.Path());
    // The importer's exception has to pass through the loader, which still cleans up on the way.
    EXPECT_THROW(loader.LoadFromFlash(&steps), System::Exception);
    EXPECT_TRUE(importer.Seen);
    EXPECT_EQ(tmp.Files(), 0u);
    EXPECT_EQ(loader.CarId(), -1);
    // The end of the load is not reported after an error.
    EXPECT_NE(steps.Seen.back(), (Steps::Step{2, "Завершение работы", 2}));
}

TEST(FlashCard, LargeCardsKeepTheirLengthAndBoundedMemory) {
    ::Test::CTempFolder dir("devicefiles");
    // A sparse 5 GiB image: the length must not be cut to 32 bits.
    Fixture::Card head;
    head.SlotCount = 0;
    Fixture::WriteFile(dir / "big.img", Fixture::CardImage(head));
    // The cast comes before the shift because 5 << 30 does not fit an int. Cut to 32 bits the
    // length would read as 1 GiB. The added space reads as zeros, so no slot counts as written.
    fs::resize_file(dir / "big.img", uint64_t(5) << 30);
    DeviceFiles::CRawDisk disk;
    ASSERT_TRUE(disk.Open(dir / "big.img"));
    CImageToFileAlg reader(nullptr);
    reader.ReadSize(disk);
    EXPECT_EQ(reader.Size(), uint64_t(5) << 30);
    EXPECT_EQ(reader.FindLastRec(disk), -1);
    // A card of over 2 MiB of records passes through a cache of at most 2 MiB.
    Fixture::Card card;
    for (int i = 0; i < 70000; ++i) {
        Fixture::TvkRecord r;
        // One record every ten seconds: 8640 a day, 360 an hour, 6 a minute. The last, i = 69999,
        // falls on 9 January at 02:26:30, so every field stays valid and the times rise
        // throughout.
        r.Time = {2020, 1, 1 + i / 8640, i % 8640 / 360, i % 360 / 6, i % 6 * 10};
        card.Records.push_back(Fixture::TvkRecordBytes(r, false));
    }
    Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
    CImageToFileAlg conv(nullptr);
    conv.SetTempFolder(dir.Path());
    const std::string name = conv.ConvertToData(dir / "card.img");
    // 70000 slots of 32 bytes are 2,240,000 bytes, more than the 2,097,152 of the cache limit, and
    // the output is 1,750,016 bytes.
    EXPECT_EQ(fs::file_size(name), 16u + 25u * 70000u);
    EXPECT_LE(conv.CachedChunks(), 32u);
    // The times never step back, so the whole card counts as a single run.
    EXPECT_EQ(conv.Runs(), 1u);
}

TEST(FlashCard, SearchesOverAWrappedRecordArea) {
    // Minutes 6..9 at slots 0..3 (the newest run), then the overwritten older run 1..5.
    ::Test::CTempFolder dir("devicefiles");
    Fixture::Card card;
    for (int m : {6, 7, 8, 9, 1, 2, 3, 4, 5}) card.Records.push_back(Record(m));
    // Nine slots are written, which leaves slots 9 to 15 blank behind the older run.
    card.SlotCount = 16;
    Fixture::WriteFile(dir / "card.img", Fixture::CardImage(card));
    DeviceFiles::CRawDisk disk;
    ASSERT_TRUE(disk.Open(dir / "card.img"));
    CImageToFileAlg reader(nullptr);
    reader.ReadSize(disk);
    // The newest record, minute 9, sits in slot 3, in the middle of the written area and not at
    // its end.
    EXPECT_EQ(reader.FindMax(disk), 3);
    EXPECT_NEAR(reader.MaxDate(), Local(9), 1e-9);
    struct Row {
        int After;
        int64_t Slot;
    } rows[] = {{0, 4}, {2, 6}, {5, 0}, {7, 2}, {9, -1}};
    for (const auto& r : rows) EXPECT_EQ(reader.FindFrom(disk, Local(r.After)), r.Slot) << r.After;
}
