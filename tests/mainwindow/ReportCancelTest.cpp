// A report whose first dialog is cancelled leaves nothing in the main window: each container
// report run from the reports menu through the real modules, its dialog cancelled as an
// operator does, and the window's area holds the sub-windows it held before, the view that was
// active still active. A report that is no container (its own modal preview) leaves nothing
// either once its preview is closed.
#include "tests/mainwindow/InstalledReports.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/support/NextModal.h"
#include "tests/support/TempFolder.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Customs/Customs.h"
#include "domain/travelsheets/TravelSheet.h"
#include "station/reporthost/ReportInterface.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSet>
#include <QTest>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ReportCancel : public MainTest::CInstalledReportsFixture {
protected:

    std::vector<std::string> SubWindows() {
        std::vector<std::string> titles;
        for (QMdiSubWindow* sub : Main().MdiArea()->subWindowList())
            titles.push_back(sub->windowTitle().toStdString() + (sub->widget() ? "" : " (empty)"));
        return titles;
    }
    std::string ActiveSubWindow() {
        QMdiSubWindow* sub = Main().MdiArea()->currentSubWindow();
        return sub ? sub->windowTitle().toStdString() : "(none)";
    }
    // Six views in the area, "Карта маршрута" the active one: the area's own order would make
    // another active once a window above them closes.
    void OpenSixViews() {
        QMdiArea* area = Main().MdiArea();
        for (const char* title :
             {"Заправки и сливы", "Данные измерения", "Карта маршрута", "График топлива", "Стоянки", "Список сеансов"}) {
            auto* view = new QWidget;
            view->setWindowTitle(QString::fromUtf8(title));
            area->addSubWindow(view)->show();
        }
        area->setActiveSubWindow(area->subWindowList().at(2));
        Settle();
    }
    // What a row left is not the next row's: every sub-window but the six views goes.
    void CloseAllButViews(size_t views) {
        const QList<QMdiSubWindow*> subs = Main().MdiArea()->subWindowList();
        for (qsizetype i = static_cast<qsizetype>(views); i < subs.size(); ++i) subs[i]->close();
        SettleClose();
    }
    static bool ModuleLoaded(const std::string& name) {
        const std::string path = std::string(TORVEL_REPORTS_DIR) + "/" + name + ".rpl";
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return false;
        dlclose(handle);
        return true;
    }
    static std::vector<std::string> VisibleTopLevels() {
        std::vector<std::string> names;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !qobject_cast<QMenu*>(top)) names.push_back(top->objectName().toStdString());
        return names;
    }

    // Every widget alive now, shown or not.
    static QSet<QWidget*> AllWidgets() {
        const QWidgetList all = QApplication::allWidgets();
        return QSet<QWidget*>(all.begin(), all.end());
    }
    // The names of the widgets alive now that were not before. Only the name is read: the
    // class of a widget whose module is gone can no longer be asked.
    static std::vector<std::string> NewWidgets(const QSet<QWidget*>& before) {
        std::vector<std::string> names;
        for (QWidget* w : QApplication::allWidgets())
            if (!before.contains(w))
                names.push_back(w->objectName().isEmpty() ? "(unnamed)" : w->objectName().toStdString());
        return names;
    }
};

QAbstractButton* ButtonCaptioned(QWidget& dialog, const QString& caption) {
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption) return b;
    return nullptr;
}

// Every container report, through the menu item an operator chooses, its dialog cancelled by its
// cancel button, by Escape and by the ✕ of its title bar, with six views open.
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
    enum class EWay { Button, Escape, TitleBarClose };
    TfrmMain& w = Main();
    OpenSixViews();
    const std::vector<std::string> before = SubWindows();
    ASSERT_EQ(before.size(), 6u);
    ASSERT_EQ(ActiveSubWindow(), "Карта маршрута");
    for (const auto& row : rows)
        for (const EWay way : {EWay::Button, EWay::Escape, EWay::TitleBarClose}) {
            SCOPED_TRACE(std::string(row.Name) + (way == EWay::Button   ? ", cancel button"
                                                  : way == EWay::Escape ? ", Escape"
                                                                        : ", title bar's close"));
            w.RequestCarsRefresh(row.Tanker ? tanker : car, false);
            Settle();
            w.UpdateReportsMenu();
            QAction* item = ReportItem(row.Id);
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(item->text().toStdString(), row.Name);
            ASSERT_TRUE(item->isEnabled());
            std::string asked;
            std::vector<std::string> during;
            ::Test::OnNextModal([&](QWidget& dialog) {
                asked = dialog.windowTitle().toStdString();
                during = SubWindows();
                if (way == EWay::Escape) {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                } else if (way == EWay::TitleBarClose) {
                    // What the window manager's ✕ asks of the window.
                    dialog.close();
                    if (dialog.isVisible()) {
                        ADD_FAILURE() << "the title bar's close left the dialog open";
                        if (auto* d = qobject_cast<QDialog*>(&dialog)) d->reject();
                    }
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
            EXPECT_EQ(ActiveSubWindow(), "Карта маршрута");
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(top->isVisible() && dynamic_cast<TfrmReportContainer*>(top) != nullptr);
            CloseAllButViews(before.size());
        }
    // The six views side by side, the active one's title bar lit.
    w.MdiArea()->tileSubWindows();
    Settle();
    EXPECT_EQ(ActiveSubWindow(), "Карта маршрута");
    SaveScreenshot(w, "TfrmMain-ReportCancelled");
}

// The reports that are no container (the waybill 508 and the printed list 509, run by the host
// for a dialog or a view): their modal preview closed by Escape or by its title bar's ✕ leaves
// no window, shown or hidden (the report's own form is never shown), no sub-window and no
// module, and the active view stays active.
TEST_F(ReportCancel, AReportThatIsNoContainerLeavesNothingOnceItsPreviewCloses) {
    TfrmMain& w = Main();
    OpenSixViews();
    const std::vector<std::string> before = SubWindows();
    const std::vector<std::string> tops = VisibleTopLevels();
    ::Test::CScriptedPrompt prompt;
    const int car = AddCar("Газель", "А123ВС");
    ::Test::Exec("update or insert into Travels (IDs, Name, IsDirectory, OwnerDirId) values (71, 'Развоз', 0, 0) "
                 "matching (IDs)");
    TravelSheet::CTravelSheet sheet(5);
    sheet.SetName("Лист 5");
    sheet.SetCarId(car);
    sheet.SetTravelId(71);
    sheet.SetPeriod(Helper::Now().Val - 1, Helper::Now().Val);
    Report::CPrintListParams list;
    list.m_Caption = "Список машин";
    list.m_Columns = {"Машина", "Номер"};
    list.m_Widths = {60, 40};
    list.m_Rows = {{"Газель", "А123ВС"}, {"КамАЗ", "В456ОР"}};
    const struct {
        int Id;
        const char* Module;  // its file's name
        void* Data;
    } rows[] = {{508, "Путевой лист", &sheet}, {509, "Печать списка", &list}};
    for (const auto& row : rows)
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(row.Module) + (escape ? ", Escape" : ", title bar's close"));
            std::string shown;
            ::Test::OnNextModal([&](QWidget& preview) {
                shown = preview.objectName().toStdString();
                if (escape)
                    QTest::keyClick(&preview, Qt::Key_Escape);
                else
                    preview.close();
            });
            const QSet<QWidget*> widgets = AllWidgets();
            Report::CReportMgr manager;
            manager.Execute(row.Id, true, row.Data);
            SettleClose();
            EXPECT_EQ(shown, "frPreviewForm");
            EXPECT_EQ(NewWidgets(widgets), std::vector<std::string>{});
            EXPECT_EQ(SubWindows(), before);
            EXPECT_EQ(ActiveSubWindow(), "Карта маршрута");
            EXPECT_EQ(VisibleTopLevels(), tops);
            EXPECT_FALSE(ModuleLoaded(row.Module));
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }
    EXPECT_TRUE(prompt.Messages.empty()) << prompt.Messages.front().Text;
    w.MdiArea()->tileSubWindows();
    Settle();
    SaveScreenshot(w, "TfrmMain-PreviewClosed");
}

// A manager that goes while its report is open in the area (the main window's own goes last of
// all) lets the module go at once: the report's window leaves the area, its frame with it, and
// the view active before the report is active again.
TEST_F(ReportCancel, AReportWhoseManagerGoesFirstLeavesNoEmptyFrameInTheArea) {
    TfrmMain& w = Main();
    OpenSixViews();
    const std::vector<std::string> before = SubWindows();
    ::Test::CScriptedPrompt prompt;
    {
        Report::CReportMgr manager;
        ::Test::OnNextModal([](QWidget& dialog) {
            if (QAbstractButton* ok = ButtonCaptioned(dialog, QStringLiteral("Сформировать")))
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (auto* d = qobject_cast<QDialog*>(&dialog)) {
                ADD_FAILURE() << "no button Сформировать";
                d->accept();
            }
        });
        manager.Execute(505, false, nullptr);
        Settle();
        std::vector<std::string> open = before;
        open.push_back("Действия пользователей");
        ASSERT_EQ(SubWindows(), open);
        EXPECT_EQ(ActiveSubWindow(), "Действия пользователей");
        ASSERT_TRUE(ModuleLoaded("Действия пользователей"));
    }
    EXPECT_FALSE(ModuleLoaded("Действия пользователей"));
    SettleClose();
    EXPECT_EQ(SubWindows(), before);
    EXPECT_EQ(ActiveSubWindow(), "Карта маршрута");
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(dynamic_cast<TfrmReportContainer*>(widget), nullptr) << "a container left";
    EXPECT_TRUE(prompt.Messages.empty()) << prompt.Messages.front().Text;
    w.MdiArea()->tileSubWindows();
    Settle();
    SaveScreenshot(w, "TfrmMain-ReportManagerGone");
}

}  // namespace
