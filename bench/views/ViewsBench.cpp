// The document views on a synthetic car-month (260,000 points 10 s apart with fill-ups,
// drains and stops; 1,000 sites), on a fresh embedded database, offscreen. Medians of:
//   T0   loading the raw series, refreshing the filtered series and running the fill-up and
//        drain detectors alone
//   T1   on a fresh document: the fuel graph opened until its three charts have rendered
//        once, then the fill-ups and drains list opened until it is filled with places
//   TL   loading the raw series and refreshing the filtered series
//   T2   on a fresh document: the raw data view opened
// Ends with: ratio fuel_views_vs_detection T1/T0 and ratio raw_data_view_vs_load T2/TL
// (targets: at most 1.5 each), then the first ratio in CPU time of the process, which other
// work on a shared machine disturbs less than the wall clock.
//
//   bench_views
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/LeadingDetectAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/sites/SitesRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "station/document/TorvelDoc.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_FuelGraph.h"
#include "station/views/f_FuelMoving.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrom = 46082.0;  // 01.03.2026
constexpr int kPoints = 260000;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Fill() {
    Test::Exec("insert into Cars(IDs, Name, Number) values (1, 'Месяц', 'М1')");
    Test::Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (1, 1, 'Торвел 1', 1)");
    Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged) values "
               "(1, 1, 1, '2026-03-01 00:00:00', '2026-04-01 00:00:00', '2026-04-01 00:00:00', '2026-04-01 00:00:00')");
    {
    Device::CDataSession series(1);
    series.SetCarId(1);
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    transaction->Start();
    series.SetTransaction(transaction.get());
    double fuel = 150, lat = 3345, lon = 2256;
    for (int i = 0; i < kPoints; ++i) {
        const int minuteOfDay = (i / 6) % 1440;
        const bool parked = minuteOfDay < 6 * 60 || minuteOfDay >= 20 * 60 || (minuteOfDay / 90) % 3 == 0;
        const double speed = parked ? 0 : 50;
        if (!parked) {
            lon += speed / 360.0 / 1.045 * 0.1;
            fuel -= 0.0025;
        }
        if (i % 60000 == 30000) fuel += 60;  // a fill-up every week or so
        if (i % 60000 == 45000) fuel -= 40;  // and a drain
        if (fuel < 20) fuel = 150;
        Device::CDeviceData point(0);
        point.SetTime(kFrom + i * 10 / 86400.0);
        point.SetTimePeriod(10);
        point.SetPath(speed / 3.6 * 10);
        point.SetSpeed(speed);
        point.SetLevel1(fuel);
        point.SetEngine(!parked);
        point.SetLatitude(lat);
        point.SetLongitude(lon);
        series.InsertToDB(&point);
    }
    series.SetTransaction(nullptr);
    transaction->Commit();
    }
    Site::CSitesRef sites(0);
    for (int i = 0; i < 1000; ++i) {
        Site::CSite site;
        site.SetName("Адрес " + std::to_string(i));
        site.SetLatitude(3345 + (i % 40) * 0.5 - 10);
        site.SetLongitude(2256 + (i / 40) * 2.0);
        site.SetRadius(300);
        sites.InsertToDB(&site);
    }
}

std::unique_ptr<Torvel::CTorvelDoc> NewDoc() {
    auto doc = std::make_unique<Torvel::CTorvelDoc>();
    doc->SetPeriod(kFrom, kFrom + 31);
    doc->SelectCar(1);
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Test::CTempFolder settings("torvel-bench-views");
    Registry::TRegIniFile::SetTestFolder(settings.Path().string());
    Secure::CUser user(1, "bench");
    user.SetAccessWord(0xFFFFFFFFul);
    Secure::CAccessWarden::Instance().SetActiveUser(user);
    Test::CTestDatabase database;
    const auto fillStart = Clock::now();
    Fill();
    std::printf("fill: %d points, 1000 sites in %.0f ms\n", kPoints, Ms(fillStart));

    std::vector<double> t0, t1, tl, t2, c0, c1;
    int rows = 0;
    for (int run = 0; run < 3; ++run) {
        {
            auto doc = NewDoc();
            const auto start = Clock::now();
            const double cpu = CpuMs();
            doc->DataSession()->Refresh();
            doc->FilteredDataSession()->Refresh();
            tl.push_back(Ms(start));
            Alg::CLeadingDetectAlg leading;
            const auto fills = leading.Detect(doc->DataSession(), doc->FilteredDataSession());
            Alg::CDischargeDetectAlg discharge;
            const auto drains = discharge.Detect(doc->DataSession(), doc->FilteredDataSession());
            t0.push_back(Ms(start));
            c0.push_back(CpuMs() - cpu);
            rows = static_cast<int>(fills.size() + drains.size());
        }
        {
            auto doc = NewDoc();
            const auto start = Clock::now();
            const double cpu = CpuMs();
            TfrmFuelGraph graph(nullptr, doc.get());
            graph.resize(1200, 900);
            graph.show();
            QCoreApplication::processEvents();
            const QPixmap shot = graph.grab();  // the three charts rendered once
            TfrmFuelMoving moving(nullptr, doc.get());
            t1.push_back(Ms(start));
            c1.push_back(CpuMs() - cpu);
            if (moving.lvMoving->topLevelItemCount() != rows) std::printf("rows differ: %d\n", moving.lvMoving->topLevelItemCount());
        }
        {
            auto doc = NewDoc();
            const auto start = Clock::now();
            TfrmDataSession data(nullptr, doc.get());
            t2.push_back(Ms(start));
        }
    }
    std::printf("events found: %d\n", rows);
    std::printf("T0 load+filter+detection: %.0f ms\n", Median(t0));
    std::printf("T1 fuel graph + fill-ups list: %.0f ms\n", Median(t1));
    std::printf("TL load+filter: %.0f ms\n", Median(tl));
    std::printf("T2 raw data view: %.0f ms\n", Median(t2));
    std::printf("ratio fuel_views_vs_detection %.2f\n", Median(t1) / Median(t0));
    std::printf("ratio raw_data_view_vs_load %.2f\n", Median(t2) / Median(tl));
    std::printf("ratio fuel_views_vs_detection_cpu %.2f\n", Median(c1) / Median(c0));
    return 0;
}
