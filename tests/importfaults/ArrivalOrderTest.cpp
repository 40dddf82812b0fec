// The stored result of an import does not depend on the order in which files arrive nor on
// how often: every order and repetition gives what one clean import in time order gives.
#include "QueueRig.h"
#include "calccore/import/InputDataAlg.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace ImportTest;
using namespace ImportFaults;

using Alg::CInputDataAlg;

namespace {

class ArrivalOrder : public CImportDbTest {
protected:
    // Two files per day on four days: pauses inside a day and across the nights.
    static std::vector<Fixture::Stamp> Starts() {
        std::vector<Fixture::Stamp> s;
        for (int day = 1; day <= 4; ++day)
            for (int hour : {9, 20}) s.push_back({2024, 6, day, hour, 0, 0});
        return s;
    }
    // As many files, each day's second one ending at local midnight and the next day's first
    // going on 10 s later: a day's series ends where the next day's data begin, and a file that
    // arrives before its neighbour gets a switch-off mark at the series' end or a switch-on
    // mark at its start that the neighbour takes back.
    static std::vector<Fixture::Stamp> MidnightStarts() {
        // Records carry UTC: local times in UTC fields.
        const auto utc = [](int day, int hour, int minute) {
            std::tm local{};
            local.tm_year = 2024 - 1900;
            local.tm_mon = 5;
            local.tm_mday = day;
            local.tm_hour = hour;
            local.tm_min = minute;
            local.tm_isdst = -1;
            const std::time_t t = std::mktime(&local);
            std::tm u{};
            ::gmtime_r(&t, &u);
            return Fixture::Stamp{u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec};
        };
        std::vector<Fixture::Stamp> s;
        for (int day = 1; day <= 4; ++day) {
            s.push_back(utc(day, 0, 0));
            s.push_back(utc(day, 23, 59));
        }
        return s;
    }
    // Rich files: each day's second file lies 2 km away (a break in GPS data), and the status
    // flags switch the antenna and the power now and then (their events).
    static std::vector<Fixture::TvkRecord> RecordsOf(size_t index, bool rich, bool midnight) {
        auto records =
            TvkRecords((midnight ? MidnightStarts() : Starts())[index], 6, 10, 100 + static_cast<int>(index));
        if (!rich) return records;
        for (size_t i = 0; i < records.size(); ++i) {
            if (index % 2 == 1) records[i].Lat.Min += 1;
            if ((index + i) % 4 == 1) records[i].Status |= 4;
            if (index == 3 && i == 2) records[i].Status |= 2;
        }
        return records;
    }
    std::string FileOf(int device, size_t index) {
        return m_Folder.Write(
            "d" + std::to_string(device) + "_" + std::to_string(index) + "_" + std::to_string(m_Written++) + ".tvk",
            Fixture::Tvk06File(device, RecordsOf(index, m_Rich, m_Midnight)));
    }
    // Imports the files given by index; a batch ends where ends says (or at the last file).
    void Import(int device, const std::vector<size_t>& order, const std::vector<bool>& batchEnds = {}) {
        CInputDataAlg alg(true);
        CRecorder rec;
        for (size_t i = 0; i < order.size(); ++i) {
            const bool last = i + 1 == order.size() || (i < batchEnds.size() && batchEnds[i]);
            ASSERT_TRUE(alg.ReadFromFile(FileOf(device, order[i]), &rec, nullptr, nullptr, !last));
        }
    }
    const Stored& Clean() {
        if (m_Clean.Points.empty()) {
            std::vector<size_t> all(Starts().size());
            for (size_t i = 0; i < all.size(); ++i) all[i] = i;
            Import(600, all);
            m_Clean = ReadStored(CarOfAddress("600"));
            m_CleanRows = ContentRows(CarOfAddress("600"));
        }
        return m_Clean;
    }
    void ExpectClean(int device, const std::string& what) {
        const Stored got = ReadStored(CarOfAddress(std::to_string(device)));
        EXPECT_EQ(got, Clean()) << what << "\n" << Diff(got, Clean());
        if (got == Clean()) { EXPECT_EQ(ContentRows(CarOfAddress(std::to_string(device))), m_CleanRows) << what; }
    }
    // Each round imports every file once in a shuffled order, some twice, with batch ends
    // drawn at random, on a device of its own from `firstDevice` on.
    void ImportInRandomOrders(unsigned seed, int firstDevice, int rounds) {
        std::mt19937 random(seed);
        int device = firstDevice;
        for (int round = 0; round < rounds; ++round, ++device) {
            std::vector<size_t> order;
            for (size_t i = 0; i < Starts().size(); ++i) order.push_back(i);
            for (int extra = static_cast<int>(random() % 4); extra > 0; --extra)
                order.push_back(random() % Starts().size());
            std::shuffle(order.begin(), order.end(), random);
            std::vector<bool> ends;
            for (size_t i = 0; i < order.size(); ++i) ends.push_back(random() % 3 == 0);
            std::string what = "order";
            for (size_t i = 0; i < order.size(); ++i) what += " " + std::to_string(order[i]) + (ends[i] ? "|" : "");
            Import(device, order, ends);
            ExpectClean(device, what);
        }
    }

    CTempFolder m_Folder;
    int m_Written = 0;
    bool m_Rich = false;
    bool m_Midnight = false;
    Stored m_Clean;
    std::vector<std::string> m_CleanRows;
};

TEST_F(ArrivalOrder, FixedOrdersGiveTheCleanImport) {
    m_Midnight = true;
    ASSERT_GE(Clean().Points.size(), 48u);
    struct Row {
        const char* Name;
        std::vector<size_t> Order;
        std::vector<bool> BatchEnds;
    };
    const std::vector<Row> rows = {
        {"one file per batch in time order", {0, 1, 2, 3, 4, 5, 6, 7}, std::vector<bool>(8, true)},
        {"reverse, one per batch", {7, 6, 5, 4, 3, 2, 1, 0}, std::vector<bool>(8, true)},
        {"the days' ends, then their starts, one per batch", {1, 3, 5, 7, 0, 2, 4, 6}, std::vector<bool>(8, true)},
        {"days 2 and 4, then days 1 and 3 in one batch", {2, 3, 6, 7, 0, 1, 4, 5}, {0, 0, 0, 1}},
        {"everything twice", {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"a stored file sent again alone", {0, 1, 2, 3, 4, 5, 6, 7, 3}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"the middle sent again in one batch", {0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    int device = 601;
    for (const Row& r : rows) {
        Import(device, r.Order, r.BatchEnds);
        ExpectClean(device, r.Name);
        ++device;
    }
}

// Whole local days of one tracker, each arriving in a run of the queue of its own: every order
// stores what the days in time order store, the ends of the series included (a switch-off
// mark made while the next day was missing goes, and its series ends where its data end).
class WholeDays : public ArrivalOrder, public ::testing::WithParamInterface<bool> {};

TEST_P(WholeDays, OnePerQueueRunInAnyOrder) {
    // Day shift: parked at night with the engine off, driving from 07:00 to 19:00. Night shift:
    // the engine runs from 19:00 to 07:00, across midnight, while the car stands. The level is noisy and falls
    // while the engine runs.
    const bool nightShift = GetParam();
    auto dayFile = [&](int device, int day) {
        // Records carry UTC: the day's local midnight in UTC fields.
        std::tm local{};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 7;
        local.tm_mday = day;
        local.tm_isdst = -1;
        const std::time_t midnight = std::mktime(&local);
        std::tm utc{};
        ::gmtime_r(&midnight, &utc);
        auto records = TvkRecords(
            {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec}, 8640, 10);
        std::mt19937 noise(static_cast<unsigned>(day));
        int level = 900;
        for (size_t i = 0; i < records.size(); ++i) {
            const int hour = static_cast<int>(i / 360);
            const bool driving = (hour >= 7 && hour < 19) != nightShift;
            if (driving && i % 60 == 0) --level;
            records[i].A1 = level + static_cast<int>(noise() % 7) - 3;
            records[i].Status = driving ? 1 : 0;
            // Out and back home: parked at the same place every night.
            const int t = static_cast<int>(i) - 7 * 360;
            const int away = t < 0 || t >= 12 * 360 ? 0 : std::min(t, 12 * 360 - t);
            records[i].Lat = {55, 40 + away / 600, away / 10 % 60};
        }
        return m_Folder.Write("day" + std::to_string(device) + "_" + std::to_string(day) + ".tvk",
                              Fixture::Tvk06File(device, records));
    };
    CQueueRig rig(m_Folder.Path());
    const int first = nightShift ? 820 : 800;
    ASSERT_TRUE(rig.Run({dayFile(first, 1), dayFile(first, 2), dayFile(first, 3)}));
    const std::vector<std::string> clean = ContentRows(CarOfAddress(std::to_string(first)));
    ASSERT_GE(clean.size(), 3u * 8640u);
    const std::vector<std::vector<int>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}, {1, 3, 2}, {2, 1, 3}};
    int device = nightShift ? 821 : 801;
    for (const auto& order : orders) {
        std::string what = "days";
        for (int day : order) {
            what += " " + std::to_string(day);
            ASSERT_TRUE(rig.Run({dayFile(device, day)})) << what;
        }
        const std::vector<std::string> got = ContentRows(CarOfAddress(std::to_string(device)));
        // Shown by their series rows and the first row that differs, not as two whole days.
        std::string series;
        for (const std::string& row : got)
            if (row[0] == 'S') series += "\n  " + row;
        const auto differ = std::mismatch(got.begin(), got.end(), clean.begin(), clean.end());
        EXPECT_TRUE(got == clean) << what << ", series:" << series << "\nfirst difference: "
                                  << (differ.first == got.end() ? "<none>" : *differ.first) << " where clean has "
                                  << (differ.second == clean.end() ? "<none>" : *differ.second);
        ++device;
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, WholeDays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NightShift" : "DayShift"; });

TEST_F(ArrivalOrder, RandomOrdersAndRepetitionsGiveTheCleanImport) {
    ImportInRandomOrders(4242, 650, 8);
}

TEST_F(ArrivalOrder, RichFilesInRandomOrdersGiveTheCleanImport) {
    m_Rich = true;
    ASSERT_GE(Clean().Events.size(), 8u) << Describe(Clean());
    ImportInRandomOrders(2929, 670, 12);
}

// The 4-byte formats carry no continuation: each file is written on its own, with its
// switch-off point and event one second after its last point.
TEST_F(ArrivalOrder, Qdr02FilesInRandomOrdersGiveTheCleanImport) {
    auto fileOf = [&](int device, size_t index) {
        const int day = 1 + static_cast<int>(index / 2), hour = index % 2 ? 18 : 8;
        std::vector<int> levels;
        for (int i = 0; i < 8; ++i) levels.push_back(50 + static_cast<int>(index) * 3 + i);
        return m_Folder.Write("q" + std::to_string(device) + "_" + std::to_string(m_Written++) + ".qdr",
                              QdrFile(device, At(2024, 11, day, hour, 0, 0), levels));
    };
    auto import = [&](int device, const std::vector<size_t>& order) {
        CInputDataAlg alg(true);
        CRecorder rec;
        for (size_t index : order) ASSERT_TRUE(alg.ReadFromFile(fileOf(device, index), &rec, nullptr, nullptr, false));
    };
    import(640, {0, 1, 2, 3, 4, 5});
    const Stored clean = ReadStored(CarOfAddress("640"));
    const std::vector<std::string> cleanRows = ContentRows(CarOfAddress("640"));
    ASSERT_GE(clean.Events.size(), 6u);
    std::mt19937 random(77);
    for (int device = 641; device < 647; ++device) {
        std::vector<size_t> order = {0, 1, 2, 3, 4, 5};
        for (int extra = static_cast<int>(random() % 3); extra > 0; --extra) order.push_back(random() % 6);
        std::shuffle(order.begin(), order.end(), random);
        std::string what = "order";
        for (size_t index : order) what += " " + std::to_string(index);
        import(device, order);
        const Stored got = ReadStored(CarOfAddress(std::to_string(device)));
        EXPECT_EQ(got, clean) << what << "\n" << Diff(got, clean);
        if (got == clean) { EXPECT_EQ(ContentRows(CarOfAddress(std::to_string(device))), cleanRows) << what; }
    }
}

TEST_F(ArrivalOrder, Tvk04FilesInRandomOrdersGiveTheCleanImport) {
    auto fileOf = [&](int device, size_t index) {
        const int day = 1 + static_cast<int>(index / 2), hour = index % 2 ? 18 : 8;
        std::vector<Fixture::Tvk04Record> records;
        for (int i = 0; i < 7; ++i) {
            Fixture::Tvk04Record r;
            r.Time = {2024, 12, day, hour, i, 0};
            r.HasPos = r.HasHeight = true;
            r.Lat = {55, 45, i * 10};
            r.Lon = {37, 37, 0};
            r.HeightDm = 1500;
            r.L1 = 100 + static_cast<int>(index);
            r.L2 = 200;
            records.push_back(r);
        }
        return m_Folder.Write("t" + std::to_string(device) + "_" + std::to_string(m_Written++) + ".tvk",
                              Fixture::Tvk04File(device, records));
    };
    auto import = [&](int device, const std::vector<size_t>& order, const std::vector<bool>& ends) {
        CInputDataAlg alg(true);
        CRecorder rec;
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_TRUE(
                alg.ReadFromFile(fileOf(device, order[i]), &rec, nullptr, nullptr, i + 1 < order.size() && !ends[i]));
    };
    import(720, {0, 1, 2, 3, 4, 5}, std::vector<bool>(6, false));
    const Stored clean = ReadStored(CarOfAddress("720"));
    ASSERT_GE(clean.Points.size(), 42u);
    std::mt19937 random(78);
    for (int device = 721; device < 731; ++device) {
        std::vector<size_t> order = {0, 1, 2, 3, 4, 5};
        for (int extra = static_cast<int>(random() % 3); extra > 0; --extra) order.push_back(random() % 6);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<bool> ends;
        for (size_t i = 0; i < order.size(); ++i) ends.push_back(random() % 2 == 0);
        std::string what = "order";
        for (size_t i = 0; i < order.size(); ++i) what += " " + std::to_string(order[i]) + (ends[i] ? "|" : "");
        import(device, order, ends);
        const Stored got = ReadStored(CarOfAddress(std::to_string(device)));
        EXPECT_EQ(got, clean) << what << "\n" << Diff(got, clean);
    }
}

}  // namespace
