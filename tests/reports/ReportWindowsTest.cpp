// A report run from the main window's reports menu opens its container inside the main
// window's MDI area, maximised, beside the views; closing it leaves the area and the module.
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/widgets/ProgramIcons.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/mainwindow/f_Main.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/support/AllRights.h"
#include "tests/support/ActiveModal.h"
#include "tests/support/ReportHostFixture.h"
#include "tests/support/SqlHelpers.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

namespace {

QImage Picture(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

class ReportWindows : public ::Test::CReportHostFixture {
protected:
    void SetUp() override {
        CReportHostFixture::SetUp();
        UseReportDir(TORVEL_REPORTS_DIR);
        std::ostringstream out;
        ASSERT_EQ(PlugDeploy::Run({"-i", std::string(TORVEL_REPORTS_DIR) + "/*.rpl"}, out, false), 0) << out.str();
        Secure::CUser user(1, "ivanov");
        user.SetName("Иван", "Иванович", "Иванов");
        user.SetAccessWord(0xFFFFFFFF);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
        ::Test::GrantAllRights();
        TfrmMain::Hooks() = TfrmMain::CHooks{};
    }
    void TearDown() override {
        m_Main.reset();
        Settle();
        TfrmMain::Hooks() = TfrmMain::CHooks{};
    }
    std::unique_ptr<TfrmMain> m_Main;
};

TEST_F(ReportWindows, ReportFromTheMenuOpensInTheMainWindowsArea) {
    m_Main = std::make_unique<TfrmMain>();
    m_Main->resize(1200, 800);
    m_Main->show();
    Settle();
    m_Main->UpdateReportsMenu();
    QAction* journal = nullptr;
    for (QAction* a : m_Main->mnuReports->actions())
        if (a->data().toInt() == 505) journal = a;
    ASSERT_NE(journal, nullptr);
    ASSERT_TRUE(journal->isEnabled());
    bool asked = false;
    auto answer = std::make_shared<std::function<void()>>();
    *answer = [&asked, answer] {
        if (auto* dialog = dynamic_cast<TfrmPeriodDlg*>(::Test::ActiveModal())) {
            asked = true;
            dialog->accept();
            *answer = nullptr;
        } else {
            QTimer::singleShot(10, *answer);
        }
    };
    QTimer::singleShot(0, *answer);
    journal->trigger();
    Settle();
    ASSERT_TRUE(asked);
    // No window of its own: a maximised child of the area.
    EXPECT_TRUE(Containers().empty());
    QPointer<TfrmReportContainer> container;
    QMdiSubWindow* frame = nullptr;
    for (QMdiSubWindow* sub : m_Main->mdiArea->subWindowList())
        if (auto* c = dynamic_cast<TfrmReportContainer*>(sub->widget())) {
            container = c;
            frame = sub;
        }
    ASSERT_TRUE(container);
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(container->isVisible());
    EXPECT_NE(container->Panel1->findChild<QWidget*>("frmActionJournalReport"), nullptr);
    ExpectPageWidth(*container);
    // The report and its frame in the menu bar carry the program's icon.
    EXPECT_EQ(Picture(frame->windowIcon()), Picture(Helper::ProgramIcon("TorvelStation")));
    SaveScreenshot(*m_Main, "TfrmMain_Report");
    // Closing the report's window takes its frame out of the area.
    frame->close();
    Settle();
    EXPECT_FALSE(container);
    EXPECT_TRUE(m_Main->mdiArea->subWindowList().isEmpty());
}

}  // namespace
