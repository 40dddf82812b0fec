// The frame: user messages, closing, views one per class, printing, the data commands, and the
// window's screenshot.
#include "tests/mainwindow/MainTestUtil.h"

#include "domain/measurement/DataSession.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/TorvelDoc.h"
#include "station/document/widgets/TorvelView.h"

#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "tests/db/DbTestUtil.h"

#include <gtest/gtest.h>

using MainTest::CMainFixture;

namespace {

// A view that shows the document's car and period, for the tests and the screenshot.
class CProbeView : public Torvel::TfrmTorvelView {
public:
    // The label has to exist before RefreshView() runs, as that writes into it. Called from this
    // constructor, the virtual call reaches this class's own override, so Refreshes is already 1
    // when the view is handed out.
    explicit CProbeView(QMdiArea* area) : TfrmTorvelView(area) {
        SetCaption("График уровня топлива");
        auto* layout = new QVBoxLayout(this);
        m_Label = new QLabel(this);
        layout->addWidget(m_Label);
        resize(520, 300);
        RefreshView();
    }
    void RefreshView() override {
        ++Refreshes;
        m_Label->setText(QString("Машина %1, период с %2 по %3")
                             .arg(Doc().CarId())
                             .arg(QString::fromStdString(Helper::DateTimeToText(Doc().FromDate())))
                             .arg(QString::fromStdString(Helper::DateTimeToText(Doc().ToDate()))));
    }
    // Counts the calls and sends nothing to a printer, so a test can tell whether the print
    // command reached this view.
    void Print() override { ++Prints; }
    int Refreshes = 0, Prints = 0;

private:
    QLabel* m_Label;
};

// Fills view slot 1, the one behind actFuelGraph. `created` may be null when the caller does not
// count. Otherwise the stored factory keeps the pointer, so the counter must live as long as views
// can still be made. Both callers register before their first Main().
void RegisterProbeView(int* created) {
    TfrmMain::Hooks().Views[1] = {"TfrmFuelGraph",
                                  [created](QMdiArea* area) {
                                      if (created) ++*created;
                                      return new CProbeView(area);
                                  },
                                  nullptr};
}

class FrameTest : public CMainFixture {};

// The steps form one story and must run in this order: the stored message, the clock and what the
// window remembers of the last showing carry over from one step to the next.
TEST_F(FrameTest, UserMessagesFollowTheirPeriodAndCancelSwitchesThemOff) {
    ::Test::CScriptedPrompt prompt;
    // Noon of a day. The clock below reads this variable by reference, so a step moves time by
    // adding minutes to it, n / 1440 of a day.
    double now = 46082.5;
    TfrmMain& w = Main();
    w.SetClock([&] { return System::TDateTime(now); });
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    // Stores a message under key 2300: field 1 is the text, 2 its id, 3 its period. A new id makes
    // the window treat it as a new message, while the same id with period 1 is not shown twice.
    auto store = [&](int user, const char* text, int id, int period) {
        config.SetUserParams(user, 2300, {{1, text}, {2, std::to_string(id)}, {3, std::to_string(period)}}, nullptr);
    };
    // Before prepares the step, Answer is what the prompt will be told, and Shown says whether a
    // box is due. With period 5 shown at minute 0, minute 4 is too early and minute 6 is due.
    // Cancelled there, it stays silent at minute 16 as well.
    struct CStep {
        const char* Name;
        std::function<void()> Before;
        int User;
        int Answer;
        bool Shown;
    } steps[] = {
        {"mode 1 shows once", [&] { store(1, "Раз", 10, 1); }, 1, Helper::IDOK, true},
        {"mode 1 not again", [] {}, 1, Helper::IDOK, false},
        {"mode 5 with a new id", [&] { store(1, "Пять", 11, 5); }, 1, Helper::IDOK, true},
        {"four minutes later", [&] { now += 4.0 / 1440; }, 1, Helper::IDOK, false},
        {"six minutes later", [&] { now += 2.0 / 1440; }, 1, Helper::IDCANCEL, true},
        {"after cancel", [&] { now += 10.0 / 1440; }, 1, Helper::IDOK, false},
        {"all users", [&] { store(-2, "Всем", 3, 1); }, -2, Helper::IDCANCEL, true},
    };
    for (const CStep& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Before();
        // Emptied for each step, so the count below is this step's alone.
        prompt.Messages.clear();
        prompt.Answers = {s.Answer};
        w.ShowUserMessage(s.User);
        // Stops the test on a wrong count, which also keeps the index below within the list.
        ASSERT_EQ(prompt.Messages.size(), s.Shown ? 1u : 0u);
        if (s.Shown) {
            EXPECT_EQ(prompt.Messages[0].Caption, "Сообщение пользователю");
        }
    }
    // Cancel keeps the period and flips its sign: 5 is stored as -5, and 1 as -1 for the message
    // to all users (-2). The user's own record is not touched by the later one.
    EXPECT_EQ(config.UserParams(1, 2300).at(3), "-5");
    EXPECT_EQ(config.UserParams(-2, 2300).at(3), "-1");
}

// Takes both ways of closing in turn on one window: close() asks and is refused, then the slot
// closes without a question. The refused attempt must leave the window fully working for the
// second half.
TEST_F(FrameTest, ClosingAsksOnceTheSlotClosesWithoutAskingAfterTheViews) {
    const int car = AddCar("Газель");
    RegisterProbeView(nullptr);
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDNO};
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    // QPointer turns null when the view is destroyed, which is how the check after closing sees
    // that the view is really gone and not just hidden.
    QPointer<Torvel::TfrmTorvelView> view = w.ShowView(1);
    ASSERT_TRUE(view);
    w.close();
    EXPECT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Вы уверены, что хотите закрыть TorvelViewer?");
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.IsClosing());

    // Called by name through the meta-object, so the method must stay a slot or invokable under
    // exactly this name. In the same thread the call runs at once, before the next line.
    QMetaObject::invokeMethod(&w, "CloseOnRequest");
    // Objects given to deleteLater() die when their DeferredDelete event is delivered. No event
    // loop is running here, so the events are pushed through by hand before the view is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompt.Messages.size(), 1u);  // no second question
    EXPECT_TRUE(w.IsClosing());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(w.mdiArea->subWindowList().isEmpty());
    // Read back from the store after closing. Both ids name the same car because it was selected
    // and also had a view opened for it.
    Config::CStationConfig store(Config::StationConfigRoot);
    EXPECT_EQ(store.ReadItem("frmMain", "", "SelCarId").Values, std::list<std::string>{std::to_string(car)});
    EXPECT_EQ(store.ReadItem("frmMain", "", "LastViewCarId").Values, std::list<std::string>{std::to_string(car)});
}

TEST_F(FrameTest, OneWindowPerViewClassAndPrintGoesToTheActiveView) {
    int created = 0;
    RegisterProbeView(&created);
    const int car = AddCar("Газель");
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_TRUE(w.actFuelGraph->isEnabled());
    EXPECT_FALSE(w.actGraphMoto->isEnabled());  // no such view plugged in
    // The second trigger must find the open window again: the factory count and the number of
    // subwindows both stay at 1.
    w.actFuelGraph->trigger();
    w.actFuelGraph->trigger();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(w.mdiArea->subWindowList().size(), 1);
    EXPECT_TRUE(w.actPrint->isEnabled());
    auto* view = dynamic_cast<CProbeView*>(w.mdiArea->subWindowList().first()->widget());
    ASSERT_NE(view, nullptr);
    // Printing goes to the active subwindow, so the test makes it active explicitly and does not
    // rely on where the focus happens to be.
    w.mdiArea->setActiveSubWindow(view->SubWindow());
    w.actPrint->trigger();
    EXPECT_EQ(view->Prints, 1);

    // Another kind of child (a report container) active: printing is off and does nothing.
    QMdiSubWindow* other = w.mdiArea->addSubWindow(new QLabel("Отчёт"));
    other->show();
    w.mdiArea->setActiveSubWindow(other);
    EXPECT_FALSE(w.actPrint->isEnabled());
    // Switched on by hand, so that it is the command itself, and not the disabled state, that must
    // cope with an active child it cannot print. The view's count staying at 1 shows that it does
    // not fall back to another window.
    w.actPrint->setEnabled(true);
    w.actPrint->trigger();
    EXPECT_EQ(view->Prints, 1);
}

// Two series of one car cover the same hours, so a deletion that went by car and time alone would
// also hit the second one. The command is run twice, first cancelled and then confirmed.
TEST_F(FrameTest, DeletingThePeriodOfTheChosenSeriesOnly) {
    const int car = AddCar("Газель", "А1");
    const int tracker = AddTracker(car, "1");
    const double day = Helper::DatePart(Helper::Now()).Val - 1;
    const int a = AddSeries(car, tracker, SampleDay(day));
    const int b = AddSeries(car, tracker, SampleDay(day));  // the same hours, another series
    std::string caption;
    // The hook captures this by reference: 2 cancels the first run, and setting it to 1 later
    // confirms the second without a new hook.
    int answer = 2;
    System::TDateTime chosenFrom = day + 9.0 / 24, chosenTo = day + 10.0 / 24;
    TfrmMain::Hooks().PeriodDialog = [&](QWidget*, const std::string& c, System::TDateTime& from, System::TDateTime& to,
                                         const System::TDateTime* min, const System::TDateTime* max) {
        caption = c;
        // Here the dialog is given both limits of the period, unlike the replication deletion
        // below, which passes no lower one.
        EXPECT_TRUE(min && max);
        // Written even when the answer is a cancel, so the first run shows that the answer decides
        // and not a filled-in period.
        from = chosenFrom;
        to = chosenTo;
        return answer;
    };
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    w.lvSessions->clearSelection();
    // A row carries its series id as a pointer value, so the id is cast the same way to compare.
    // Dates could not tell the two rows apart.
    for (int i = 0; i < w.lvSessions->topLevelItemCount(); ++i)
        if (w.lvSessions->topLevelItem(i)->data(0, 0x0100).value<void*>() == reinterpret_cast<void*>(std::intptr_t(a)))
            w.lvSessions->topLevelItem(i)->setSelected(true);
    Settle();
    // Makes sure the selection has reached the document before anything is deleted.
    ASSERT_EQ(Torvel::CTorvelDoc::Instance().DataSession()->Id(), a);
    // Points are spread over tables by the last digit of the car id: car 12 has its points in
    // DeviceData_2.
    const auto count = [&](int series) {
        return ::Test::Count("from DeviceData_" + std::to_string(car % 10) +
                             " where SessionId = " + std::to_string(series));
    };
    const long long before = count(a);
    w.actDeleteData->trigger();  // cancelled
    EXPECT_EQ(caption, "Выберите период удаления данных");
    EXPECT_EQ(Journal(500), 0);
    EXPECT_EQ(count(a), before);

    answer = 1;
    w.actDeleteData->trigger();
    // One point a minute: 60 minutes with both ends counted make 61 points.
    EXPECT_EQ(count(a), before - 61);  // 09:00 to 10:00 inclusive
    EXPECT_EQ(count(b), before);
    const auto texts = JournalTexts(500);
    ASSERT_EQ(texts.size(), 1u);
    // Compared in pieces, because the date in the text depends on the day the test runs.
    EXPECT_NE(texts[0].find("Удаление данных за период с "), std::string::npos);
    EXPECT_NE(texts[0].find(" 09:00:00 по "), std::string::npos);
    EXPECT_NE(texts[0].find(" для машины Газель (А1)"), std::string::npos);
}

// A fixed clock makes the proposed period predictable. The dialog hook notes what it was offered
// and accepts it unchanged, and the file removal hook records the call.
TEST_F(FrameTest, ReplicationDeletionProposesAYearBackToTwoMonthsBack) {
    const int car = AddCar("Газель");
    AddSeries(car, AddTracker(car, "1"), SampleDay(46000));
    System::TDateTime proposedFrom = 0.0, proposedTo = 0.0;
    std::vector<std::pair<double, double>> removed;
    TfrmMain::Hooks().PeriodDialog = [&](QWidget*, const std::string&, System::TDateTime& from, System::TDateTime& to,
                                         const System::TDateTime* min, const System::TDateTime*) {
        EXPECT_EQ(min, nullptr);
        proposedFrom = from;
        proposedTo = to;
        return 1;
    };
    TfrmMain::Hooks().RemoveBackupFiles = [&](int, const System::TDateTime& f, const System::TDateTime& t) {
        removed.emplace_back(f.Val, t.Val);
    };
    TfrmMain& w = Main();
    // 1 March 2024, 12:00. The time of day carries over into both proposed ends.
    const double now = Helper::EncodeDate(2024, 3, 1).Val + 0.5;
    w.SetClock([now] { return System::TDateTime(now); });
    w.RequestCarsRefresh(car, false);
    Settle();
    w.actDeleteDataFilesFromDB->trigger();
    // The start lies 365 days back, not a calendar year: 29 February 2024 falls in between, so the
    // result is 2 March and not 1 March. The end is 60 days back, 29 of February and 31 of
    // January, which here equals two calendar months.
    EXPECT_EQ(Helper::DateTimeToText(proposedFrom), "02.03.2023 12:00:00");
    EXPECT_EQ(Helper::DateTimeToText(proposedTo), "01.01.2024 12:00:00");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(JournalTexts(500).size(), 1u);
}

// The hook changes the database and reports `modified` on both runs, so the dialog's answer is the
// one difference between them.
TEST_F(FrameTest, TimeSchemeWorkStaysOnlyWithOk) {
    const int car = AddCar("Газель");
    int reimports = 0;
    int answer = 2;
    TfrmMain::Hooks().TimeSchemeDialog = [&](QWidget*, int carId, bool& modified) {
        // what the dialog stores joins the command's transaction
        ::Test::Exec("update Cars set Number = 'изменено' where IDs = " + std::to_string(carId));
        modified = true;
        return answer;
    };
    TfrmMain::Hooks().ReimportDialog = [&](QWidget*, int) {
        ++reimports;
        return 1;
    };
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_TRUE(w.actTimeScheme->isEnabled());
    w.actTimeScheme->trigger();
    // The car was added without a number, so an empty value proves that the dialog's update was
    // rolled back with the command's transaction. No reimport is offered either.
    EXPECT_EQ(::Test::Scalar("select Number from Cars where IDs = " + std::to_string(car)), "");
    EXPECT_EQ(reimports, 0);
    answer = 1;
    w.actTimeScheme->trigger();
    EXPECT_EQ(::Test::Scalar("select Number from Cars where IDs = " + std::to_string(car)), "изменено");
    // The reimport dialog follows the accepted change, once.
    EXPECT_EQ(reimports, 1);
}

TEST_F(FrameTest, ExceptionHandlerWritesTheLineAndShowsTheMessage) {
    // A record's description and detail ("descript\rext") stand apart in the one-line log, and on
    // lines of their own in the box (a bare \r would run them together there).
    const struct {
        const char* Message;
        const char* Logged;
        const char* Shown;
    } rows[] = {
        {"Ошибка базы", "Ошибка базы", "Ошибка базы"},
        {"Ошибка при получении серии\rUnable to complete network request",
         "Ошибка при получении серии: Unable to complete network request",
         "Ошибка при получении серии\nUnable to complete network request"},
    };
    ::Test::CScriptedPrompt prompt;
    TfrmMain& w = Main();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Message);
        prompt.Messages.clear();
        // A new watch for every row, opened before the handler is called so that its line is
        // caught.
        DbTest::CLogWatch log;
        w.GUIExceptionsHandler("System::Exception", row.Message);
        // The text searched for stops after "ModuleVersion: ", so the version itself is not
        // compared.
        EXPECT_EQ(log.Count(std::string("TfrmMain::GUIExceptionsHandler: ExcMessage: ") + row.Logged +
                            ", ExceptAddress: 0, ExceptCode: 00, Object: System::Exception, ModuleVersion: "),
                  1u);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, row.Shown);
    }
}

TEST_F(FrameTest, FilesDroppedOnTheWindowGoToTheImport) {
    QStringList seen;
    // Keeps the file list and answers as a cancelled dialog, so nothing is imported.
    TfrmMain::Hooks().ImportDialog = [&](QWidget*, const QStringList& files, int, int&, int&) {
        seen = files;
        return 2;
    };
    TfrmMain& w = Main();
    QMimeData data;
    // Given out of alphabetical order on purpose of the check below: the paths must arrive in the
    // order they were dropped, unsorted. The event holds just a pointer to this data, so the data
    // has to outlive it.
    data.setUrls({QUrl::fromLocalFile("/data/2.tvk"), QUrl::fromLocalFile("/data/1.tvk")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The window's own drop handler, as the drag and drop machinery calls it.
    struct CDropAccess : TfrmMain {
        using TfrmMain::dropEvent;
    };
    (w.*(&CDropAccess::dropEvent))(&drop);
    EXPECT_EQ(seen, QStringList({"/data/2.tvk", "/data/1.tvk"}));
}

// The data menu names its items as the form does ("Показать" for the data view, the folder
// import with its hint); each item runs its action and follows its state.
TEST_F(FrameTest, DataMenuItemsHaveTheirOwnCaptionAndHint) {
    TfrmMain::Hooks().ImportDialog = [](QWidget*, const QStringList&, int, int&, int&) { return 2; };
    TfrmMain& w = Main();
    QAction* show = nullptr;
    QAction* fromDir = nullptr;
    // The items are found by caption, and none of them may be actData itself. The menu has an item
    // of its own that is tied to the action, which lets the two captions differ.
    for (QAction* item : w.mnuData->actions()) {
        if (item->text() == "Показать") show = item;
        if (item->text() == "Загрузить из каталога...") fromDir = item;
        EXPECT_NE(item, w.actData) << "the action's own caption is not the menu's";
    }
    ASSERT_NE(show, nullptr);
    ASSERT_NE(fromDir, nullptr);
    EXPECT_EQ(fromDir->statusTip().toStdString(), "Загрузить данные измерений с каталога");
    EXPECT_EQ(w.actData->text().toStdString(), "Данные измерения");
    for (const bool on : {true, false}) {
        w.actData->setEnabled(on);
        EXPECT_EQ(show->isEnabled(), on);
    }
    // The loop ends with the action disabled, so it is enabled again before the item is triggered.
    w.actData->setEnabled(true);
    int runs = 0;
    // Counts runs of the action, not of the menu item, so the count of 1 shows that the item
    // passes its trigger on exactly once.
    QObject::connect(w.actData, &QAction::triggered, [&runs] { ++runs; });
    show->trigger();
    EXPECT_EQ(runs, 1);
    // Visibility is followed too: hiding the action hides the item.
    w.actData->setVisible(false);
    EXPECT_FALSE(show->isVisible());
}

}  // namespace
