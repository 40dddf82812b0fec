// The flash loader on a database: which card records are new for the card's car, and whole
// loads through the import (new car, repeated load, records that fill a gap).
#include "Fixtures.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/FlashImport.h"
#include "calccore/devicefiles/FlashLoaderAlg.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "platform/system/Exception.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Alg::CFlashCardStore;
using Alg::CFlashLoaderAlg;
using System::TDateTime;

TDateTime Local(int y, int mo, int d, int h, int mi, int s = 0) {
    TDateTime t;
    DeviceFiles::EncodeDateTime(y, mo, d, h, mi, s, t);
    return t;
}

// A car with a tracker of the identifier; returns the car.
int NewTracker(const std::string& identifier) {
    Alg::CInputDataAlg::AddCar(identifier, "");
    const int car = CFlashCardStore::CarOfTracker(identifier);
    EXPECT_GT(car, 0) << identifier;
    return car;
}

// Stores points of the car at the times, in a series of their own recorded by `device`.
void StorePoints(int car, int device, const std::vector<TDateTime>& times) {
    static int nextSeries = 9000;
    const int series = ++nextSeries;
    Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" + std::to_string(series) +
               ", " + std::to_string(device) + ", " + std::to_string(car) +
               ", '2024-01-01 00:00:00', '2024-12-31 00:00:00')");
    Device::CDataSession points(series);
    points.SetCarId(car);
    for (const TDateTime& t : times) {
        Device::CDeviceData p(0);
        p.SetTime(t);
        points.InsertToDB(&p);
    }
}

// A TVK06 record written at hh:mm:00 UTC on 15 March 2024 (Moscow time is 3 hours later).
Fixture::TvkRecord Record(int hour, int minute) {
    Fixture::TvkRecord r;
    r.Time = {2024, 3, 15, hour, minute, 0};
    r.HasPos = true;
    r.Lat = {55, 45, 0};
    r.Lon = {37, 37, 0};
    r.A1 = 100;
    r.Status = 1;
    return r;
}

std::string WriteCard(const ::Test::CTempFolder& dir, const std::string& number,
                      const std::vector<Fixture::TvkRecord>& records) {
    Fixture::Card card;
    card.NumberField = number;
    for (const auto& r : records) card.Records.push_back(Fixture::TvkRecordBytes(r, false));
    const std::string path = dir / ("card" + number + ".img");
    Fixture::WriteFile(path, Fixture::CardImage(card));
    return path;
}

struct Steps : Alg::IProgressObserver {
    void OnStep(const int position, const std::string& step, const int total, bool*) override {
        Last = {position, step, total};
    }
    struct Step {
        int Position;
        std::string Text;
        int Total;
        bool operator==(const Step&) const = default;
    } Last{};
};

long long PointsOfCar(int car) {
    Device::CDataSession all(0, 0, car, 0);
    long long n = 0;
    for (auto it = all.Begin(); it != all.End(); ++it) ++n;
    return n;
}

class FlashLoadDb : public Test::CDatabaseTest {};

TEST_F(FlashLoadDb, NewestStoredPointOfTheCardsCar) {
    const int car = NewTracker("4123");
    NewTracker("41234");  // an identifier that merely begins with the card's number
    const int other = NewTracker("4999");
    // Two trackers of one car: the newest point counts whichever tracker recorded it.
    StorePoints(car, 1, {Local(2024, 3, 10, 8, 0), Local(2024, 3, 11, 8, 0)});
    StorePoints(car, 2, {Local(2024, 3, 12, 9, 30)});
    StorePoints(other, 3, {Local(2024, 4, 1, 0, 0)});

    CFlashCardStore store;
    struct Row {
        const char* Identifier;
        TDateTime Expected;
    } rows[] = {
        {"4123", Local(2024, 3, 12, 9, 30)},
        {"412", 0.0},    // no tracker of exactly this number
        {"41234", 0.0},  // a tracker without points
        {"7777", 0.0},   // unknown
        {"4_23", 0.0},   // a LIKE wildcard is no identifier
    };
    for (const auto& r : rows)
        EXPECT_NEAR(store.LastMeasureDate(r.Identifier).Val, r.Expected.Val, 1e-9) << r.Identifier;

    const auto times = store.StoredTimes("4123", Local(2024, 3, 11, 0, 0), Local(2024, 3, 12, 9, 30));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0].Val, Local(2024, 3, 11, 8, 0).Val, 1e-9);
    EXPECT_NEAR(times[1].Val, Local(2024, 3, 12, 9, 30).Val, 1e-9);
    EXPECT_TRUE(store.StoredTimes("7777", 0.0, Local(2030, 1, 1, 0, 0)).empty());
}

TEST_F(FlashLoadDb, CardWithRecordsAlreadyStoredWritesOnlyTheMissingOnes) {
    // Stored: 13:00 and 13:20 local. The card holds 12:50 .. 13:30 every 10 minutes: 12:50 and
    // 13:10 fill gaps before the newest stored point, 13:30 is newer.
    const int car = NewTracker("4321");
    StorePoints(car, 1, {Local(2024, 3, 15, 13, 0), Local(2024, 3, 15, 13, 20)});
    ::Test::CTempFolder dir("flashload"), tmp("flashload");
    const std::string image =
        WriteCard(dir, "004321", {Record(9, 50), Record(10, 0), Record(10, 10), Record(10, 20), Record(10, 30)});
    CFlashCardStore store;
    Alg::CImageToFileAlg reader(nullptr, &store);
    reader.SetTempFolder(tmp.Path());
    const std::string file = reader.ConvertToData(image);
    const Fixture::Bytes expected = Fixture::Concat(
        {Fixture::Header("TVK06_", 4321), Fixture::TvkRecordBytes(Record(9, 50), false),
         Fixture::TvkRecordBytes(Record(10, 10), false), Fixture::TvkRecordBytes(Record(10, 30), false)});
    EXPECT_EQ(Fixture::ReadFile(file), expected);
}

TEST_F(FlashLoadDb, LoadImportsTheCardOnceAndRemovesTheTemporaryFile) {
    ::Test::CTempFolder dir("flashload"), tmp("flashload");
    std::vector<Fixture::TvkRecord> records;
    for (int m = 0; m < 30; ++m) records.push_back(Record(10, m));
    const std::string image = WriteCard(dir, "604501", records);

    CFlashLoaderAlg first;
    first.SetCandidateDisks({image});
    first.SetTempFolder(tmp.Path());
    Steps steps;
    first.LoadFromFlash(&steps);
    EXPECT_EQ(steps.Last, (Steps::Step{2, "Завершение работы", 2}));
    const int car = CFlashCardStore::CarOfTracker("604501");
    ASSERT_GT(car, 0) << "the import makes a car for the unknown tracker";
    EXPECT_EQ(first.CarId(), car);
    EXPECT_GT(first.SessionId(), 0);
    EXPECT_EQ(PointsOfCar(car), 30);
    EXPECT_EQ(tmp.Files(), 0u);

    // Nothing on the card is new the second time.
    CFlashLoaderAlg second;
    second.SetCandidateDisks({image});
    second.SetTempFolder(tmp.Path());
    second.LoadFromFlash(&steps);
    EXPECT_EQ(PointsOfCar(car), 30);
    EXPECT_EQ(tmp.Files(), 0u);
}

TEST_F(FlashLoadDb, NoCardRaisesAndImportsNothing) {
    ::Test::CTempFolder dir("flashload"), tmp("flashload");
    Fixture::Card card;
    card.Signature = false;
    card.Records = {Fixture::TvkRecordBytes(Record(10, 0), false)};
    Fixture::WriteFile(dir / "plain.img", Fixture::CardImage(card));
    CFlashLoaderAlg loader;
    loader.SetCandidateDisks({dir / "missing.img", dir / "plain.img"});
    loader.SetTempFolder(tmp.Path());
    EXPECT_FALSE(loader.IsDataFlashPresent());
    Steps steps;
    EXPECT_THROW(loader.LoadFromFlash(&steps), System::Exception);
    EXPECT_EQ(loader.CarId(), -1);
    EXPECT_EQ(tmp.Files(), 0u);
}

}  // namespace
