// The archive dialog: the period choice, the lists, moves both ways, removal with its rights and
// confirmations, the all-cars mode with a break, and the log's bound.
#include "MaintFixture.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/ArchivePeriod.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/TextFit.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "foundation/widgets/CloseOnSignal.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace {

using System::TDateTime;

// Adds the day number and the fraction of the day, so the result can be compared and averaged as
// one number.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, mi, s, ms).Val;
}

// Checks the two pure functions behind the dialog's period choice, with a fixed "now" so that the
// expected dates do not depend on the day of the run.
TEST(ArchivePeriod, ChoicesAndSeriesInside) {
    // The months are counted as 30 days each: 31 May less 30 days is 1 May, and less 90 days is 2
    // March. Calendar months would end at 30 April and 29 February. The bound is the last
    // millisecond of that day, and a start of 0.0 leaves the period open towards the past.
    const TDateTime now = At(2024, 5, 31, 10);
    const struct {
        const char* Name;
        Alg::EArchiveChoice Choice;
        TDateTime From, To;
    } periods[] = {
        {"older than a month", Alg::EArchiveChoice::OlderThan1Month, 0.0, At(2024, 5, 1, 23, 59, 59, 999)},
        {"older than three months", Alg::EArchiveChoice::OlderThan3Months, 0.0, At(2024, 3, 2, 23, 59, 59, 999)},
        {"period", Alg::EArchiveChoice::Period, At(2024, 3, 10), At(2024, 3, 12, 23, 59, 59, 999)},
    };
    for (const auto& p : periods) {
        TDateTime from, to;
        // The two dates carry clock times, 15:00 and 08:00, to show that these are dropped: the
        // period runs from midnight of the first day to the end of the last. For the "older than"
        // choices the dates have no effect.
        Alg::ArchivePeriod(p.Choice, now, At(2024, 3, 10, 15), At(2024, 3, 12, 8), from, to);
        // The tolerance is in days: 1e-9 is about 0.09 ms, so an end of day that is off by a
        // single millisecond still fails.
        EXPECT_NEAR(from.Val, p.From.Val, 1e-9) << p.Name;
        EXPECT_NEAR(to.Val, p.To.Val, 1e-9) << p.Name;
    }
    // A series counts as inside only when both its ends are. One that ends at 00:00 on 2 May is a
    // millisecond too late for a period ending on 1 May, and one from 22:00 on 9 March to 03:00 on
    // 10 March begins too early, although it overlaps the period.
    const struct {
        const char* Name;
        TDateTime SeriesFrom, SeriesTo, From, To;
        bool Inside;
    } series[] = {
        {"ends at 23:00 of the last day", At(2024, 4, 30), At(2024, 5, 1, 23), 0.0, At(2024, 5, 1, 23, 59, 59, 999),
         true},
        {"ends at 00:00 of the next day", At(2024, 4, 30), At(2024, 5, 2), 0.0, At(2024, 5, 1, 23, 59, 59, 999), false},
        {"begins before the period", At(2024, 3, 9, 22), At(2024, 3, 10, 3), At(2024, 3, 10),
         At(2024, 3, 12, 23, 59, 59, 999), false},
        {"last evening of the period", At(2024, 3, 12, 20), At(2024, 3, 12, 23, 59), At(2024, 3, 10),
         At(2024, 3, 12, 23, 59, 59, 999), true},
    };
    for (const auto& s : series)
        EXPECT_EQ(Alg::SeriesInPeriod(s.SeriesFrom, s.SeriesTo, s.From, s.To), s.Inside) << s.Name;
}

// Fixture of the dialog tests: an operator who may both change and delete data, and a fresh
// document. A test selects its car in the document before it builds the dialog, as the dialog
// takes the title and the lists from that car. Rights are narrowed through SetAccess.
class MoveDataToArcDlgTest : public MaintTest::CMaintTest {
protected:
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        SetAccess(Secure::AccessDeleteData | Secure::AccessChangeData);
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    }
    // The warden is one instance for the whole process, so the operator's rights would otherwise
    // outlive the test.
    void TearDown() override { Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser()); }
    // Replaces the active user as a whole: the word given is the full set of rights, not an
    // addition to the earlier ones.
    static void SetAccess(unsigned long word) {
        Secure::CUser user(1, "operator");
        user.SetAccessWord(word);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
    }
    // A series of the car from..to with a few points, received at recv.
    static int Series(int car, int tracker, const TDateTime& from, const TDateTime& to, const TDateTime& recv) {
        // Points at the start, the middle and the end are enough to give the series its bounds.
        // The receive date is then written straight into the table, so that the second column of
        // the lists has a known text.
        const int id = AddSeries(car, tracker, {{from.Val, 0, 0}, {(from.Val + to.Val) / 2, 0, 0}, {to.Val, 0, 0}});
        ::Test::Exec("update DataSessions set RecvDate = '" + Helper::DateTimeToText(recv) +
                     "' where IDs = " + std::to_string(id));
        return id;
    }
    // Joins the two columns of each row, so that one comparison covers the number of rows, their
    // order and both texts.
    static std::vector<std::string> Texts(QTreeWidget* list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts.push_back(list->topLevelItem(i)->text(0).toStdString() + " | " +
                            list->topLevelItem(i)->text(1).toStdString());
        return texts;
    }
    // Held by pointer because it is made only after the base fixture is set up, and because the
    // signal test must drop it before it closes the database connections.
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
};

// Takes one series through the full round trip and checks the three places that must agree after
// each move: the lists, the stored row and the journal.
TEST_F(MoveDataToArcDlgTest, ASeriesMovesToTheArchiveAndBack) {
    const int car = AddCar("Газель", "А123");
    const int tracker = AddTracker(car, "750001");
    const int id = Series(car, tracker, At(2024, 3, 1, 8), At(2024, 3, 1, 17, 30), At(2024, 3, 2, 9, 15));
    m_Doc->SelectCar(car);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Работа с архивом данных по машине Газель");
    const std::vector<std::string> row{"01.03.24 08:00 - 01.03.24 17:30 | 02.03.24 09:15"};
    EXPECT_EQ(Texts(dlg.lvInData), row);
    EXPECT_TRUE(Texts(dlg.lvInArc).empty());
    // The user has the right to move data, so it is the missing selection alone that keeps the
    // button off.
    EXPECT_FALSE(dlg.btnMoveToArc->isEnabled());
    dlg.lvInData->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dlg.btnMoveToArc->isEnabled());
    // The texts can be checked for cutting only when the window is laid out, so it is shown and
    // its pending events are handled first.
    dlg.show();
    QCoreApplication::processEvents();
    for (const QTreeWidget* list : {dlg.lvInData, dlg.lvInArc})
        EXPECT_TRUE(::Test::CutTexts(*list).empty()) << ::testing::PrintToString(::Test::CutTexts(*list));
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmMoveDataToArcDlg");
    dlg.btnMoveToArc->click();
    EXPECT_EQ(Texts(dlg.lvInArc), row);
    EXPECT_TRUE(Texts(dlg.lvInData).empty());
    // The archive time is what marks a series as archived: it is filled by the move there and null
    // for a live series. The other tests count archived series by it.
    EXPECT_NE(::Test::Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(id)), "");
    dlg.lvInArc->topLevelItem(0)->setSelected(true);
    dlg.btnMoveToData->click();
    EXPECT_EQ(Texts(dlg.lvInData), row);
    // The two directions are journalled under different types, 502 into the archive and 503 back,
    // so the return move adds no second row here.
    EXPECT_EQ(Journal(502),
              (std::vector<std::string>{
                  "Перенос серии измерений 01.03.24 08:00 - 01.03.24 17:30 для машины Газель (А123) в архив"}));
    EXPECT_EQ(Journal(503).size(), 1u);
    // One line for each of the two moves.
    EXPECT_EQ(dlg.lbLog->count(), 2);
    // No selection: the lists are only rebuilt.
    dlg.btnMoveToArcClick(TfrmMoveDataToArcDlg::TagToArc);
    EXPECT_EQ(Texts(dlg.lvInData), row);
    EXPECT_FALSE(dlg.btnMoveToArc->isEnabled());
    EXPECT_FALSE(dlg.btnMoveToData->isEnabled());
    // Removal from the archive depends on the delete right, which this user has, and not on a
    // selection.
    EXPECT_TRUE(dlg.btnRemoveArcData->isEnabled());
}

// After a move the lists are filled again with nothing selected: each move button is enabled
// by a selection on its own side only (or by the all-cars mode), never by the end of a move;
// the removal buttons by the right alone.
TEST_F(MoveDataToArcDlgTest, MoveButtonsFollowTheSelectionAfterAMove) {
    const int car = AddCar("Бортовой", "М555");
    const int tracker = AddTracker(car, "750041");
    for (int day = 1; day <= 3; ++day) AddSeries(car, tracker, SampleDay(At(2026, 10, day).Val));
    m_Doc->SelectCar(car);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The all-cars mode works on a period that holds nothing.
    QTest::mouseClick(dlg.rbPeriod, Qt::LeftButton, {}, QPoint(4, dlg.rbPeriod->height() / 2));
    // The October 2026 series lie far outside these dates. Moves by selection are not held back by
    // the period, so the hand-picked days below still move, while the all-cars move finds nothing.
    dlg.dtFrom->setDate(QDate(1990, 1, 1));
    dlg.dtTo->setDate(QDate(1990, 1, 2));
    // Item views take mouse events on their viewport, so the click goes there, at the centre of
    // the row. The row must exist at the moment of the click, as the lists are refilled after each
    // move.
    const auto clickRow = [](QTreeWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(row)).center());
    };
    // The click lands 4 pixels from the left edge, on the indicator of a check box or radio
    // button. Such a widget may be wider than its text, and a click at its centre could then miss
    // the part that reacts.
    const auto click = [](QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    };
    // Puts the state of all four buttons into one string, so that a failure shows the whole
    // picture. Line breaks and repeated spaces in the captions are folded to single spaces.
    const auto buttons = [&] {
        std::string shown;
        for (QPushButton* b : {dlg.btnMoveToArc, dlg.btnMoveToData, dlg.btnRemoveArcData, dlg.btnRemoveLiveData})
            shown += (shown.empty() ? "" : ", ") + b->text().simplified().toStdString() + (b->isEnabled() ? "" : " (off)");
        return shown;
    };
    // The four states differ only in the two move buttons. The removal buttons are on in each of
    // them, as the user keeps the delete right throughout.
    const std::string bothOff = "в архив => (off), <= из архива (off), удалить из архива, удалить минуя архив";
    const std::string toArc = "в архив =>, <= из архива (off), удалить из архива, удалить минуя архив";
    const std::string fromArc = "в архив => (off), <= из архива, удалить из архива, удалить минуя архив";
    const std::string bothOn = "в архив =>, <= из архива, удалить из архива, удалить минуя архив";
    // The steps share one dialog and build on each other, so their order matters. Live and
    // archived days go 3 and 0, then 2 and 1, back to 3 and 0, and to 2 and 1 again, where they
    // stay: the all-cars move changes nothing. A click in one list keeps the selection in the
    // other, which is how both move buttons come on at once.
    const struct {
        const char* Step;
        std::function<void()> Act;
        std::string Buttons;
        int Live, Archived;
    } steps[] = {
        {"at the start", [] {}, bothOff, 3, 0},
        {"a live day clicked", [&] { clickRow(dlg.lvInData, 0); }, toArc, 3, 0},
        {"moved to the archive", [&] { click(dlg.btnMoveToArc); }, bothOff, 2, 1},
        {"the archived day clicked", [&] { clickRow(dlg.lvInArc, 0); }, fromArc, 2, 1},
        {"a live day clicked beside it", [&] { clickRow(dlg.lvInData, 1); }, bothOn, 2, 1},
        {"moved back from the archive", [&] { click(dlg.btnMoveToData); }, bothOff, 3, 0},
        {"a live day clicked again", [&] { clickRow(dlg.lvInData, 2); }, toArc, 3, 0},
        {"moved to the archive again", [&] { click(dlg.btnMoveToArc); }, bothOff, 2, 1},
        {"all cars ticked", [&] { click(dlg.cbAllCars); }, bothOn, 2, 1},
        {"moved for all cars, nothing in the period", [&] { click(dlg.btnMoveToArc); }, bothOn, 2, 1},
        {"all cars unticked", [&] { click(dlg.cbAllCars); }, bothOff, 2, 1},
    };
    for (const auto& step : steps) {
        step.Act();
        EXPECT_EQ(buttons(), step.Buttons) << step.Step;
        EXPECT_EQ(dlg.lvInData->topLevelItemCount(), step.Live) << step.Step;
        EXPECT_EQ(dlg.lvInArc->topLevelItemCount(), step.Archived) << step.Step;
        if (std::string(step.Step) == "moved to the archive again")
            ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmMoveDataToArcDlg_AfterAMove");
    }
    // A click on a disabled move button does nothing.
    click(dlg.btnMoveToData);
    // Asks the database and not the lists: the day archived last is still there after the click on
    // the disabled button.
    EXPECT_EQ(::Test::Count("from DataSessions where CarId = " + std::to_string(car) + " and ArcTime is not null"), 1);
}

// Walks through the guards of a removal in their order: the right first, then two questions. A
// stop at either guard must leave the series and the journal untouched.
TEST_F(MoveDataToArcDlgTest, RemovalNeedsTheDeleteRightAndBothConfirmations) {
    const int car = AddCar("КамАЗ", "В456");
    const int tracker = AddTracker(car, "750002");
    const int id = Series(car, tracker, At(2024, 3, 5, 8), At(2024, 3, 5, 18), At(2024, 3, 6, 9));
    m_Doc->SelectCar(car);
    // Counts this one series by its id: "1" while it is stored, "0" once removed.
    auto count = [&] { return ::Test::Scalar("select count(*) from DataSessions where IDs = " + std::to_string(id)); };
    {
        // The rights are set before the dialog is built, so its buttons show them from the start.
        SetAccess(Secure::AccessChangeData);
        ::Test::CScriptedPrompt prompt;
        TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
        EXPECT_FALSE(dlg.btnRemoveLiveData->isEnabled());
        EXPECT_FALSE(dlg.btnRemoveArcData->isEnabled());
        dlg.lvInData->topLevelItem(0)->setSelected(true);
        // The handlers are called directly, because a click on a disabled button would not reach
        // them. They have to refuse by themselves, and before any question is asked.
        dlg.btnRemoveLiveDataClick();
        dlg.btnMoveToArcClick(TfrmMoveDataToArcDlg::TagRemoveLive);
        EXPECT_TRUE(prompt.Messages.empty());
        EXPECT_EQ(count(), "1");
        // The right is not granted by the end of an operation either.
        dlg.lvInData->clearSelection();
        // With nothing selected this moves no data but does run the end of the operation, where
        // the button states are set anew.
        dlg.btnMoveToArcClick(TfrmMoveDataToArcDlg::TagToArc);
        EXPECT_FALSE(dlg.btnRemoveArcData->isEnabled());
    }
    SetAccess(Secure::AccessDeleteData);
    // The rows share the one series, so the case that really deletes it must come last. A No ends
    // the dialogue at once: No asks one question, Yes and No ask two, and only Yes twice brings
    // the count to "0".
    const struct {
        const char* Name;
        std::deque<int> Answers;
        size_t Asked;
        const char* Left;
    } rows[] = {{"no at the first question", {Helper::IDNO}, 1, "1"},
                {"no at the second question", {Helper::IDYES, Helper::IDNO}, 2, "1"},
                {"yes twice", {Helper::IDYES, Helper::IDYES}, 2, "0"}};
    for (const auto& r : rows) {
        ::Test::CScriptedPrompt prompt;
        prompt.Answers = r.Answers;
        TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
        // A fresh dialog must list the series again, which also proves that the refusals before it
        // removed nothing.
        ASSERT_EQ(dlg.lvInData->topLevelItemCount(), 1) << r.Name;
        dlg.lvInData->topLevelItem(0)->setSelected(true);
        dlg.btnRemoveLiveData->click();
        EXPECT_EQ(prompt.Messages.size(), r.Asked) << r.Name;
        EXPECT_EQ(count(), r.Left) << r.Name;
    }
    // The points are spread over ten tables by the last digit of the car id, with 10 in place of
    // 0: car 7 uses DeviceData_7 and car 20 uses DeviceData_10. The points must go together with
    // the series row.
    EXPECT_EQ(::Test::Scalar("select count(*) from DeviceData_" + std::to_string((car % 10 == 0 ? 10 : car % 10)) +
                             " where SessionId = " + std::to_string(id)),
              "0");
    // Three attempts were made, but only the confirmed one leaves a journal row.
    EXPECT_EQ(Journal(500), (std::vector<std::string>{"Удаление МИНУЯ АРХИВ серии измерений 05.03.24 08:00 - 05.03.24 "
                                                      "18:00 для машины КамАЗ (В456)"}));
}

TEST_F(MoveDataToArcDlgTest, AllCarsModeIgnoresSelectionsAndABreakStopsAfterTheCurrentSeries) {
    const int a = AddCar("Архив-1"), b = AddCar("Архив-2");
    const int ta = AddTracker(a, "750011"), tb = AddTracker(b, "750012");
    // Two cars with two days each give four series, all inside the period chosen below.
    for (int day = 1; day <= 2; ++day) {
        Series(a, ta, At(2020, 1, day, 8), At(2020, 1, day, 18), At(2020, 1, day, 19));
        Series(b, tb, At(2020, 1, day, 8), At(2020, 1, day, 18), At(2020, 1, day, 19));
    }
    m_Doc->SelectCar(a);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    dlg.rbPeriod->setChecked(true);
    dlg.dtFrom->setDate(QDate(2020, 1, 1));
    dlg.dtTo->setDate(QDate(2020, 1, 2));
    dlg.cbAllCars->click();
    // In this mode the period decides what moves. The live list is switched off and both move
    // buttons are on without a selection.
    EXPECT_FALSE(dlg.lvInData->isEnabled());
    EXPECT_TRUE(dlg.btnMoveToArc->isEnabled());
    EXPECT_TRUE(dlg.btnMoveToData->isEnabled());
    // "Прервать" pressed while the first series' log line pumps messages.
    bool pressed = false;
    // The insertion of a log line is used as the sign that the first series is done. The flag is
    // needed because the break writes a log line too, which would fire this handler again.
    QObject::connect(dlg.lbLog->model(), &QAbstractItemModel::rowsInserted, &dlg, [&] {
        if (pressed) return;
        pressed = true;
        // The zero timer queues the break instead of running it inside the insertion of the row.
        // It takes effect when the running move next handles events, as a real press would.
        QTimer::singleShot(0, &dlg, &TfrmMoveDataToArcDlg::btnBreakClick);
    });
    dlg.btnMoveToArc->click();
    // One of the four series moved: the series in hand was finished and the next was not begun.
    EXPECT_EQ(Journal(502).size(), 1u);
    EXPECT_EQ(::Test::Scalar("select count(*) from DataSessions where ArcTime is not null and CarId in (" +
                             std::to_string(a) + ", " + std::to_string(b) + ")"),
              "1");
    ASSERT_GE(dlg.lbLog->count(), 2);
    EXPECT_EQ(dlg.lbLog->item(1)->text().toStdString(), "Команда на прерывание операции переноса");
    EXPECT_EQ(dlg.lvInArc->topLevelItemCount(), 1) << "the lists show the state after the series done";
    EXPECT_TRUE(dlg.btnBreak->isHidden());

    // Without a break every series of both cars in the period moves.
    dlg.btnMoveToArc->click();
    // The second run takes the three series left over by the break, which makes four in all.
    EXPECT_EQ(::Test::Scalar("select count(*) from DataSessions where ArcTime is not null and CarId in (" +
                             std::to_string(a) + ", " + std::to_string(b) + ")"),
              "4");
}

// Told to end (SIGTERM, SIGHUP, SIGINT) while the all-cars move runs in the modal dialog, the
// program's quit path presses the move's break: the move stops at its next series, the dialog
// closes, and the series done are archived whole. Run in a process of its own, as the signal
// handling is the process's.
class EndWhenTold : public MoveDataToArcDlgTest {};

TEST_F(EndWhenTold, AQuitSignalStopsTheArchiveMoveAtItsNextSeries) {
    // In this style the child process starts the test program anew and runs only this test,
    // instead of going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        // Failed expectations inside the child would not reach the parent, so the outcome is
        // packed into the exit code: 7 when all conditions hold, 8 otherwise. Thirty series make a
        // stopped move, with one or two done, easy to tell from a complete one. The child leaves
        // through _exit, which runs no destructors, and so the document, the connections and the
        // suite's data are released by hand before it, in that order.
        EXPECT_EXIT(
            {
                const int car = AddCar("Архив-Т");
                const int tracker = AddTracker(car, "750031");
                constexpr int kSeries = 30;
                for (int day = 1; day <= kSeries; ++day)
                    Series(car, tracker, At(2020, 1, day, 8), At(2020, 1, day, 18), At(2020, 1, day, 19));
                m_Doc->SelectCar(car);
                Helper::CloseOnQuitSignals();
                TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
                dlg.rbPeriod->setChecked(true);
                dlg.dtFrom->setDate(QDate(2020, 1, 1));
                dlg.dtTo->setDate(QDate(2020, 1, 31));
                dlg.cbAllCars->click();
                // The signal comes as the first series' log line pumps messages.
                bool sent = false;
                QObject::connect(dlg.lbLog->model(), &QAbstractItemModel::rowsInserted, &dlg, [&] {
                    // The exchange returns false only for the first log line, so the signal is
                    // sent once, however many lines follow.
                    if (!std::exchange(sent, true)) ::kill(::getpid(), sig);
                });
                QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(dlg.btnMoveToArc, Qt::LeftButton); });
                // The dialog closes once the move has stopped, not while its series still goes.
                bool closedRunning = true;
                QObject::connect(&dlg, &QDialog::finished, &dlg, [&] { closedRunning = !dlg.btnBreak->isHidden(); });
                dlg.exec();
                const int moved = std::stoi(::Test::Scalar(
                    "select count(*) from DataSessions where ArcTime is not null and CarId = " + std::to_string(car)));
                // The whole move, or a dialog left open, is a fault; one or two series done is
                // the stop at the next series.
                const int code = sent && moved >= 1 && moved <= 2 && !dlg.isVisible() && !closedRunning ? 7 : 8;
                // This process's fixture ends here: its database and settings go with it.
                m_Doc.reset();
                DB::CConnectionPool::Instance().CloseAll();
                TearDownTestSuite();
                ::_exit(code);
            },
            ::testing::ExitedWithCode(7), "")
            << "signal " << sig;
    }
}

// After every move both lists are the stored series of the car, each once: a fortnight of days,
// the first five moved by their period, then one more picked by hand.
TEST_F(MoveDataToArcDlgTest, ListsAfterAMoveAreTheStoredSeriesEachOnce) {
    const int car = AddCar("Фургон", "Е321");
    const int tracker = AddTracker(car, "750021");
    for (int day = 1; day <= 14; ++day) AddSeries(car, tracker, SampleDay(At(2026, 11, day).Val));
    m_Doc->SelectCar(car);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    // Reads the ids in order of the first date, the order the lists must show. Comparing whole
    // vectors catches a missing row, a repeated one and a wrong order alike.
    const auto stored = [&](bool archived) {
        std::vector<std::string> rows;
        for (const std::string& id : ::Test::Column("select IDs from DataSessions where CarId = " +
                                                    std::to_string(car) + " and ArcTime is " +
                                                    (archived ? "not null" : "null") + " order by FirstDate"))
            rows.push_back(id);
        return rows;
    };
    // Each row keeps the id of its series in the user data of column 0, so the lists can be
    // compared with the table by id and not by text.
    const auto listed = [](QTreeWidget* list) {
        std::vector<std::string> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.push_back(std::to_string(list->topLevelItem(i)->data(0, Qt::UserRole).toInt()));
        return rows;
    };
    const auto firstDays = [](QTreeWidget* list) {
        std::vector<std::string> days;
        // The text begins with the date as dd.mm.yy, so its first two characters are the day.
        for (int i = 0; i < list->topLevelItemCount(); ++i) days.push_back(list->topLevelItem(i)->text(0).toStdString().substr(0, 2));
        return days;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The position is worked out anew at each call, since the rows move up once some days are
    // archived.
    const auto rowAt = [&](int row) {
        return dlg.lvInData->visualItemRect(dlg.lvInData->topLevelItem(row)).center();
    };
    QTest::mouseClick(dlg.lvInData->viewport(), Qt::LeftButton, {}, rowAt(0));
    // With Shift the click extends the selection from row 0 to row 4, which is 1 to 5 November.
    QTest::mouseClick(dlg.lvInData->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowAt(4));
    ASSERT_EQ(dlg.lvInData->selectedItems().size(), 5);
    QTest::mouseClick(dlg.btnMoveToArc, Qt::LeftButton);
    EXPECT_EQ(firstDays(dlg.lvInData), (std::vector<std::string>{"06", "07", "08", "09", "10", "11", "12", "13", "14"}));
    EXPECT_EQ(firstDays(dlg.lvInArc), (std::vector<std::string>{"01", "02", "03", "04", "05"}));
    EXPECT_EQ(listed(dlg.lvInData), stored(false));
    EXPECT_EQ(listed(dlg.lvInArc), stored(true));

    QTest::mouseClick(dlg.lvInData->viewport(), Qt::LeftButton, {}, rowAt(1));  // 07.11
    QTest::mouseClick(dlg.btnMoveToArc, Qt::LeftButton);
    // Only the 7th is gone from the live days. The archive now holds the 1st to the 5th and the
    // 7th, and the check by id below covers that gap.
    EXPECT_EQ(firstDays(dlg.lvInData), (std::vector<std::string>{"06", "08", "09", "10", "11", "12", "13", "14"}));
    EXPECT_EQ(listed(dlg.lvInData), stored(false));
    EXPECT_EQ(listed(dlg.lvInArc), stored(true));
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmMoveDataToArcDlg");
}

// Enter after a move: the focus is not on a removal button, and Enter on the questions of the
// real message boxes answers No, so nothing is deleted however often it is pressed.
TEST_F(MoveDataToArcDlgTest, EnterDeletesNothing) {
    const int car = AddCar("Самосвал", "К777");
    const int tracker = AddTracker(car, "750031");
    const int live = AddSeries(car, tracker, SampleDay(At(2026, 11, 2).Val));
    // Both series begin as live ones; this one is named for where it ends up. It is added second
    // but dated a day earlier, so it stands in row 0 and is the one moved below.
    const int archived = AddSeries(car, tracker, SampleDay(At(2026, 11, 1).Val));
    m_Doc->SelectCar(car);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    dlg.activateWindow();
    // Focus and key presses need an active window, so the test stops here if it does not become
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.lvInData->topLevelItem(0)->setSelected(true);  // 01.11
    QTest::mouseClick(dlg.btnMoveToArc, Qt::LeftButton);
    ASSERT_EQ(dlg.lvInArc->topLevelItemCount(), 1);
    // The move leaves its own button disabled, and Qt hands the focus on from a widget that is
    // disabled while holding it. The next holder must not be a button that deletes.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, dlg.btnRemoveLiveData);
    EXPECT_NE(focus, dlg.btnRemoveArcData);

    std::vector<std::string> asked;
    {
        ::Test::CEnterOnQuestions enter;
        // A series is selected on each side, so that each removal has something to delete and gets
        // as far as its question.
        dlg.lvInData->topLevelItem(0)->setSelected(true);
        dlg.lvInArc->topLevelItem(0)->setSelected(true);
        for (QPushButton* button : {dlg.btnRemoveLiveData, dlg.btnRemoveArcData}) {
            button->setFocus();
            // Space presses the focused button, so the question is opened from the keyboard as a
            // user would do it.
            QTest::keyClick(button, Qt::Key_Space);
        }
        asked = enter.Asked;
    }
    // One question for each button, in the order of the loop: Enter gives No at the first one, and
    // so the second question of the live removal does not appear.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Вы уверены, что хотите удалить актуальные данные?",
                         "После удаления данные будут навсегда потеряны.\nВы уверены, что хотите удалить данные?"}));
    for (int id : {live, archived})
        EXPECT_EQ(::Test::Scalar("select count(*) from DataSessions where IDs = " + std::to_string(id)), "1");
    // The points must have survived in the archive table too: as many rows as the sample day has
    // points.
    EXPECT_EQ(::Test::Scalar("select count(*) from ArcDeviceData where SessionId = " + std::to_string(archived)),
              std::to_string(SampleDay(At(2026, 11, 1).Val).size()));
    EXPECT_TRUE(Journal(500).empty());
}

// The bound works by emptying the log, not by dropping its oldest line: 1001 lines stay, and the
// next one clears them and becomes the only line, at row 0 and current.
TEST_F(MoveDataToArcDlgTest, TheLogHoldsAtMost1001Lines) {
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    for (int i = 0; i < 1001; ++i) dlg.AddLog("line " + std::to_string(i));
    EXPECT_EQ(dlg.lbLog->count(), 1001);
    dlg.AddLog("one more");
    EXPECT_EQ(dlg.lbLog->count(), 1);
    EXPECT_EQ(dlg.lbLog->currentRow(), 0);
}

}  // namespace

namespace {

// Adds nothing to its base; it only gives the test below a suite of its own, with the same
// operator and document.
class DeletionDefaults : public MoveDataToArcDlgTest {};

// "удалить минуя архив" asks twice: Да on the first question brings the second, and Enter on
// that one keeps the series with its points.
TEST_F(DeletionDefaults, TheSecondQuestionOfADeletionPastTheArchiveKeepsTheSeries) {
    const int car = AddCar("Самосвал", "К777");
    const int tracker = AddTracker(car, "750031");
    const auto points = SampleDay(At(2026, 11, 2).Val);
    const int live = AddSeries(car, tracker, points);
    m_Doc->SelectCar(car);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ASSERT_EQ(dlg.lvInData->topLevelItemCount(), 1);
    dlg.lvInData->topLevelItem(0)->setSelected(true);
    {
        ::Test::CEnterOnQuestions enter;
        // The first question is answered by a click on Yes. The list then has nothing left, so the
        // second one gets Enter.
        enter.Clicks = {QMessageBox::Yes};
        dlg.btnRemoveLiveData->setFocus();
        QTest::keyClick(dlg.btnRemoveLiveData, Qt::Key_Space);
        // Both questions must have come up, in this order. The second wording has one word more
        // than the question asked for a removal from the archive.
        EXPECT_EQ(enter.Asked,
                  (std::vector<std::string>{
                      "Вы уверены, что хотите удалить актуальные данные?",
                      "После удаления данные будут навсегда потеряны.\nВы точно уверены, что хотите удалить данные?"}));
    }
    // The series is still in the table and in the list, and no removal is journalled: a Yes to the
    // first question alone changes nothing.
    EXPECT_EQ(::Test::Scalar("select count(*) from DataSessions where IDs = " + std::to_string(live)), "1");
    EXPECT_EQ(dlg.lvInData->topLevelItemCount(), 1);
    EXPECT_TRUE(Journal(500).empty());
}

}  // namespace
