// Recalculation of stored points: the conversion, the run in its transaction (also inside an
// outer one), cancel, the document's period, and the dialog.
#include "MaintFixture.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "domain/measurement/DeviceDataTable.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "station/maintenance/RecalcObserver.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TextFit.h"
#include "tests/support/TypedKeys.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using System::TDateTime;
using ::Test::Exec;
using ::Test::Scalar;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, mi, s, ms).Val;
}

struct CStep {
    int Position;
    std::string Text;
    int Total;
    bool operator==(const CStep&) const = default;
};

class CRecorder : public Alg::IRecalcObserver {
public:
    void OnRecalcStep(int position, const std::string& step, int total) override {
        Steps.push_back({position, step, total});
    }
    void OnRecalcPoint(int position, int, const Device::CDeviceData*, bool* abort) override {
        ++Points;
        if (AbortAt >= 0 && position >= AbortAt) *abort = true;
    }
    std::vector<CStep> Steps;
    int Points = 0;
    int AbortAt = -1;
};

void SetParam(int tracker, int index, const std::string& value) {
    Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for DeviceParamsIdGen, " +
         std::to_string(tracker) + ", " + std::to_string(index) + ", '" + value + "')");
}

class RecalcDataTest : public MaintTest::CMaintTest {
protected:
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    }

    // A car with two trackers and points on 1 to 5 March 2024 at 12:00, raw inputs set; the
    // points of 2 March come from the second tracker. Returns the first tracker.
    int MakeCar(const std::string& name) {
        m_Car = AddCar(name, "А123");
        const int t1 = AddTracker(m_Car, "7100" + std::to_string(m_Car));
        const int t2 = AddTracker(m_Car, "7200" + std::to_string(m_Car));
        SetParam(t1, 1001, "2");
        SetParam(t1, 1013, "3");
        SetParam(t1, 1015, "4");
        SetParam(t1, 1016, "0.05");
        Exec("insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (next value for FuelRatiosIdGen, " +
             std::to_string(t1) + ", 0, 10000.4, 1000)");
        Exec("insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (next value for FuelRatiosIdGen, " +
             std::to_string(t1) + ", 1, 10000.6, 1000)");
        for (int day = 1; day <= 5; ++day) {
            const int tracker = day == 2 ? t2 : t1;
            const int session = std::stoi(Scalar("select next value for DataSessionIdGen from rdb$database"));
            Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" +
                 std::to_string(session) + ", " + std::to_string(tracker) + ", " + std::to_string(m_Car) +
                 ", '2024-03-0" + std::to_string(day) + " 12:00:00', '2024-03-0" + std::to_string(day) + " 12:00:00')");
            Device::CDataSession series(session);
            series.SetCarId(m_Car);
            Device::CDeviceData p(0);
            p.SetTime(At(2024, 3, day, 12));
            p.SetRawValue(0, 1);
            p.SetRawValue(1, 1);
            p.SetRawValue(2, 100);
            p.SetRawValue(5, 10);
            p.SetRawValue(6, 50);
            p.SetRawValue(7, 7);
            series.InsertToDB(&p);
        }
        return t1;
    }

    std::map<int, Device::CDeviceData> PointsByDay() {
        Device::CDataSession all(0, 0, m_Car, 0);
        std::map<int, Device::CDeviceData> points;
        for (auto it = all.Begin(); it != all.End(); ++it) points.emplace(Helper::DecodeDateTime(it->Time()).Day, *it);
        return points;
    }

    int m_Car = 0;
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
};

TEST_F(RecalcDataTest, RoundingAndTheFuelFlowFloor) {
    const struct {
        double In, Out;
    } rounding[] = {{10.0004, 10.000}, {10.0006, 10.001}, {0.0005, 0.001}, {-0.0004, 0.0}, {-0.0016, -0.001}};
    for (const auto& r : rounding) EXPECT_NEAR(Device::RoundToThousandth(r.In), r.Out, 1e-9) << r.In;

    const struct { double Ratio, Divisor; } flows[] = {{0.05, 0.1}, {0.1, 0.1}, {200, 200}, {0, 0.1}, {-3, 0.1}};
    for (const auto& f : flows) {
        Torvel::CTorvel tracker;
        tracker.SetFuelRateRatio(f.Ratio);
        Device::CDeviceData point(0);
        point.SetRawValue(7, 10);
        Device::RecalcDeviceData(tracker, point);
        EXPECT_NEAR(point.FuelRate(), 10 / f.Divisor, 1e-3) << f.Ratio;
    }
}

TEST(RecalcConversion, DocumentPeriodIsTheLastDayOfALongerPeriod) {
    const struct {
        const char* Name;
        TDateTime From, To, DocFrom, DocTo;
    } rows[] = {
        {"four days", At(2024, 3, 1, 10), At(2024, 3, 5, 18), At(2024, 3, 5), At(2024, 3, 5, 23, 59, 59, 999)},
        {"one day 23 hours", At(2024, 3, 1, 10), At(2024, 3, 3, 9), At(2024, 3, 1, 10), At(2024, 3, 3, 9)},
        {"start after end", At(2024, 3, 5, 10), At(2024, 3, 1, 9), At(2024, 3, 5, 10), At(2024, 3, 1, 9)},
    };
    for (const auto& r : rows) {
        TDateTime from, to;
        Alg::CRecalcDataAlg::DocPeriod(r.From, r.To, from, to);
        EXPECT_NEAR(from.Val, r.DocFrom.Val, 1e-9) << r.Name;
        EXPECT_NEAR(to.Val, r.DocTo.Val, 1e-9) << r.Name;
    }
}

TEST_F(RecalcDataTest, PointsOfThePeriodAreConvertedWithTheChosenTracker) {
    const int t1 = MakeCar("Газель");
    CRecorder rec;
    Alg::CRecalcDataAlg().Execute(t1, At(2024, 3, 1, 10), At(2024, 3, 4, 18), &rec, m_Doc.get());
    const auto points = PointsByDay();
    ASSERT_EQ(points.size(), 5u);
    for (int day = 1; day <= 4; ++day) {
        SCOPED_TRACE(day);
        const Device::CDeviceData& p = points.at(day);
        EXPECT_NEAR(p.Path(), 200, 1e-6);
        EXPECT_NEAR(p.Level1(), 10.000, 1e-9);
        EXPECT_NEAR(p.Level2(), 10.001, 1e-9);
        EXPECT_NEAR(p.GasLeading(), 30, 1e-9);
        EXPECT_NEAR(p.Tachograph(), 200, 1e-9);
        EXPECT_NEAR(p.FuelRate(), 70, 1e-6);
    }
    EXPECT_NEAR(points.at(5).Path(), 0, 1e-9) << "outside the period";
    const std::string name = Scalar("select Name from Devices where IDs = " + std::to_string(t1));
    EXPECT_EQ(Journal(400), (std::vector<std::string>{"Пересчёт данных для Газель (А123) (" + name +
                                                      ") за период с 01.03.24 10:00:00 по 04.03.24 18:00:00"}));
    EXPECT_EQ(rec.Steps.front(), (CStep{0, "Подготовка к обновлению", 2}));
    EXPECT_EQ(rec.Steps.back(), (CStep{1, "Завершение работы", 1}));
    EXPECT_EQ(rec.Points, 4);
    EXPECT_NEAR(m_Doc->FromDate().Val, At(2024, 3, 4).Val, 1e-9);
    EXPECT_NEAR(m_Doc->ToDate().Val, At(2024, 3, 4, 23, 59, 59, 999).Val, 1e-9);
}

TEST_F(RecalcDataTest, OnlyTheConvertedColumnsAreRewritten) {
    const int t1 = MakeCar("Колонки");
    // 3 March: a point with a position, a temperature and a stored path its raw input no longer
    // gives; the other columns must come out of the run as they went in.
    const std::string table = Device::DeviceDataTableName(m_Car);
    const std::string where = " where CarId = " + std::to_string(m_Car) + " and MeasureTime = '2024-03-03 12:00:00'";
    const std::string row = " from " + table + where;
    Exec("update " + table + " set Latitude = 55750000, Longitude = 37610000, Temperature = 215, Engine = 0, "
         "TimePeriod = 10, Path = 777, RawPath = 0" + where);
    const std::string others = "select Latitude || ' ' || Longitude || ' ' || Temperature || ' ' || Engine || ' ' || "
                               "TimePeriod || ' ' || RawPath || ' ' || MeasureTime" + row;
    const std::string before = Scalar(others);
    Alg::CRecalcDataAlg().Execute(t1, At(2024, 3, 3), At(2024, 3, 3, 23), nullptr, m_Doc.get());
    EXPECT_EQ(Scalar(others), before);
    EXPECT_EQ(Scalar("select Path" + row, "NULL"), "NULL") << "a zero path is stored as an insert stores it";
    EXPECT_NEAR(PointsByDay().at(3).Level1(), 10.000, 1e-9);
}

TEST_F(RecalcDataTest, ACancelRollsBackPointsAndJournalAlsoInsideAnOuterTransaction) {
    const int t1 = MakeCar("Отмена");
    for (bool outer : {false, true}) {
        SCOPED_TRACE(outer ? "inside an outer transaction" : "alone");
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction;
        if (outer) {
            transaction = connection->WriteTransaction();
            transaction->Start();
        }
        CRecorder rec;
        rec.AbortAt = 2;
        Alg::CRecalcDataAlg().Execute(t1, At(2024, 3, 1), At(2024, 3, 6), &rec, m_Doc.get());
        EXPECT_EQ(rec.Steps.back(), (CStep{1, "Работа алгоритма прервана", 1}));
        if (transaction) transaction->Commit();
        transaction.reset();
        for (const auto& [day, p] : PointsByDay()) EXPECT_NEAR(p.Path(), 0, 1e-9) << day;
        EXPECT_TRUE(Journal(400).empty());
    }
    // A run that went through inside an outer transaction goes with its rollback.
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        Alg::CRecalcDataAlg().Execute(t1, At(2024, 3, 1), At(2024, 3, 6), nullptr, m_Doc.get());
        transaction->Rollback();
    }
    for (const auto& [day, p] : PointsByDay()) EXPECT_NEAR(p.Path(), 0, 1e-9) << day;
    EXPECT_TRUE(Journal(400).empty());
}

TEST_F(RecalcDataTest, UnknownTrackerAndEmptyPeriod) {
    const int t1 = MakeCar("Пусто");
    CRecorder unknown;
    Alg::CRecalcDataAlg().Execute(999999, At(2024, 3, 1), At(2024, 3, 6), &unknown, m_Doc.get());
    EXPECT_EQ(unknown.Steps, (std::vector<CStep>{{0, "Подготовка к обновлению", 2}}));
    EXPECT_TRUE(Journal(400).empty());

    CRecorder none;
    Alg::CRecalcDataAlg().Execute(t1, At(2024, 3, 5, 10), At(2024, 3, 1, 9), &none, m_Doc.get());
    EXPECT_EQ(none.Steps, (std::vector<CStep>{{0, "Подготовка к обновлению", 2}, {1, "Завершение работы", 1}}));
    EXPECT_EQ(Journal(400).size(), 1u);
    EXPECT_NEAR(m_Doc->FromDate().Val, At(2024, 3, 5, 10).Val, 1e-9);
}

TEST_F(RecalcDataTest, DialogRunsClosesWithOkAndCancelDuringARunRollsBack) {
    const int t1 = MakeCar("Диалог");
    m_Doc->SetPeriod(At(2024, 3, 1), At(2024, 3, 6));
    {
        ::Test::CScriptedPrompt prompt;
        TfrmRecalcDataDlg dlg(nullptr, m_Doc.get());
        dlg.SetDeviceId(t1);
        double now = At(2024, 6, 1, 9);
        dlg.SetNowSource([&] { return TDateTime(now); });
        dlg.tmStat->stop();
        dlg.SetPointHook([&](int position) {
            if (position == 0) {
                dlg.tmStatTimer();
                EXPECT_EQ(dlg.pnlEnd->text().toStdString(), "     Ориентировочное время завершения: неизвестно");
            }
            if (position == 2) {
                dlg.tmStatTimer();
                now += 10.0 / 86400;
                dlg.tmStatTimer();
                EXPECT_EQ(dlg.pnlStat->text().toStdString(), "     Изменение точки данных 2/5 за 03.03.2024 12:00:00");
                // The first tick saw point 0 at 09:00:00; five points at two per ten seconds.
                EXPECT_EQ(dlg.pnlEnd->text().toStdString(),
                          "     Ориентировочное время завершения: 01.06.2024 09:00:25");
                EXPECT_EQ(dlg.pnlStart->text().toStdString(), "     Время запуска: 01.06.2024 09:00:00");
                // The period's captions and the buttons stand apart from their neighbours.
                EXPECT_EQ(::Test::CrampedLabels(dlg, 2 * dlg.fontMetrics().horizontalAdvance(' ')),
                          std::vector<std::string>{});
                EXPECT_GT(dlg.Button2->x(), dlg.btnRecalc->geometry().right() + 1);
                ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmRecalcDataDlg");
                dlg.Button2Click();
            }
        });
        QTimer::singleShot(0, &dlg, &TfrmRecalcDataDlg::btnRecalcClick);
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_FALSE(dlg.gSteps->isVisible());
        EXPECT_TRUE(prompt.Messages.empty());
    }
    for (const auto& [day, p] : PointsByDay()) EXPECT_NEAR(p.Path(), 0, 1e-9) << day;
    EXPECT_TRUE(Journal(400).empty());

    TfrmRecalcDataDlg dlg(nullptr, m_Doc.get());
    dlg.SetDeviceId(t1);
    QTimer::singleShot(0, &dlg, &TfrmRecalcDataDlg::btnRecalcClick);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    for (const auto& [day, p] : PointsByDay()) EXPECT_NEAR(p.Path(), 200, 1e-6) << day;
    EXPECT_EQ(Journal(400).size(), 1u);
}

// The document's period as "Весь диапазон" leaves it (from the clock, milliseconds and all); the
// operator types the start over it, "01.03.2024" and "12:00:00", and presses "Пересчитать": the
// period run, stored and journaled is the one typed, to the second, so the point at 12:00:00
// of 1 March is recalculated.
TEST_F(RecalcDataTest, TheTypedStartIsTheWholeSecondShown) {
    const int t1 = MakeCar("Набранный");
    m_Doc->SetPeriod(At(2024, 2, 25, 9, 41, 17, 345), At(2024, 3, 3, 9, 41, 17, 345));
    TfrmRecalcDataDlg dlg(nullptr, m_Doc.get());
    dlg.SetDeviceId(t1);
    QTimer::singleShot(0, &dlg, [&] {
        ::Test::TypeIntoPicker(dlg.dtFromDate, QStringLiteral("01.03.2024"));
        ::Test::TypeIntoPicker(dlg.dtFromTime, QStringLiteral("12:00:00"));
        QTest::mouseClick(dlg.btnRecalc, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    const auto points = PointsByDay();
    EXPECT_NEAR(points.at(1).Path(), 200, 1e-6) << "the point at the typed start";
    EXPECT_NEAR(points.at(2).Path(), 200, 1e-6);
    EXPECT_NEAR(points.at(4).Path(), 0, 1e-9) << "after the period";
    const std::string name = Scalar("select Name from Devices where IDs = " + std::to_string(t1));
    EXPECT_EQ(Journal(400), (std::vector<std::string>{"Пересчёт данных для Набранный (А123) (" + name +
                                                      ") за период с 01.03.24 12:00:00 по 03.03.24 09:41:17"}));
}

}  // namespace
