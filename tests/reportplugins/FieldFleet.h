#pragma once
// Two days of a dump truck as its tracker records them (FieldDay), a fuel tanker dispensing twice
// a day, the sites of base and quarry and a route between them: the data every plug-in report
// prints from in the field checks.
#include "domain/cars/CarsRef.h"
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
#include "reports/waybill/f_TravelReport.h"
#include "station/document/TorvelDoc.h"
#include "tests/reportplugins/FieldDay.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/PrintFit.h"
#include "tests/support/WidgetApp.h"

#include <QLocale>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <string>

namespace PluginTest {

class CFieldFleet : public CPluginFixture {
protected:
    // Each suite has a database of its own: its cars are made anew.
    static void SetUpTestSuite() {
        CPluginFixture::SetUpTestSuite();
        m_Car = m_Tanker = 0;
    }
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        if (m_Car == 0) {
            m_Car = AddCar("Самосвал", "К777КК");
            const int tracker = AddTracker(m_Car, "6001");
            double fuel = 0;
            AddSeries(m_Car, tracker, ::PluginTest::FieldDay<CPoint>({m_Day, 180, 120, 60, 2, 11}, &fuel));
            AddSeries(m_Car, tracker, ::PluginTest::FieldDay<CPoint>({m_Day + 1, fuel, 95, 45, 3, 12}));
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
        ShowTwoDays(m_Day, m_Car);
        UseRussianDesktop();
    }
    static void AddSite(int id, const char* name, double lon) {
        Exec(" insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values (" +
             std::to_string(id) + ", '" + name + "', 0, " + std::to_string(kFieldLat) + ", " +
             std::to_string(lon) + ", 300, 0) ");
    }
    // The base, the quarry and a shop the truck never visits; a route base, quarry, shop, base.
    static void AddSites() {
        Exec(" delete from Sites ");
        AddSite(91, "База", kFieldBaseLon);
        AddSite(92, "Карьер", kFieldQuarryLon);
        AddSite(93, "Магазин", kFieldBaseLon - 20);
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
            p.SetLatitude(kFieldLat);
            p.SetLongitude(kFieldBaseLon);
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
    // The reports as the field checks print them, each shown on the fixture's panel (which
    // owns the windows): the truck over both days, the Graphics report over the first day's
    // series, the stop list at every site.
    TfrmShiftStatsReport* ShiftStats() {
        auto* form = new TfrmShiftStatsReport(&m_Panel);
        form->SetCar(Car(m_Car));
        form->SetPeriod(m_Day, m_Day + 2);
        form->ShowReport();
        return form;
    }
    TfrmAllCarsStatsReport* FleetSummary() {
        auto* form = new TfrmAllCarsStatsReport(&m_Panel);
        form->SetPeriod(m_Day, m_Day + 2 - 1 / 86400000.0);
        form->ShowReport();
        return form;
    }
    TfrmPaceWatch* PaceWatchWithGraphs() {
        auto* form = new TfrmPaceWatch(&m_Panel);
        form->SetPeriod(m_Day, m_Day + 2);
        form->m_PrintGraphs = true;
        form->AddCar(m_Car);
        form->frReport.PrepareReport();
        return form;
    }
    TfrmGraphsReport* GraphsOfTheFirstSeries() {
        TfrmGraphsReportOptionsDlg dialog(nullptr);
        dialog.SetPeriod(m_Day, m_Day + 1);
        auto sessions = dialog.CollectSessions();
        EXPECT_FALSE(sessions.empty());
        for (auto& s : sessions) s.Level = s.Speed = s.Engine = true;
        auto* form = new TfrmGraphsReport(&m_Panel);
        form->SetPeriod(m_Day, m_Day + 2);
        if (!sessions.empty()) form->SetSessions({sessions.front()});
        form->ShowReport();
        return form;
    }
    TfrmLeadingsReport* Leadings() {
        auto* form = new TfrmLeadingsReport(&m_Panel);
        form->SetCar(Car(m_Car));
        form->SetPeriod(m_Day, m_Day + 2);
        form->ShowReport();
        return form;
    }
    TfrmStopoversReport* StopList() {
        TfrmStopoversOptionsDlg dialog(nullptr);
        dialog.show();
        for (int row = 0; row < dialog.tvSites->topLevelItemCount(); ++row)
            dialog.tvSites->topLevelItem(row)->setCheckState(0, Qt::Checked);
        dialog.btnDoReportClick();
        EXPECT_FALSE(dialog.m_Rows.empty());
        auto* form = new TfrmStopoversReport(&m_Panel);
        form->SetReportInfo(dialog.MakeReportInfo());
        form->ShowReport();
        return form;
    }
    // The route base, quarry, shop, base from 06:00 to the next day's noon: over midnight,
    // times with their dates.
    void PrepareWaybill(TfrmTravelReport& form) {
        TravelSheet::CTravelSheet sheet(7);
        sheet.SetName("Лист 7");
        sheet.SetCarId(m_Car);
        sheet.SetTravelId(95);
        sheet.SetPeriod(m_Day + 0.25, m_Day + 1.5);
        form.SetTravelSheet(sheet);
        form.Prepare();
        form.frReport.PrepareReport();
    }
    static inline int m_Car = 0, m_Tanker = 0;
    double m_Day = 0;
    QWidget m_Panel;
};

}  // namespace PluginTest
