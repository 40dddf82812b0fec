// Every plug-in report printed from two days of a truck as its tracker records them (FieldDay),
// each saved as build/report-pdfs/<module>.pdf for the check over every report's printout.
#include "domain/cars/CarsRef.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilterParams.h"
#include "domain/measurement/DeviceData.h"
#include "domain/sites/SitesRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/fleetsummary/f_AllCarsStatsReport.h"
#include "reports/graphics/f_GraphsReport.h"
#include "reports/graphics/f_GraphsReportOptionsDlg.h"
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "reports/pacewatch/f_PaceWatch.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "reports/tripcount/f_ShiftStatsReport.h"
#include "reports/waybill/f_TravelReport.h"
#include "station/document/TorvelDoc.h"
#include "tests/reportplugins/FieldDay.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/PrintFit.h"
#include "tests/support/WidgetApp.h"

#include <QDateTime>
#include <QLocale>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <QTreeWidget>

namespace {

class FieldPdfs : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        if (m_Car == 0) {
            m_Car = AddCar("Самосвал", "К777КК");
            const int tracker = AddTracker(m_Car, "6001");
            double fuel = 0;
            AddSeries(m_Car, tracker, PluginTest::FieldDay<CPoint>({m_Day, 180, 120, 60, 2, 11}, &fuel));
            AddSeries(m_Car, tracker, PluginTest::FieldDay<CPoint>({m_Day + 1, fuel, 95, 45, 3, 12}));
            // What the import stores for a new car; only the engine is taken from the motion, as
            // the tracker has no ignition input.
            Device::CFilterParams filter = Device::CFilterParams::ForNewCar(6001);
            filter.m_EngineMode = 4;
            Config::CConfigMgr& config = Config::CConfigMgr::Instance();
            config.SetCarParams(m_Car, Device::CFilterParams::BaseConfig, filter.Params(), nullptr);
            config.SetCarParams(m_Car, Alg::CStopoverParams::BaseConfig, Alg::CStopoverParams::ForNewCar().Params(),
                                nullptr);
            AddSites();
            m_Tanker = AddTanker();
        }
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        doc.UserCars().Refresh();
        doc.SetPeriod(m_Day, m_Day + 2 - 1 / 86400000.0);
        doc.SelectCar(m_Car);
        // A Russian desktop: the decimal comma.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override {
        QLocale::setDefault(::Test::OperatorLocale());
        CPluginFixture::TearDown();
    }
    static void AddSite(int id, const char* name, double lon) {
        Exec(" insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values (" +
             std::to_string(id) + ", '" + name + "', 0, " + std::to_string(PluginTest::kFieldLat) + ", " +
             std::to_string(lon) + ", 300, 0) ");
    }
    // The base, the quarry and a shop the truck never visits; a route base, quarry, shop, base.
    static void AddSites() {
        Exec(" delete from Sites ");
        AddSite(91, "База", PluginTest::kFieldBaseLon);
        AddSite(92, "Карьер", PluginTest::kFieldQuarryLon);
        AddSite(93, "Магазин", PluginTest::kFieldBaseLon - 20);
        Exec(" insert into Travels (IDs, Name, IsDirectory, OwnerDirId) values (95, 'Карьер и обратно', 0, 0) ");
        const int sites[] = {91, 92, 93, 91};
        for (int n = 0; n < 4; ++n)
            Exec(" insert into TravelsDetail (IDs, TravelId, SiteId, Num) values (" + std::to_string(96 + n) +
                 ", 95, " + std::to_string(sites[n]) + ", " + std::to_string(n) + ") ");
    }
    // A fuel tanker dispensing twice a day, a counter reading every 10 seconds.
    int AddTanker() {
        const int car = AddCar("Бензовоз", "Т001ТТ");
        const int tracker = AddTracker(car, "7001");
        Exec(" insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (9101, " +
             std::to_string(tracker) + ", " + std::to_string(car) + ", '2026-12-01 06:00:00', '2026-12-01 20:00:00') ");
        Device::CDataSession writer(9101);
        writer.SetCarId(car);
        for (int s = 6 * 3600; s <= 20 * 3600; s += 10) {
            Device::CDeviceData p(0);
            p.SetTime(m_Day + s / 86400.0);
            p.SetTimePeriod(10);
            p.SetLatitude(PluginTest::kFieldLat);
            p.SetLongitude(PluginTest::kFieldBaseLon);
            const bool first = s >= 9 * 3600 && s < 9 * 3600 + 240, second = s >= 15 * 3600 && s < 15 * 3600 + 180;
            p.SetGasLeading(first ? 8.5 : second ? 5.3 : 0);
            writer.InsertToDB(&p);
        }
        return car;
    }
    Car::CCar Car(int id) const { return Car::CCarsRef(-999).ById(id); }
    static Site::CSite SiteOf(int id) {
        Site::CSitesRef sites(-1);
        return sites.ById(id);
    }
    // Saves the printout and checks that it has pages, that every text prints at its memo's own
    // size within its frame and the footer in 8-point memos; returns the pdftotext text.
    static std::string Save(const TfrReport& report, const std::string& module) {
        EXPECT_FALSE(report.PreparedPages().empty()) << module;
        for (const std::string& misfit : ::Test::PrintMisfits(report)) ADD_FAILURE() << module << ": " << misfit;
        const ::Test::CPrintSizes sizes = ::Test::PrintSizes(report);
        EXPECT_EQ(sizes.Footer, 8) << module;
        std::printf("print sizes %s: smallest %.2f pt, footer %.2f pt\n", module.c_str(), sizes.Smallest, sizes.Footer);
        const std::string file = ::Test::SaveReportPdf(report, module);
        EXPECT_FALSE(file.empty()) << module;
        return file.empty() ? std::string() : ::Test::PdfText(file);
    }
    static inline int m_Car = 0, m_Tanker = 0;
    double m_Day = 0;
    QWidget m_Panel;
};

TEST_F(FieldPdfs, ShiftStatsReport) {
    auto* form = new TfrmShiftStatsReport(&m_Panel);
    form->SetCar(Car(m_Car));
    form->SetPeriod(m_Day, m_Day + 2);
    form->ShowReport();
    const std::string text = Save(form->frReport, "ShiftStatsReport");
    EXPECT_NE(text.find("Самосвал (К777КК)"), std::string::npos) << text;
}

TEST_F(FieldPdfs, FleetSummaryReport) {
    auto* form = new TfrmAllCarsStatsReport(&m_Panel);
    form->SetPeriod(m_Day, m_Day + 2 - 1 / 86400000.0);
    form->ShowReport();
    const std::string text = Save(form->frReport, "FleetSummaryReport");
    EXPECT_NE(text.find("Самосвал (К777КК)"), std::string::npos) << text;
}

TEST_F(FieldPdfs, PaceWatch) {
    auto* form = new TfrmPaceWatch(&m_Panel);
    form->SetPeriod(m_Day, m_Day + 2);
    form->m_PrintGraphs = true;
    form->AddCar(m_Car);
    form->frReport.PrepareReport();
    const std::string text = Save(form->frReport, "PaceWatch");
    EXPECT_NE(text.find("Графики по Самосвал (К777КК)"), std::string::npos) << text;
}

TEST_F(FieldPdfs, Graphics) {
    TfrmGraphsReportOptionsDlg dialog(nullptr);
    dialog.SetPeriod(m_Day, m_Day + 1);
    auto sessions = dialog.CollectSessions();
    ASSERT_FALSE(sessions.empty());
    for (auto& s : sessions) s.Level = s.Speed = s.Engine = true;
    auto* form = new TfrmGraphsReport(&m_Panel);
    form->SetPeriod(m_Day, m_Day + 2);
    form->SetSessions({sessions.front()});
    form->ShowReport();
    const std::string text = Save(form->frReport, "Graphics");
    EXPECT_NE(text.find("Моточасы"), std::string::npos) << text;
}

TEST_F(FieldPdfs, Leadings) {
    auto* form = new TfrmLeadingsReport(&m_Panel);
    form->SetCar(Car(m_Car));
    form->SetPeriod(m_Day, m_Day + 2);
    form->ShowReport();
    EXPECT_FALSE(form->m_Leadings.empty());
    const std::string text = Save(form->frReport, "Leadings");
    EXPECT_EQ(text.find("Заправок и сливов не обнаружено"), std::string::npos) << text;
    // The summary, then a page per event: no page of the hidden message in between.
    EXPECT_EQ(form->frReport.PreparedPages().size(), 1 + form->m_Leadings.size() + form->m_Discharges.size());
    // An event's own graphs label their bottom axis at whole minutes on the top axis' times.
    for (const char* name : {"LLimitedFuelGraph", "LLimitedSpeedGraph", "DLimitedFuelGraph", "DLimitedSpeedGraph"}) {
        const Drawer::CChart& chart = form->Graph(name);
        const auto* axis = qobject_cast<const QDateTimeAxis*>(chart.Chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr) << name;
        std::set<QString> top;
        for (const Drawer::STimeLabel& label : chart.TopTimeLabels()) top.insert(label.Text.section('\n', 1));
        ASSERT_GE(top.size(), 2u) << name;
        const qint64 from = axis->min().toMSecsSinceEpoch(), to = axis->max().toMSecsSinceEpoch();
        const int ticks = axis->tickCount();
        ASSERT_GE(ticks, 2) << name;
        for (int k = 0; k < ticks; ++k) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(from + (to - from) * k / (ticks - 1));
            const QString text = at.toString("hh:mm:ss.zzz");
            EXPECT_EQ(at.time().second() * 1000 + at.time().msec(), 0) << name << " " << text.toStdString();
            // The top axis leaves out a label its chart's edge would cut; inside, one over each.
            if (k > 0 && k + 1 < ticks) {
                EXPECT_TRUE(top.count(at.toString("hh:mm"))) << name << " " << text.toStdString();
            }
        }
    }
}

TEST_F(FieldPdfs, TankerFills) {
    auto* form = new TfrmTankerFillsReport(&m_Panel);
    form->SetCar(Car(m_Tanker));
    form->SetPeriod(m_Day, m_Day + 1);
    form->ShowReport();
    const std::string text = Save(form->frReport, "TankerFills");
    EXPECT_NE(text.find("Итого:"), std::string::npos) << text;
}

TEST_F(FieldPdfs, HaltRoster) {
    TfrmStopoversOptionsDlg dialog(nullptr);
    dialog.show();
    for (int row = 0; row < dialog.tvSites->topLevelItemCount(); ++row)
        dialog.tvSites->topLevelItem(row)->setCheckState(0, Qt::Checked);
    dialog.btnDoReportClick();
    ASSERT_FALSE(dialog.m_Rows.empty());
    auto* form = new TfrmStopoversReport(&m_Panel);
    form->SetReportInfo(dialog.MakeReportInfo());
    form->ShowReport();
    const std::string text = Save(form->frReport, "HaltRoster");
    EXPECT_NE(text.find("Карьер"), std::string::npos) << text;
}

TEST_F(FieldPdfs, TripCountReport) {
    auto* form = new TripCount::TfrmShiftStatsReport(&m_Panel);
    form->SetStops({SiteOf(91), SiteOf(92), SiteOf(91)});
    form->SetCar(Car(m_Car));
    form->SetPeriod(m_Day, m_Day + 2);
    form->CalcTrips();
    form->ShowReport();
    EXPECT_EQ(form->m_Trips.size(), 8u);  // four runs a day
    Save(form->frReport, "TripCountReport");
}

TEST_F(FieldPdfs, WaybillReport) {
    TravelSheet::CTravelSheet sheet(7);
    sheet.SetName("Лист 7");
    sheet.SetCarId(m_Car);
    sheet.SetTravelId(95);
    sheet.SetPeriod(m_Day + 0.25, m_Day + 1.5);  // over midnight: times with their dates
    TfrmTravelReport form(nullptr);
    form.SetTravelSheet(sheet);
    form.Prepare();
    form.frReport.PrepareReport();
    const std::string text = Save(form.frReport, "WaybillReport");
    EXPECT_NE(text.find("Карьер"), std::string::npos) << text;
    // A time with its date wraps in its cell; the row grows with it.
    const auto& objects = form.frReport.PreparedPages().at(0).Objects;
    const auto quarry = std::find_if(objects.begin(), objects.end(),
                                     [](const TfrPreparedObject& o) { return o.Lines.value(0) == "Карьер"; });
    ASSERT_NE(quarry, objects.end());
    for (const TfrPreparedObject& o : objects)
        if (std::abs(o.Rect.top() - quarry->Rect.top()) < 0.01) {
            EXPECT_GE(o.Rect.height() + 0.01, o.Lines.size() * 14.0) << o.Lines.join('|').toStdString();
        }
}

}  // namespace
