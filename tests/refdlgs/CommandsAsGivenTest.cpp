// The time-scheme grid as an operator leaves it: an editor opened on the empty row and left
// without a time stores no shift; a midnight typed there is stored.
#include "station/refdialogs/f_TimeSchemeDlg.h"

#include "domain/timeschemes/TimeScheme.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Log/LogMgr.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TypedKeys.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Opens an editor on the empty first row of the time-scheme grid, leaves it in several ways and
// checks what reaches TimeSchemes and ActionJournal. Each pass has its own car, transaction,
// scheme and dialog, and the stored rows are read back by car after the commit. Input goes through
// real mouse and key events, so the window must be active and the focus must move from the grid to
// the editor and back.
class CommandsAsGiven : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        CStationFixture::SetUp();
        // The user source is global, so TearDown takes it away again.
        Log::CLogMgr::SetActiveUserSource([] { return 1; });
    }
    void TearDown() override { Log::CLogMgr::SetActiveUserSource(nullptr); }
    static std::vector<std::string> Stored(int car) {
        return ::Test::Column("select BeginTime from TimeSchemes where CarId = " + std::to_string(car));
    }
};

TEST_F(CommandsAsGiven, AnEmptyRowLeftUntouchedStoresNothing) {
    using TWay = std::function<void(QTableWidget*)>;
    auto cell = [](QTableWidget* t, int column) { return t->visualItemRect(t->item(0, column)).center(); };
    // The focus widget is looked up when the key is sent, not when the table of ways is built: F2
    // reaches the grid, while Enter or Tab reaches the editor it opened.
    auto key = [](Qt::Key k) { return [k](QTableWidget*) { QTest::keyClick(QApplication::focusWidget(), k); }; };
    // Three ways type nothing and must store nothing. The last types 00:00:00, which must count as
    // a time and not as an empty cell.
    const struct {
        const char* Name;
        TWay Open, Leave;
        std::string Typed;
        std::vector<std::string> Stored;
    } ways[] = {
        {"double click, Enter",
         [&](QTableWidget* t) {
             QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell(t, 0));
             QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell(t, 0));
         },
         key(Qt::Key_Return), "", {}},
        {"F2, Tab", key(Qt::Key_F2), key(Qt::Key_Tab), "", {}},
        {"F2, a click beside it",
         key(Qt::Key_F2), [&](QTableWidget* t) { QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell(t, 1)); },
         "", {}},
        {"midnight typed", key(Qt::Key_F2), key(Qt::Key_Return), "00:00:00", {"00:00:00"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        // The index of the way, 0 to 3, gives each car a different number.
        const int car = AddCar(std::string("Схема: ") + way.Name, "С" + std::to_string(&way - ways) + "С");
        const long long journal = ::Test::Count("from ActionJournal where ActionType = 202");
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        // The dialog is given a pointer to the scheme, so the scheme is declared first and
        // outlives it.
        TimeScheme::CTimeScheme scheme(car);
        TfrmTimeSchemeDlg dlg;
        dlg.SetTimeScheme(&scheme);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        dlg.sgTable->setFocus();
        dlg.sgTable->setCurrentCell(0, 0);
        way.Open(dlg.sgTable);
        // If the grid still had the focus, the typed keys would go to it and the pass would prove
        // nothing.
        ASSERT_NE(QApplication::focusWidget(), dlg.sgTable) << "no editor opened";
        ::Test::TypeKeys(QApplication::focusWidget(), QString::fromStdString(way.Typed));
        way.Leave(dlg.sgTable);
        QCoreApplication::processEvents();  // the delegate commits after the editor is left
        if (way.Typed.empty()) {
            EXPECT_EQ(dlg.sgTable->item(0, 0)->text().toStdString(), "");
            EXPECT_FALSE(dlg.btnApply->isEnabled());
            ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmTimeSchemeDlg-emptyRow");
        }
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        transaction->Commit();
        transaction.reset();
        std::vector<std::string> stored;
        // Takes the 8 characters after the first space. Without a space, npos + 1 wraps to 0 and
        // the text is read from its start.
        for (const std::string& t : Stored(car)) stored.push_back(t.substr(t.find(' ') + 1, 8));  // the time of day
        EXPECT_EQ(stored, way.Stored);
        // The count is compared with the one taken before the dialog, so earlier journal rows do
        // not matter; a stored shift adds exactly one.
        EXPECT_EQ(::Test::Count("from ActionJournal where ActionType = 202"), journal + (way.Stored.empty() ? 0 : 1));
    }
}

}  // namespace
