#pragma once
// Station fixture of the report host tests: a Torvel.ini of the test's own that names the folder
// of the report modules, an empty Reports table, and a look at the report containers left open.
// Header only: the support library does not link the report host.
#include "foundation/Customs/Customs.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Test {

class CReportHostFixture : public CStationFixture {
protected:
    void SetUp() override {
        CStationFixture::SetUp();
        PrepareAsStation();
    }
    // After CStationFixture::SetUp: the modules are looked for in `reportDir`, none registered.
    void UseReportDir(const std::string& reportDir) {
        m_Ini = std::make_unique<CTempFolder>();
        Customs::CCustoms::Instance().SetFileName(m_Ini->File("Torvel.ini"));
        Customs::CCustoms::Instance().WriteString("Reports", "ReportDir", reportDir);
        Exec(" delete from Reports ");
    }
    // UseReportDir, then every module of the folder entered into the catalogue by PlugDeploy
    // (the test program links torvel_plugdeploy).
    void InstallReports(const std::string& reportDir) {
        UseReportDir(reportDir);
        std::ostringstream out;
        ASSERT_EQ(PlugDeploy::Run({"-i", reportDir + "/*.rpl"}, out, false), 0) << out.str();
    }
    // The operator the reports name: Иванов Иван Иванович (login ivanov), with these rights.
    static void LogInOperator(unsigned long access) {
        Secure::CUser user(1, "ivanov");
        user.SetName("Иван", "Иванович", "Иванов");
        user.SetAccessWord(access);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
    }
    // Closing one container can free other windows, so the list is taken as guarded pointers first.
    static void CloseContainers() {
        std::vector<QPointer<QWidget>> containers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmReportContainer") containers.emplace_back(w);
        for (const QPointer<QWidget>& w : containers)
            if (w) w->close();
    }
    // Runs the queued events and deferred deletions a closing container leaves.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static std::vector<TfrmReportContainer*> Containers() {
        std::vector<TfrmReportContainer*> result;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = dynamic_cast<TfrmReportContainer*>(w); c && c->isVisible()) result.push_back(c);
        return result;
    }

    // A shown report's preview opens with the page's whole width in view and filling it: no
    // column cut at the right, no title cut, no page lost in a grey field.
    static void ExpectPageWidth(const QWidget& form) {
        const auto* preview = form.findChild<TfrPreview*>();
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->widget(), nullptr);
        const int pages = preview->widget()->width(), room = preview->viewport()->width();
        EXPECT_LE(pages, room) << "the page is cut at zoom " << preview->Zoom();
        EXPECT_GE(pages, room * 9 / 10) << "the page is small at zoom " << preview->Zoom();
    }

    std::unique_ptr<CTempFolder> m_Ini;
};

}  // namespace Test
