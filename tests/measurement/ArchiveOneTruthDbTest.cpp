// The archive on the database: a car's period reads the points of its archived series too, in
// time order with the live ones, as if none had moved; a stored series reads its own table; and
// no write ever changes an archived point (an edit, a removal or a period removal that meets one
// is refused whole).
#include "domain/measurement/DataSession.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/system/Exception.h"
#include "tests/measurement/MeasurementDb.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Device::CDataSession;
using Device::CDeviceData;
using namespace MeasurementTest;

const double kDay = 46000.0;  // 2025-12-09
const double kTen = 10.0 / 86400;

// Three days of a car, a series a day, points every 10 s over two hours around noon with a
// noisy level; the middle day archived. Another car's day lies in the archive at the same
// moments.
class ArchiveOneTruthDb : public ::Test::CDatabaseTest {
protected:
    // Each test its own car (and another car beside it), so that the tests share nothing.
    void Build(int car, int other) {
        m_Car = car;
        for (int d = 0; d < 3; ++d) m_Days[d] = AddDay(car, d);
        const int others = AddDay(other, 1);
        for (const auto& [c, id] : {std::pair{car, m_Days[1]}, std::pair{other, others}}) {
            CDataSession middle(id);
            middle.SetCarId(c);
            ASSERT_GT(middle.MoveToArc(), 0);
        }
    }
    int AddDay(int car, int day) {
        const int series = NewSeries(car);
        CDataSession s(series);
        s.SetCarId(car);
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        s.SetTransaction(transaction.get());
        for (int i = 0; i < 720; ++i) {
            CDeviceData p(0);
            p.SetTime(kDay + day + 0.45 + i * kTen);
            p.SetLevel1(200 - i * 0.05 + std::sin(i * 1.7) * 1.2 + car);
            p.SetTimePeriod(10);
            s.InsertToDB(&p);
        }
        s.SetTransaction(nullptr);
        transaction->Commit();
        return series;
    }
    // The stored rows of both tables, as a text to compare.
    static std::string Stored() {
        return Scalar("select list(x, ',') from (select IDs || ':' || coalesce(GasLevel, 0) || ':' || MeasureTime as x "
                      "from DeviceData_1 union all select 'a' || IDs || ':' || coalesce(GasLevel, 0) || ':' || "
                      "MeasureTime from ArcDeviceData order by 1)");
    }
    int m_Car = 0;
    int m_Days[3] = {0, 0, 0};
};

struct CRead {
    std::vector<double> Times;
    int Archived = 0;
    bool InOrder = true;
};

CRead Read(CDataSession& s) {
    CRead r;
    for (auto it = s.Begin(); it != s.End(); ++it) {
        if (!r.Times.empty() && it->Time().Val <= r.Times.back()) r.InOrder = false;
        r.Times.push_back(it->Time().Val);
        r.Archived += it->IsArchived();
    }
    return r;
}

TEST_F(ArchiveOneTruthDb, APeriodReadsItsArchivedPointsInTimeOrderAndAStoredSeriesItsOwnTable) {
    Build(31, 41);
    const int car = m_Car;
    const struct {
        const char* Name;
        std::function<void(CDataSession&)> Select;
        size_t Points;
        int Archived;
    } rows[] = {
        {"the three days", [](CDataSession& s) { s.SetPeriod(kDay, kDay + 3); }, 3 * 720, 720},
        {"from the middle of the archived day into the live one",
         [](CDataSession& s) { s.SetPeriod(kDay + 1.5, kDay + 2.5); }, 288 + 433, 288},
        {"the archived day alone", [](CDataSession& s) { s.SetPeriod(kDay + 1, kDay + 2); }, 720, 720},
        {"the whole history", [](CDataSession& s) { s.SetPeriod(0, 0); }, 3 * 720, 720},
        {"the live days only, for a writer", [](CDataSession& s) {
             s.SetPeriod(kDay, kDay + 3);
             s.SetLiveOnly(true);
         }, 2 * 720, 0},
        {"the newest fourteen before the live day's tenth point",
         [](CDataSession& s) { s.LoadPrevPoints(kDay + 2 + 0.45 + 9 * kTen + kTen / 2, 14); }, 14, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        CDataSession s(0, 0, m_Car, 0);
        row.Select(s);
        const CRead r = Read(s);
        EXPECT_EQ(r.Times.size(), row.Points);
        EXPECT_EQ(r.Archived, row.Archived);
        // A look-back stands newest first.
        if (std::string(row.Name).rfind("the newest", 0) == 0) {
            std::vector<double> reversed(r.Times.rbegin(), r.Times.rend());
            for (size_t i = 1; i < reversed.size(); ++i) EXPECT_LT(reversed[i - 1], reversed[i]);
        } else {
            EXPECT_TRUE(r.InOrder);
        }
    }
    // A stored series reads its own table only: the archived one from the archive, a live one
    // from the live table.
    for (int d = 0; d < 3; ++d) {
        CDataSession s(m_Days[d]);
        s.SetCarId(car);
        s.SetId(m_Days[d], d == 1);
        const CRead r = Read(s);
        EXPECT_EQ(r.Times.size(), 720u) << d;
        EXPECT_EQ(r.Archived, d == 1 ? 720 : 0) << d;
    }
    // One row by its id, wherever it is stored.
    const int archivedId = std::stoi(Scalar("select min(IDs) from ArcDeviceData where CarId = " + std::to_string(car)));
    CDataSession one(0, 0, car, 0);
    one.SetDataId(archivedId);
    ASSERT_EQ(one.Count(), 1);
    EXPECT_TRUE(one.Begin()->IsArchived());
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const System::Exception& e) {
        return e.what();
    }
    return {};
}

TEST_F(ArchiveOneTruthDb, AWriteThatMeetsArchivedPointsIsRefusedWhole) {
    Build(51, 61);
    const int car = m_Car;
    // An archived point as a period read gives it, and a live one beside it.
    const auto pointOf = [car](bool archived) {
        CDataSession s(kDay, kDay + 3, car, 0);
        for (auto it = s.Begin(); it != s.End(); ++it)
            if (it->IsArchived() == archived && it->Time().Val > kDay + 1) return *it;
        return CDeviceData(0);
    };
    const struct {
        const char* Name;
        const char* Operation;
        std::function<void()> Write;
    } rows[] = {
        {"an edit of an archived point", "Ошибка при изменении измерения",
         [&] {
             CDeviceData p = pointOf(true);
             p.SetLevel1(5);
             CDataSession(kDay, kDay + 3, car, 0).UpdateDB(p);
         }},
        {"a recalculated point queued after a live one, in the caller's transaction",
         "Ошибка при изменении измерения",
         [&] {
             DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
             DB::CTransactionPtr transaction = connection->WriteTransaction();
             transaction->Start();
             CDataSession s(kDay, kDay + 3, car, 0);
             s.SetTransaction(transaction.get());
             CDeviceData live = pointOf(false), archived = pointOf(true);
             live.SetLevel1(5);
             archived.SetLevel1(5);
             s.UpdateConverted(live);
             s.UpdateConverted(archived);
             s.SetTransaction(nullptr);
             transaction->Commit();
         }},
        {"a removal of an archived point", "Ошибка при удалении измерения",
         [&] { CDataSession(kDay, kDay + 3, car, 0).RemoveFromDB(pointOf(true)); }},
        {"an edit through the archived series itself", "Ошибка при изменении измерения",
         [&] {
             CDataSession s(m_Days[1]);
             s.SetCarId(car);
             s.SetId(m_Days[1], true);
             CDeviceData p = *s.Begin();
             p.SetLevel1(5);
             s.UpdateDB(p);
         }},
        {"a point added to the archived series", "Ошибка при добавлении измерения",
         [&] {
             CDataSession s(m_Days[1]);
             s.SetCarId(car);
             s.SetId(m_Days[1], true);
             CDeviceData p(0);
             p.SetTime(kDay + 1.9);
             s.InsertToDB(&p);
         }},
    };
    const std::string stored = Stored();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string error = ErrorOf(row.Write);
        EXPECT_EQ(error.rfind(std::string(row.Operation) + "\r", 0), 0u) << error;
        EXPECT_NE(error.find("на архивные дни"), std::string::npos) << error;
        EXPECT_NE(error.find("перенесите эти дни из архива"), std::string::npos) << error;
        EXPECT_EQ(Stored(), stored);
    }
    // Live points alone stay writable.
    CDeviceData live = pointOf(false);
    live.SetLevel1(7);
    CDataSession(kDay, kDay + 3, car, 0).UpdateDB(live);
    CDataSession after(kDay, kDay + 3, car, 0);
    ASSERT_NE(after.Find(live.Id()), after.End());
    EXPECT_DOUBLE_EQ(after.Find(live.Id())->Level1(), 7);
}

// A period removal deletes the live points of its period and leaves the archive as it is,
// counting the archived points that stayed; an archived series chosen deletes nothing.
TEST_F(ArchiveOneTruthDb, APeriodRemovalDeletesTheLivePointsAndCountsTheArchivedOnesLeft) {
    Build(71, 81);
    const int car = m_Car;
    const auto count = [car](double from, double to, bool archived) {
        int n = 0;
        CDataSession s(from, to, car, 0);
        for (auto it = s.Begin(); it != s.End(); ++it) n += it->IsArchived() == archived;
        return n;
    };
    // The archive's rows, short: how many, their ids' and levels' sums.
    const auto archiveRows = [] {
        return Scalar("select count(*) || ':' || sum(IDs) || ':' || sum(coalesce(GasLevel, 0)) from ArcDeviceData");
    };
    const std::string archive = archiveRows();
    const struct {
        const char* Name;
        double From, To;
        std::function<int()> Remove;
    } rows[] = {
        {"inside the archived day", kDay + 1.5, kDay + 1.6,
         [&] { return CDataSession(kDay + 1, kDay + 2, car, 0).RemovePeriodFromDB(kDay + 1.5, kDay + 1.6); }},
        {"through the archived series itself", kDay + 1, kDay + 2,
         [&] {
             CDataSession s(m_Days[1]);
             s.SetCarId(car);
             s.SetId(m_Days[1], true);
             return s.RemovePeriodFromDB(kDay + 1, kDay + 2);
         }},
        {"over live and archived days", kDay, kDay + 3,
         [&] { return CDataSession(kDay, kDay + 3, car, 0).RemovePeriodFromDB(kDay, kDay + 3); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const int archived = count(row.From, row.To, true);
        ASSERT_GT(archived, 0);
        EXPECT_EQ(row.Remove(), archived);
        EXPECT_EQ(count(row.From, row.To, false), 0);
        EXPECT_EQ(count(row.From, row.To, true), archived);
        EXPECT_EQ(archiveRows(), archive);
    }
    EXPECT_EQ(CDataSession(kDay, kDay + 3, car, 0).Count(), count(kDay, kDay + 3, true));
}

}  // namespace
