#pragma once
// The report plug-ins' test fixture: the station fixture, the modules installed by PlugDeploy
// into a fresh catalogue, a logged-in user and the helpers to drive a module through the host.
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"
#include "station/document/TorvelDoc.h"
#include "tests/reportengine/PdfText.h"
#include "tests/support/NextModal.h"
#include "tests/support/ReportHostFixture.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetApp.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include "foundation/Config/CommonConfig.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace PluginTest {

using ::Test::OnNextModal;

class CPluginFixture : public ::Test::CReportHostFixture {
protected:
    void SetUp() override {
        CReportHostFixture::SetUp();
        m_Folder = std::make_unique<::Test::CTempFolder>();
        UseReportDir(TORVEL_REPORTS_DIR);
        // The modules carry their own copy of the settings store, which knows nothing of the
        // fixture's test folder: point Qt's user scope, shared by all, at a folder of the test.
        Registry::TRegIniFile::SetTestFolder({});
        // Each suite has a database of its own with the same car ids: no parameters cached
        // from the previous one.
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_Folder->File("user")));
        std::ostringstream out;
        ASSERT_EQ(PlugDeploy::Run({"-i", std::string(TORVEL_REPORTS_DIR) + "/*.rpl"}, out, false), 0) << out.str();
        Secure::CUser user(1, "ivanov");
        user.SetName("Иван", "Иванович", "Иванов");
        user.SetAccessWord(32 | 128);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
    }
    void TearDown() override {
        CloseContainers();
        Settle();
        if (m_RussianDesktop) QLocale::setDefault(::Test::OperatorLocale());
    }
    // The reports' usual period, the two days from `day`, with `car` chosen (0: none).
    static void ShowTwoDays(double day, int car) {
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        doc.UserCars().Refresh();
        doc.SetPeriod(day, day + 2 - 1 / 86400000.0);
        if (car != 0) doc.SelectCar(car);
    }
    // A Russian desktop, the decimal comma, till the test's end.
    void UseRussianDesktop() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        m_RussianDesktop = true;
    }
    static void Exec(const std::string& statement) { ::Test::Exec(statement); }
    // The report window of the one open container, the container shown at width x height and
    // settled; null when there is not exactly one container or it holds no report window.
    static TfrmMDIReport* ShownReport(int width, int height) {
        auto containers = Containers();
        EXPECT_EQ(containers.size(), 1u);
        if (containers.size() != 1u) return nullptr;
        auto* form = containers[0]->Panel1->findChild<TfrmMDIReport*>();
        if (!form) return nullptr;
        containers[0]->showNormal();
        containers[0]->resize(width, height);
        Settle();
        ExpectPageWidth(*form);
        return form;
    }
    // Closes the containers ShownReport looked at (CloseContainers walks every top-level
    // window, some of which the closing container frees).
    static void CloseShownReport() {
        for (TfrmReportContainer* container : Containers()) container->close();
    }
    // The report's prepared pages exported to PDF and read back by pdftotext -layout.
    std::string PdfOf(TfrReport& report, const std::string& name) {
        const std::string pdf = m_Folder->File(name + ".pdf");
        EXPECT_TRUE(report.Export(pdf, TfrExportFormat::Pdf));
        return ::Test::PdfText(pdf);
    }
    // A car driving two days of minute points (SampleDay: stops at 10:00 and 14:00, a 40 l
    // fill-up at 12:00 of each day), the second day with a drain of 37.4 l at 14:10 while it
    // stands; stops of 5 minutes within 50 m, and the engine taken from the motion.
    static int AddDrivingCar(const std::string& name, const std::string& number, double day) {
        const int car = AddCar(name, number);
        const int tracker = AddTracker(car, std::to_string(1000 + car));
        auto points = SampleDay(day);
        auto second = SampleDay(day + 1);
        for (auto& p : second)
            if (p.Time >= day + 1 + (14 * 60 + 10) / 1440.0) p.Fuel1 -= 37.4;
        points.insert(points.end(), second.begin(), second.end());
        AddSeries(car, tracker, points);
        Alg::CStopoverParams stop;
        stop.m_MinDuration = Helper::EncodeTime(0, 5, 0, 0);
        stop.m_Radius = 50;
        Config::CConfigMgr::Instance().SetCarParams(car, Alg::CStopoverParams::BaseConfig, stop.Params(), nullptr);
        // The fixture's points carry no ignition input, and minute points need no drift check.
        Config::CConfigMgr::Instance().SetCarParams(car, 0, {{28, "4"}, {21, "0"}, {23, "0"}}, nullptr);
        // Fill-ups and drains from the measured level, drains to a tenth of a litre.
        Config::CConfigMgr::Instance().SetCarParams(car, 1000, {{7, "0"}}, nullptr);
        Config::CConfigMgr::Instance().SetCarParams(car, 1100, {{7, "0"}, {3, "0.1"}}, nullptr);
        return car;
    }
    std::unique_ptr<::Test::CTempFolder> m_Folder;
    bool m_RussianDesktop = false;
};

}  // namespace PluginTest
