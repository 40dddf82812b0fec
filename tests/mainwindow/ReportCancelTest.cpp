// A report whose first dialog is cancelled leaves nothing in the main window: each container
// report run from the reports menu through the real modules, its dialog cancelled as an
// operator does, and the window's area holds the sub-windows it held before.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/support/NextModal.h"
#include "tests/support/TempFolder.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Customs/Customs.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

class ReportCancel : public MainTest::CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        Customs::CCustoms::Instance().SetFileName(m_Folder.File("Torvel.ini"));
        Customs::CCustoms::Instance().WriteString("Reports", "ReportDir", TORVEL_REPORTS_DIR);
        // The modules carry their own copy of the settings store: Qt's user scope, shared by
        // all, points at the test's folder.
        Registry::TRegIniFile::SetTestFolder({});
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_Folder.File("user")));
        // The users' actions report asks its user for the administration right itself.
        Secure::CUser user(1, "Оператор");
        user.SetAccessWord(32);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
        ::Test::Exec("delete from Reports");
        std::ostringstream out;
        ASSERT_EQ(PlugDeploy::Run({"-i", std::string(TORVEL_REPORTS_DIR) + "/*.rpl"}, out, false), 0) << out.str();
    }
    void TearDown() override {
        m_Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CMainFixture::TearDown();
    }

    QAction* Item(int id) {
        for (QAction* a : Main().ReportsMenu()->actions())
            if (a->data().toInt() == id) return a;
        return nullptr;
    }
    // The closing container's queued close and the deletions it leaves.
    void SettleClose() {
        Settle();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::vector<std::string> SubWindows() {
        std::vector<std::string> titles;
        for (QMdiSubWindow* sub : Main().MdiArea()->subWindowList())
            titles.push_back(sub->windowTitle().toStdString() + (sub->widget() ? "" : " (empty)"));
        return titles;
    }

    ::Test::CTempFolder m_Folder{"report-cancel"};
};

QAbstractButton* ButtonCaptioned(QWidget& dialog, const QString& caption) {
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption) return b;
    return nullptr;
}

// Every container report, through the menu item an operator chooses, its dialog cancelled by its
// cancel button and by Escape.
TEST_F(ReportCancel, EveryContainerReportsCancelledDialogLeavesNoSubWindow) {
    const int car = AddCar("Газель", "А123ВС");
    AddTracker(car, "1001");
    const int tanker = AddCar("Бензовоз", "В456ОР");
    const int pump = AddTracker(tanker, "1002");
    ::Test::Exec(
        "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
        "DeviceParamsIdGen, " +
        std::to_string(pump) + ", 1002, '1')");
    const struct {
        int Id;
        const char* Name;
        const char* Dialog;  // its caption
        const char* Cancel;  // its cancel button's caption
        bool Tanker;         // run with the tanker selected
    } rows[] = {
        {501, "Посменный отчёт", "Выберите период отчёта", "Отмена", false},
        {502, "Общий отчёт по машинам", "Выберите период отчёта", "Отмена", false},
        {503, "Скоростной отчёт", "Отчёт по скорости", "Отмена", false},
        {504, "Графики", "Параметры отчёта", "Отмена", false},
        {505, "Действия пользователей", "Выберите период отчёта", "Отмена", false},
        {506, "Заправки и сливы", "Выберите период отчёта", "Отмена", false},
        {507, "Заправки бензовоза", "Выберите период отчёта", "Отмена", true},
        {510, "Список остановок", "Выберите параметры отчёта списка остановок", "Выход", false},
        {511, "Подсчёт рейсов", "Подсчёт количества рейсов", "Отмена", false},
    };
    TfrmMain& w = Main();
    const std::vector<std::string> before = SubWindows();
    for (const auto& row : rows)
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(row.Name) + (escape ? ", Escape" : ", cancel button"));
            w.RequestCarsRefresh(row.Tanker ? tanker : car, false);
            Settle();
            w.UpdateReportsMenu();
            QAction* item = Item(row.Id);
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(item->text().toStdString(), row.Name);
            ASSERT_TRUE(item->isEnabled());
            std::string asked;
            std::vector<std::string> during;
            ::Test::OnNextModal([&](QWidget& dialog) {
                asked = dialog.windowTitle().toStdString();
                during = SubWindows();
                if (escape) {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                } else if (QAbstractButton* cancel = ButtonCaptioned(dialog, QString::fromUtf8(row.Cancel))) {
                    QTest::mouseClick(cancel, Qt::LeftButton);
                } else {
                    ADD_FAILURE() << "no button " << row.Cancel;
                    if (auto* d = qobject_cast<QDialog*>(&dialog)) d->reject();
                }
            });
            item->trigger();
            SettleClose();
            EXPECT_EQ(asked, row.Dialog);
            // While the dialog was open the report's window stood in the area.
            EXPECT_EQ(during.size(), before.size() + 1);
            EXPECT_EQ(SubWindows(), before);
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(top->isVisible() && dynamic_cast<TfrmReportContainer*>(top) != nullptr);
            // What a row left is not the next row's.
            w.MdiArea()->closeAllSubWindows();
            SettleClose();
        }
    SaveScreenshot(w, "TfrmMain-ReportCancelled");
}

}  // namespace
