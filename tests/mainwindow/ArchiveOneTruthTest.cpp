// The archive is part of a car's history: every view of the document's period shows the same
// before and after days are moved there, and a write that meets archived points is refused
// whole, with the box the operator reads. In TorvelStation's main window with the program's
// windows and its application object, so that an error of a command reaches the window's box as
// it does in the program.
#include "tests/mainwindow/ShippedMap.h"
#include "tests/mainwindow/StationProgramFixture.h"
#include "tests/mainwindow/TypedDate.h"

#include "domain/charts/widgets/ChartKit.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/PickerDates.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/mainwindow/StationApplication.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "station/map/f_GPSMap.h"
#include "station/views/DataSessionModel.h"
#include "station/views/GraphViews.h"
#include "station/views/ListViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_FuelGraph.h"
#include "station/views/f_FuelMoving.h"
#include "station/views/f_PeriodDateTimeFrame.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/FieldDay.h"
#include "tests/support/TrapFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace Plan = ::Test::FieldDayPlan;
using CDay = std::vector<::Test::CFieldPoint>;

// Field days of one truck, each starting where the day before ended: the level in its tank
// (the noisy sensor's mean of the last and first five minutes) and the place it stood for the
// night. The first day starts at `startLevel` litres.
std::vector<CDay> ChainedDays(double first, int days, double startLevel) {
    const auto mean = [](const CDay& day, bool atEnd) {
        double sum = 0;
        for (int i = 0; i < 30; ++i) sum += (atEnd ? day[day.size() - 1 - i] : day[i]).Fuel1;
        return sum / 30;
    };
    std::vector<CDay> chained;
    for (int d = 0; d < days; ++d) {
        CDay day = ::Test::FieldDay(first + d);
        const double level = (d == 0 ? startLevel : mean(chained.back(), true)) - mean(day, false);
        const double lat = d == 0 ? 0 : chained.back().back().Lat - day.front().Lat;
        const double lon = d == 0 ? 0 : chained.back().back().Lon - day.front().Lon;
        for (::Test::CFieldPoint& p : day) {
            p.Fuel1 = std::max(0.0, p.Fuel1 + level);
            p.Lat += lat;
            p.Lon += lon;
        }
        chained.push_back(std::move(day));
    }
    return chained;
}

// The day's points from `fromHours` up to (not including) `toHours`.
CDay Hours(const CDay& day, double midnight, double fromHours, double toHours) {
    CDay part;
    for (const ::Test::CFieldPoint& p : day) {
        const double hours = (p.Time - midnight) * 24;
        if (hours >= fromHours - 1e-9 && hours < toHours - 1e-9) part.push_back(p);
    }
    return part;
}

std::string Joined(QTreeWidgetItem* item, int columns) {
    std::string row;
    for (int c = 0; c < columns; ++c) row += (c ? " | " : "") + item->text(c).toStdString();
    return row;
}

// Every row of a list, children under their parent, all columns.
std::vector<std::string> TreeRows(QTreeWidget* list) {
    std::vector<std::string> rows;
    std::function<void(QTreeWidgetItem*, const std::string&)> add = [&](QTreeWidgetItem* item, const std::string& at) {
        rows.push_back(at + Joined(item, list->columnCount()));
        for (int i = 0; i < item->childCount(); ++i) add(item->child(i), at + "  ");
    };
    for (int i = 0; i < list->topLevelItemCount(); ++i) add(list->topLevelItem(i), "");
    return rows;
}

// A chart line's points as drawn: time (or engine hours), value and the point behind it.
void AddSeriesRows(std::vector<std::string>& rows, const char* name, const Drawer::CSeries* series) {
    rows.push_back(std::string(name) + ": " + std::to_string(series->Count()) + " points");
    char text[128];
    for (const Drawer::SChartPoint& p : series->Points()) {
        std::snprintf(text, sizeof text, "%s %.9f %.6f %d", name, p.X, p.Y, p.Id);
        rows.emplace_back(text);
    }
}

// Equal row for row; else the counts and the first row that differs.
::testing::AssertionResult SameRows(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    if (before == after) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
    return ::testing::AssertionFailure() << before.size() << " rows before the move, " << after.size()
                                         << " after; first difference at row " << i << ": before \""
                                         << (i < before.size() ? before[i] : "<none>") << "\", after \""
                                         << (i < after.size() ? after[i] : "<none>") << "\"";
}

// The days ("dd.mm.yy", also from a year given whole) the rows name.
std::set<std::string> DaysIn(const std::vector<std::string>& rows) {
    static const QRegularExpression day(QStringLiteral("\\b(\\d\\d\\.\\d\\d\\.)(?:\\d\\d)?(\\d\\d)\\b"));
    std::set<std::string> days;
    for (const std::string& row : rows)
        for (auto it = day.globalMatch(QString::fromStdString(row)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            days.insert((m.captured(1) + m.captured(2)).toStdString());
        }
    return days;
}

std::string DayText(double day) {
    return Helper::FormatDateTime("dd.mm.yy", System::TDateTime(day));
}

class ArchiveOneTruth : public MainTest::CStationProgramFixture {
protected:
    // A truck as the import makes it, with its tracker in *tracker.
    static int AddTruck(int* tracker) { return AddFieldCar("КамАЗ 65115", "К777ОР", 0, tracker); }

    // The document's period fixed in the tool bar over `days` days from `first`, as the operator
    // types it and ticks "Зафиксировать", and read.
    void FixPeriod(TfrmMain& w, int car, double first, int days) {
        w.RequestCarsRefresh(car, false);
        Settle();
        auto* frame = w.findChild<TfrmPeriodDateTimeFrame*>("frmPeriodDateTimeFrame1");
        ASSERT_NE(frame, nullptr);
        const QDateTime from = Helper::ToQDateTime(System::TDateTime(first));
        frame->dtFromDate->setDate(from.date());
        frame->dtFromTime->setTime(QTime(0, 0));
        frame->dtToDate->setDate(from.date().addDays(days - 1));
        frame->dtToTime->setTime(QTime(23, 59, 59));
        if (!frame->CheckBox1->isChecked())
            QTest::mouseClick(frame->CheckBox1, Qt::LeftButton, {}, QPoint(4, frame->CheckBox1->height() / 2));
        ASSERT_TRUE(frame->CheckBox1->isChecked());
        QTest::mouseClick(frame->btnRefresh, Qt::LeftButton);
        Settle();
        m_Frame = frame;
    }
    void UnfixPeriod() {
        if (m_Frame) m_Frame->CheckBox1->setChecked(false);
    }

    // Moves series to the archive through the archive dialog as an operator does: their rows
    // picked in the list of live series, "В архив" pressed, the dialog closed.
    static bool MoveToArchive(TfrmMain& w, const std::set<int>& series) {
        return MainTest::CStationWindowsFixture::MoveToArchive(w, [&](TfrmMoveDataToArcDlg* dlg) {
            int picked = 0;
            for (int i = 0; i < dlg->lvInData->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = dlg->lvInData->topLevelItem(i);
                const bool pick = series.count(row->data(0, Qt::UserRole).toInt()) != 0;
                row->setSelected(pick);
                picked += pick;
            }
            if (picked != static_cast<int>(series.size())) return false;
            SaveScreenshot(*dlg, "TfrmMoveDataToArcDlg_ArchivedDays");
            return true;
        });
    }

    // A series of the car moved to the archive as the dialog moves it.
    static void Archive(int car, int series) {
        Device::CDataSession s(series);
        s.SetCarId(car);
        ASSERT_GT(s.MoveToArc(), 0);
    }

    // The levels of the car's points in a table, by id, as stored.
    static std::vector<std::string> StoredLevels(const std::string& table, int car) {
        return ::Test::Column("select IDs || ' ' || coalesce(GasLevel, -1) from " + table + " where CarId = " +
                              std::to_string(car) + " order by IDs");
    }

    // Three days of a truck, the middle one archived: the writes below meet archived points.
    void ThreeDaysTheMiddleArchived() {
        First = Helper::DatePart(Helper::Now()).Val - 6;
        Car = AddTruck(&Tracker);
        const std::vector<CDay> days = ChainedDays(First, 3, 150);
        for (const CDay& day : days) Series.push_back(AddSeries(Car, Tracker, day));
        Archive(Car, Series[1]);
        LiveTable = Device::DeviceDataTableName(Car);
        ArchivedBefore = StoredLevels("ArcDeviceData", Car);
        LiveBefore = StoredLevels(LiveTable, Car);
        ASSERT_EQ(ArchivedBefore.size(), days[1].size());
        ASSERT_EQ(LiveBefore.size(), days[0].size() + days[2].size());
    }

    // A point of the archived day, at noon.
    int ArchivedNoonPoint() const {
        return std::stoi(::Test::Scalar("select first 1 IDs from ArcDeviceData where CarId = " + std::to_string(Car) +
                                        " and MeasureTime >= '" +
                                        Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", System::TDateTime(First + 1.5)) +
                                        "' order by MeasureTime"));
    }

    // The box's text told of archived days, and of what to do about them.
    static ::testing::AssertionResult TellsOfArchivedDays(const std::string& text) {
        for (const char* words : {"на архивные дни", "архив не изменён", "перенесите эти дни из архива"})
            if (text.find(words) == std::string::npos)
                return ::testing::AssertionFailure() << "no \"" << words << "\" in \"" << text << "\"";
        return ::testing::AssertionSuccess();
    }

    QPointer<TfrmPeriodDateTimeFrame> m_Frame;
    double First = 0;
    int Car = 0, Tracker = 0;
    std::vector<int> Series;
    std::string LiveTable;
    std::vector<std::string> ArchivedBefore, LiveBefore;
};

// What one view shows of the period, read from its widgets once it is open.
struct CView {
    const char* Name;
    QAction* TfrmMain::*Action;
    std::function<std::vector<std::string>(QWidget*)> Rows;
    // Where its rows name the days they fall on: nowhere, anywhere in the row, or in its first
    // column (the others may name other days).
    enum EDated { No, Row, FirstColumn } Dated;
};

// A truck's fortnight with archived days at the start (days 1-2), in the middle (6-7) and at the
// end (13-14), and on day 10 a stretch from the middle of the morning's fill-up to the middle of
// the evening's drain (a series of its own between two live ones). Every view of the period, as
// the operator opens it from the menu, shows row for row and figure for figure the same after
// the move (made in the archive dialog) as before; the fill-up and the drain across the seams
// are listed with their whole volume, and no day goes missing from the lists that name days.
TEST_F(ArchiveOneTruth, EveryViewOfThePeriodShowsTheSameAfterAMove) {
    const double first = Helper::DatePart(Helper::Now()).Val - 20;
    constexpr int kDays = 14, kSeamDay = 9;
    const double seamCut1 = (Plan::kFillFrom + Plan::kFillTo) / 2, seamCut2 = (Plan::kDrainFrom + Plan::kDrainTo) / 2;
    MainTest::StoreShippedMap();  // the map window draws the track on it
    int tracker = 0;
    const int car = AddTruck(&tracker);
    const std::vector<CDay> days = ChainedDays(first, kDays, 230);
    std::set<int> toArchive;
    long long archivedPoints = 0, allPoints = 0;
    for (int d = 0; d < kDays; ++d) {
        const double midnight = first + d;
        std::vector<std::pair<CDay, bool>> parts;  // the day's series, and whether it goes to the archive
        if (d == kSeamDay)
            parts = {{Hours(days[d], midnight, 0, seamCut1), false},
                     {Hours(days[d], midnight, seamCut1, seamCut2), true},
                     {Hours(days[d], midnight, seamCut2, 24), false}};
        else
            parts = {{days[d], d <= 1 || d == 5 || d == 6 || d >= 12}};
        int firstSeries = 0;
        for (const auto& [points, archived] : parts) {
            const int series = AddSeries(car, tracker, points);
            if (!firstSeries) firstSeries = series;
            if (archived) {
                toArchive.insert(series);
                archivedPoints += static_cast<long long>(points.size());
            }
            allPoints += static_cast<long long>(points.size());
        }
        AddFieldEvents(car, firstSeries, midnight, car * 1000 + d * 100);
    }

    TfrmMain& w = Window();
    FixPeriod(w, car, first, kDays);
    ASSERT_EQ(w.lvSessions->topLevelItemCount(), kDays + 2);

    const CView views[] = {
        {"График уровня топлива", &TfrmMain::actFuelGraph,
         [](QWidget* v) {
             auto* graph = qobject_cast<TfrmFuelGraph*>(v);
             std::vector<std::string> rows;
             AddSeriesRows(rows, "level", graph->lsCommonLevel);
             AddSeriesRows(rows, "filtered", graph->lsCommonLevelFiltered);
             AddSeriesRows(rows, "speed", graph->lsSpeed);
             AddSeriesRows(rows, "revolutions", graph->lsTachometr);
             for (int c = 0; c < 3; ++c) rows.push_back(graph->TitleLine(c, 1).toStdString());
             return rows;
         },
         CView::No},
        {"Заправки и сливы", &TfrmMain::actFuelMoving,
         [](QWidget* v) { return TreeRows(qobject_cast<TfrmFuelMoving*>(v)->lvMoving); }, CView::Row},
        {"Данные измерения", &TfrmMain::actData,
         [](QWidget* v) {
             Views::CDataSessionModel& model = qobject_cast<TfrmDataSession*>(v)->Model();
             std::vector<std::string> rows;
             rows.reserve(static_cast<size_t>(model.rowCount()));
             for (int row = 0; row < model.rowCount(); ++row) {
                 // The time first: the day a row falls on is read from there.
                 std::string text = model.Text(row, 0).toStdString();
                 for (int c = 1; c < Views::CDataSessionModel::kColumns; ++c)
                     text += " | " + model.Text(row, c).toStdString();
                 text += " | " + std::to_string(model.RowId(row));
                 rows.push_back(std::move(text));
             }
             return rows;
         },
         CView::FirstColumn},
        {"Статистика", &TfrmMain::actStats,
         [](QWidget* v) { return TreeRows(qobject_cast<TfrmStatistics*>(v)->lvStats); }, CView::No},
        {"Остановки", &TfrmMain::actStopovers,
         [](QWidget* v) { return TreeRows(qobject_cast<TfrmStopovers*>(v)->lvStopovers); }, CView::No},
        {"Список событий", &TfrmMain::actShowEvents,
         [](QWidget* v) { return TreeRows(qobject_cast<TfrmEventsList*>(v)->lvEvents); }, CView::Row},
        {"Карта", &TfrmMain::actGPSMap,
         [](QWidget* v) {
             auto* map = qobject_cast<TfrmGPSMap*>(v);
             std::vector<std::string> rows;
             for (int i = 0; i < map->cbStopovers->count(); ++i)
                 rows.push_back("segment " + map->cbStopovers->itemText(i).toStdString());
             for (const auto& [a, b] : map->Segments())
                 rows.push_back("segment ids " + std::to_string(a) + " " + std::to_string(b));
             for (const Alg::CStopover& stop : map->Stopovers())
                 rows.push_back("stop " + std::to_string(stop.FirstDataId) + " " + std::to_string(stop.LastDataId));
             for (const auto& [id, speed] : map->Overspeeds())
                 rows.push_back("overspeed " + std::to_string(id) + " " + std::to_string(speed));
             // The track as the map view asks for it.
             Device::CDataSession track;
             map->OnMapGetPoints(track);
             char text[128];
             for (auto it = track.Begin(); it != track.End(); ++it) {
                 std::snprintf(text, sizeof text, "track %d %.9f %.5f %.5f", it->Id(), it->Time().Val, it->Latitude(),
                               it->Longitude());
                 rows.emplace_back(text);
             }
             return rows;
         },
         CView::No},
        {"График по моточасам", &TfrmMain::actGraphMoto,
         [](QWidget* v) {
             auto* graph = qobject_cast<TfrmGraphMoto*>(v);
             std::vector<std::string> rows;
             AddSeriesRows(rows, "fuel", graph->lsFuel);
             AddSeriesRows(rows, "filtered", graph->lsFiltered);
             rows.push_back(graph->sbStats->currentMessage().toStdString());
             return rows;
         },
         CView::No},
        {"График температуры", &TfrmMain::actShowTemperature,
         [](QWidget* v) {
             auto* graph = qobject_cast<TfrmGraphTemp*>(v);
             std::vector<std::string> rows;
             AddSeriesRows(rows, "temperature", graph->lsFuel);
             AddSeriesRows(rows, "filtered", graph->lsFiltered);
             return rows;
         },
         CView::No},
    };
    // Each view opened from the menu, its rows read, its picture saved when asked, closed.
    const auto showAll = [&](bool pictures) {
        std::vector<std::vector<std::string>> shown;
        for (const CView& view : views) {
            (w.*view.Action)->trigger();
            Settle();
            QMdiSubWindow* sub = w.mdiArea->activeSubWindow();
            EXPECT_NE(sub, nullptr) << view.Name;
            if (!sub) {
                shown.emplace_back();
                continue;
            }
            shown.push_back(view.Rows(sub->widget()));
            if (pictures)
                SaveScreenshot(w, std::string(sub->widget()->metaObject()->className()) + "_ArchivedDays");
            sub->close();
            Settle();
        }
        return shown;
    };
    const std::vector<std::vector<std::string>> before = showAll(false);
    std::set<std::string> allDays;
    for (int d = 0; d < kDays; ++d) allDays.insert(DayText(first + d));

    ASSERT_TRUE(MoveToArchive(w, toArchive));
    Settle();
    ASSERT_EQ(::Test::Count("from DataSessions where ArcTime is not null and CarId = " + std::to_string(car)),
              static_cast<long long>(toArchive.size()));
    ASSERT_EQ(::Test::Count("from ArcDeviceData where CarId = " + std::to_string(car)), archivedPoints);

    const std::vector<std::vector<std::string>> after = showAll(true);
    for (size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(views[i].Name);
        EXPECT_GT(before[i].size(), 1u);
        EXPECT_TRUE(SameRows(before[i], after[i]));
        if (views[i].Dated != CView::No) {
            std::vector<std::string> dated = after[i];
            if (views[i].Dated == CView::FirstColumn)
                for (std::string& row : dated) row = row.substr(0, row.find(" | "));
            EXPECT_EQ(DaysIn(dated), allDays);
        }
    }
    // The raw table holds every point of the period, archived or not (and its empty last row).
    EXPECT_EQ(static_cast<long long>(after[2].size()), allPoints + 1);

    // The fill-up and the drain across the seams of day 10, each with its whole volume.
    const std::string seamDay = DayText(first + kSeamDay);
    std::vector<std::string> seamRows;
    for (const std::string& row : after[1])
        if (row.find(seamDay) != std::string::npos) seamRows.push_back(row);
    EXPECT_EQ(seamRows.size(), 2u) << ::testing::PrintToString(seamRows);
    // Their volumes, as listed ("Заправка | from | to | litres | place").
    const auto litres = [](const std::string& row) {
        const QStringList columns = QString::fromStdString(row).split(" | ");
        return columns.size() > 3 ? columns[3].toDouble() : 0.0;
    };
    if (seamRows.size() == 2) {
        EXPECT_GT(litres(seamRows[0]), Plan::kFillLitres * 0.95) << seamRows[0];
        EXPECT_LT(litres(seamRows[1]), -Plan::kDrainLitres * 0.95) << seamRows[1];
    }
    UnfixPeriod();
}

// Below: three days of a truck, the middle one archived, and the window over the three (the
// period fixed in the tool bar).
//
// The operator types a new level over an archived point's level in "Данные измерения" and
// presses Enter: the refusal's box says why and what to do, the cell's editor closes on the
// stored level, the stored row keeps it, and no journal entry claims the change.
TEST_F(ArchiveOneTruth, AnEditOfAnArchivedPointInTheRawTableIsRefused) {
    ThreeDaysTheMiddleArchived();
    TfrmMain& w = Window();
    FixPeriod(w, Car, First, 3);
    w.actData->trigger();
    Settle();
    ASSERT_NE(w.mdiArea->activeSubWindow(), nullptr);
    auto* view = qobject_cast<TfrmDataSession*>(w.mdiArea->activeSubWindow()->widget());
    ASSERT_NE(view, nullptr);
    const int id = ArchivedNoonPoint();
    const int row = view->Model().RowOfId(id);
    ASSERT_GE(row, 0);
    const QString shown = view->Model().Text(row, 1);
    Views::CFrozenColumnTable* grid = view->sgData;
    const QModelIndex cell = view->Model().index(row, 1);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    ASSERT_EQ(grid->currentIndex(), cell);

    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& box) { SaveScreenshot(box, "TfrmDataSession_ArchivedPoint"); };
    // The first key opens the cell's editor with itself; the rest go to the editor.
    QTest::keyClick(grid, Qt::Key_5, Qt::NoModifier);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr) << "no editor opened on the cell";
    QTest::keyClicks(editor, "5");
    ASSERT_EQ(editor->text(), "55");
    const QPointer<QLineEdit> open = editor;
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();

    EXPECT_EQ(enter.Asked.size(), 1u) << ::testing::PrintToString(enter.Asked);
    const std::string told = enter.Asked.empty() ? std::string() : enter.Asked[0];
    EXPECT_TRUE(TellsOfArchivedDays(told));
    EXPECT_EQ(StoredLevels("ArcDeviceData", Car), ArchivedBefore);
    EXPECT_EQ(StoredLevels(LiveTable, Car), LiveBefore);
    EXPECT_EQ(Journal(501), 0);
    EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0) << "a refusal is no fault to report";
    EXPECT_EQ(view->Model().Text(view->Model().RowOfId(id), 1), shown);
    EXPECT_TRUE(!open || !open->isVisible()) << "the editor is left open with " << open->text().toStdString();
    UnfixPeriod();
}

// The operator deletes the data of the document's period (Ctrl+Del, the period proposed
// accepted) while a day of it is archived: the live days' points go, the first second's among
// them though the document's period began a part of a second later (as a period made from the
// clock does), the archive stays, and one box says how many archived points stayed and why.
TEST_F(ArchiveOneTruth, DeletingAPeriodThatReachesIntoArchivedDaysDeletesTheLiveDaysAlone) {
    ThreeDaysTheMiddleArchived();
    TfrmMain& w = Window();
    FixPeriod(w, Car, First, 3);
    const double ms = 1.0 / 86400000;
    Torvel::CTorvelDoc::Instance().SetPeriod(First + 400 * ms, First + 3 - ms);
    Settle();
    const std::string first =
        "select count(*) from " + LiveTable + " where CarId = " + std::to_string(Car) + " and MeasureTime = '" +
        Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", System::TDateTime(First)) + "'";
    ASSERT_EQ(::Test::Scalar(first), "1") << "no point at the period's first second";
    ASSERT_TRUE(w.actDeleteData->isEnabled());
    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& box) { SaveScreenshot(box, "TfrmMain_DeleteArchivedDays"); };
    bool accepted = false;
    QTimer operatorAtTheDialog;
    QObject::connect(&operatorAtTheDialog, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TfrmPeriodDlg*>(QApplication::activeModalWidget());
        if (!dlg || accepted) return;
        accepted = true;
        SaveScreenshot(*dlg, "TfrmPeriodDlg_DeleteArchivedDays");
        QTest::mouseClick(dlg->Button1, Qt::LeftButton);
    });
    operatorAtTheDialog.start(10);
    QTest::keyClick(&w, Qt::Key_Delete, Qt::ControlModifier);
    Settle();
    ASSERT_TRUE(accepted) << "the period was not asked";

    EXPECT_EQ(enter.Asked, std::vector<std::string>{Device::RemovalArchivedLeftText(
                               static_cast<int>(ArchivedBefore.size()))});
    EXPECT_EQ(StoredLevels("ArcDeviceData", Car), ArchivedBefore);
    EXPECT_EQ(StoredLevels(LiveTable, Car), std::vector<std::string>{});
    EXPECT_EQ(Journal(500), 1);
    EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0) << "a kept archive is no fault to report";
    UnfixPeriod();
}

// A new tank table asks for a recalculation, which the operator runs over the three days: the
// live days are recalculated, the archived day keeps its stored levels, and a box tells how many
// points were left and what to do about them.
TEST_F(ArchiveOneTruth, ARecalculationLeavesArchivedDaysAndSaysSo) {
    ThreeDaysTheMiddleArchived();
    for (const char* pair : {"0, 0", "999, 3996"})
        ::Test::Exec("insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (next value for FuelRatiosIdGen, " +
                     std::to_string(Tracker) + ", 0, " + pair + ")");
    TfrmMain& w = Window();
    FixPeriod(w, Car, First, 3);
    ::Test::CEnterOnQuestions enter;
    bool edited = false, pressed = false;
    QTimer operatorAtTheDialogs;
    QObject::connect(&operatorAtTheDialogs, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* table = qobject_cast<TfrmFuelRatioDlg*>(modal); table && !edited) {
            // 999 litres made 1998 through the grid's own editor.
            QTableWidget* grid = table->sgTable;
            for (int row = 0; row < grid->rowCount(); ++row)
                if (grid->item(row, 0) && grid->item(row, 0)->text().toDouble() == 999) {
                    QLineEdit editor;
                    editor.setText("1998");
                    grid->itemDelegate()->setModelData(&editor, grid->model(), grid->model()->index(row, 0));
                    edited = true;
                    QTest::mouseClick(table->btnOk, Qt::LeftButton);
                    return;
                }
            return;
        }
        if (auto* recalc = qobject_cast<TfrmRecalcDataDlg*>(modal); recalc && !pressed) {
            pressed = true;
            MainTest::TypeDate(recalc->dtFromDate, First);
            SaveScreenshot(*recalc, "TfrmRecalcDataDlg_ArchivedDays");
            enter.Shown = [](QWidget& box) { SaveScreenshot(box, "TfrmRecalcDataDlg_ArchivedDaysLeft"); };
            QTest::mouseClick(recalc->btnRecalc, Qt::LeftButton);
        }
    });
    operatorAtTheDialogs.start(10);
    w.actFuelRatio1->trigger();
    Settle();
    ASSERT_TRUE(edited);
    ASSERT_TRUE(pressed) << "no recalculation was offered";

    EXPECT_EQ(StoredLevels("ArcDeviceData", Car), ArchivedBefore);
    EXPECT_NE(StoredLevels(LiveTable, Car), LiveBefore) << "the live days were not recalculated";
    EXPECT_EQ(enter.Asked,
              std::vector<std::string>{Alg::CRecalcDataAlg::ArchivedLeftText(static_cast<int>(ArchivedBefore.size()))});
    EXPECT_TRUE(TellsOfArchivedDays(enter.Asked.empty() ? std::string() : enter.Asked[0]));
    UnfixPeriod();
}

}  // namespace
