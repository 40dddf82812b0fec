#pragma once
// The report plug-ins' test fixture: the station fixture, the modules installed by PlugDeploy
// into a fresh catalogue, a logged-in user and the helpers to drive a module through the host.
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/accesswarden/AccessWarden.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/reportengine/Report.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/reportengine/PdfText.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace PluginTest {

// Runs `action` on the modal window that opens next, once the event loop gets there.
inline void OnNextModal(std::function<void(QWidget&)> action, QWidget* except = nullptr) {
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt, except] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != except) {
            action(*modal);
            *attempt = nullptr;  // break the cycle
        } else {
            QTimer::singleShot(10, *attempt);
        }
    };
    QTimer::singleShot(0, *attempt);
}

class CPluginFixture : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        CStationFixture::SetUp();
        m_Folder = std::make_unique<::Test::CTempFolder>();
        Customs::CCustoms::Instance().SetFileName(m_Folder->File("Torvel.ini"));
        Customs::CCustoms::Instance().WriteString("Reports", "ReportDir", TORVEL_REPORTS_DIR);
        Exec(" delete from Reports ");
        std::ostringstream out;
        ASSERT_EQ(PlugDeploy::Run({"-i", std::string(TORVEL_REPORTS_DIR) + "/*.rpl"}, out, false), 0) << out.str();
        Secure::CUser user(1, "ivanov");
        user.SetName("Иван", "Иванович", "Иванов");
        user.SetAccessWord(32 | 128);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmReportContainer") w->close();
        Settle();
    }
    static void Exec(const std::string& statement) {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        auto tr = c->WriteTransaction();
        TIBSQL sql(tr->IBTransaction());
        sql.SetSQL(statement);
        sql.ExecQuery();
        tr->Commit();
    }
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
    // The report's prepared pages exported to PDF and read back by pdftotext -layout.
    std::string PdfOf(TfrReport& report, const std::string& name) {
        const std::string pdf = m_Folder->File(name + ".pdf");
        EXPECT_TRUE(report.Export(pdf, TfrExportFormat::Pdf));
        return ::Test::PdfText(pdf);
    }
    std::unique_ptr<::Test::CTempFolder> m_Folder;
};

}  // namespace PluginTest
