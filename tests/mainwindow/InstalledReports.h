#pragma once
// The seat's reports folder and catalogue for a test of the main window's reports menu: the
// report modules built with the tests, installed into the test's database, and a user of the
// administration right (the users' actions report asks its user for it).
#include "foundation/Config/CommonConfig.h"
#include "foundation/Customs/Customs.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

namespace MainTest {

inline void InstallReports(const ::Test::CTempFolder& folder) {
    Customs::CCustoms::Instance().SetFileName(folder.File("Torvel.ini"));
    Customs::CCustoms::Instance().WriteString("Reports", "ReportDir", TORVEL_REPORTS_DIR);
    // The modules carry their own copy of the settings store: Qt's user scope, shared by all,
    // points at the test's folder.
    Registry::TRegIniFile::SetTestFolder({});
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.File("user")));
    Secure::CUser user(1, "Оператор");
    user.SetAccessWord(32);
    Secure::CAccessWarden::Instance().SetActiveUser(user);
    std::ostringstream out;
    ASSERT_EQ(PlugDeploy::Run({"-i", std::string(TORVEL_REPORTS_DIR) + "/*.rpl"}, out, false), 0) << out.str();
}

// The main window over the installed modules, in a folder of the test's own.
class CInstalledReportsFixture : public CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        ::Test::Exec("delete from Reports");
        InstallReports(m_Folder);
    }
    void TearDown() override {
        m_Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CMainFixture::TearDown();
    }
    // A car as AddFieldCar makes it, with field days in a row from `firstDay`, each a series of
    // its own.
    static int AddFieldTruck(const std::string& name, const std::string& regNumber, double firstDay, int days) {
        int tracker = 0;
        const int car = AddFieldCar(name, regNumber, firstDay, &tracker);
        for (int d = 1; d < days; ++d)
            AddFieldEvents(car, AddSeries(car, tracker, FieldDay(firstDay + d)), firstDay + d, car * 1000 + d * 50);
        return car;
    }
    // Waits while the events flow (bounded: a hang only, no timing).
    static bool WaitFor(const std::function<bool()>& state) {
        const QDeadlineTimer bound(std::chrono::minutes(3));
        while (!state()) {
            if (bound.hasExpired()) return false;
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        return true;
    }

    ::Test::CTempFolder m_Folder{"installed-reports"};
};

}  // namespace MainTest
