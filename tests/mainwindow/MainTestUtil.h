#pragma once
// The main window's test fixture: a fresh database per suite, emptied before each test, the
// rights of a scripted user, no task thread, and a helper that lets the one-shot timers run.
#include "station/mainwindow/TaskStates.h"
#include "station/mainwindow/f_Main.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/AccessWarden.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <memory>
#include <set>

namespace MainTest {

struct CUserRights {
    // A constructor rather than an aggregate: GCC 12 warns of an uninitialised set in arrays of
    // aggregate rows that hold one.
    CUserRights(int userId = 1, std::set<int> denied = {}, unsigned long access = 0xFFFFFFFF)
        : UserId(userId), Denied(std::move(denied)), Access(access) {}
    int UserId;
    std::set<int> Denied;  // execute rights not granted
    unsigned long Access;  // access bits
    void Install() const {
        TfrmMain::CRights r;
        const CUserRights copy = *this;
        r.Refresh = [] {};
        r.UserId = [copy] { return copy.UserId; };
        r.IsAllowExecute = [copy](int id) { return copy.Denied.count(id) == 0; };
        r.IsAccess = [copy](unsigned long bit) { return (copy.Access & bit) != 0; };
        TfrmMain::SetRights(r);
    }
};

class CMainFixture : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        // Cached parameters of an earlier test (or database) must not answer for this one.
        static int day = 0;
        const double shift = ++day;
        Config::CConfigMgr::Instance().SetClock([shift] { return System::TDateTime(Helper::Now().Val + shift); });
        for (const char* table : {"Cars", "ActionJournal", "UserParams"})
            ::Test::Exec(std::string("delete from ") + table);
        Station::CTaskStates::SetSourceForTests([] { return std::set<int>(); });
        Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(1, "Оператор"));
        CUserRights{}.Install();
        TfrmMain::Hooks() = TfrmMain::CHooks{};
    }
    void TearDown() override {
        m_Main.reset();
        TfrmMain::Hooks() = TfrmMain::CHooks{};
        ::Test::CStationFixture::TearDown();
    }

    TfrmMain& Main() {
        if (!m_Main) {
            m_Main = std::make_unique<TfrmMain>();
            m_Main->resize(1100, 700);
            m_Main->show();
            Settle();
        }
        return *m_Main;
    }
    void Reopen() {
        m_Main.reset();
        Main();
    }
    // The window on the car, its series chosen in the series list when it is the only one;
    // returns how many the list holds.
    int ChooseOnlySeries(TfrmMain& w, int car) {
        w.RequestCarsRefresh(car, false);
        Settle();
        const int series = w.lvSessions->topLevelItemCount();
        if (series != 1) return series;
        w.lvSessions->topLevelItem(0)->setSelected(true);
        Settle();
        return series;
    }

    // Lets the pending one-shot timers of the window fire: waits until none is left, bounded by
    // minutes only to catch a hang (no timing assertion).
    void Settle() {
        const QDeadlineTimer bound(std::chrono::minutes(2));
        while (!bound.hasExpired()) {
            QCoreApplication::processEvents();
            if (!m_Main) return;
            if (!m_Main->tmRefreshCars->isActive() && !m_Main->tmRefreshSessions->isActive() &&
                !m_Main->tmSelectSessionsItemBugFix->isActive())
                break;
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
    }

    // The reports menu's item of a report module.
    QAction* ReportItem(int id) {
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

    static long long Journal(int type) {
        return ::Test::Count("from ActionJournal where ActionType = " + std::to_string(type));
    }
    static std::vector<std::string> JournalTexts(int type) {
        return ::Test::Column("select Descript from ActionJournal where ActionType = " + std::to_string(type) +
                              " order by IDs");
    }

    std::unique_ptr<TfrmMain> m_Main;
};

}  // namespace MainTest
