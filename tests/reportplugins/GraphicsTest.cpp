#include "domain/carfilter/CarFilter.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/PickerDates.h"
#include "reports/framework/charts/ChartPicture.h"
#include "reports/graphics/f_GraphsReport.h"
#include "reports/graphics/f_GraphsReportOptionsDlg.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"

#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

using Dlg = TfrmGraphsReportOptionsDlg;

// A visible car with a series on each of two days, and a car the user's visibility filter
// (1600) hides, with a series of its own.
class Graphics : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        if (m_Car == 0) {
            m_Car = AddCar("Газель", "А123ВС");
            const int tracker = AddTracker(m_Car, "3001");
            AddSeries(m_Car, tracker, SampleDay(m_Day));
            AddSeries(m_Car, tracker, SampleDay(m_Day + 1));
            m_Hidden = AddCar("Невидимая");
            AddSeries(m_Hidden, AddTracker(m_Hidden, "3002"), SampleDay(m_Day));
            Car::CCarFilter visible;
            visible.SetNamePattern("Невидимая");
            visible.SetNotName(true);
            Config::CConfigMgr::Instance().SetUserParams(1, 1600, visible.Params(), nullptr);
        }
        ShowTwoDays(m_Day, 0);
    }
    static std::vector<int> Ids(const std::vector<Dlg::CSessionDetail>& sessions) {
        std::vector<int> ids;
        for (const auto& s : sessions) ids.push_back(s.Id);
        return ids;
    }
    static inline int m_Car = 0, m_Hidden = 0;
    double m_Day = 0;
};

TEST_F(Graphics, DialogListsOnlyVisibleCarsAndKeepsTicks) {
    Dlg dialog(nullptr);
    dialog.SetPeriod(m_Day, m_Day + 1);
    ASSERT_EQ(dialog.sgData->rowCount(), 2);  // not the hidden car's series
    for (int r = 0; r < 2; ++r) EXPECT_EQ(dialog.sgData->item(r, 1)->text(), "Газель (А123ВС)");
    auto sessions = dialog.CollectSessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].Level && sessions[0].Speed && sessions[0].Engine);
    // Untick a box, move the dates: the tick stays off for that series.
    dialog.sgData->item(0, 3)->setCheckState(Qt::Unchecked);
    dialog.dtFrom->setDate(dialog.dtFrom->date().addDays(-1));
    ASSERT_EQ(dialog.sgData->rowCount(), 2);
    EXPECT_EQ(dialog.sgData->item(0, 3)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(dialog.CollectSessions()[0].Speed);
    // One day only: the second series drops out.
    dialog.SetPeriod(m_Day, m_Day);
    EXPECT_EQ(dialog.CollectSessions().size(), 1u);
    dialog.SetPeriod(m_Day, m_Day + 1);
    SaveScreenshot(dialog, "TfrmGraphsReportOptionsDlg");
    // Filtered-out rows are not handed on, though "Снять выделение" reaches them.
    dialog.edtCarFilter->setText("Зил*");
    EXPECT_TRUE(dialog.CollectSessions().empty());
    dialog.cbLevel->setCurrentIndex(1);
    dialog.edtCarFilter->setText("газ*");
    sessions = dialog.CollectSessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_FALSE(sessions[0].Level);
    EXPECT_FALSE(sessions[1].Level);
    EXPECT_EQ(dialog.cbLevel->currentIndex(), 1);
}

TEST_F(Graphics, EachSeriesWithGraphsStartsAPageAndChartsDrawInTheFinalPass) {
    Dlg dialog(nullptr);
    dialog.SetPeriod(m_Day, m_Day + 1);
    auto sessions = dialog.CollectSessions();
    ASSERT_EQ(sessions.size(), 2u);
    for (auto& s : sessions) s.Speed = s.Engine = false;
    Dlg::CSessionDetail none = sessions[0];
    none.Level = false;
    sessions.insert(sessions.begin() + 1, none);  // wants nothing: prints and breaks nothing
    QWidget panel;
    auto* form = new TfrmGraphsReport(&panel);
    form->SetPeriod(m_Day, m_Day + 2);
    form->SetSessions(sessions);
    form->ShowReport();
    EXPECT_EQ(form->frReport.PreparedPages().size(), 2u);
    EXPECT_EQ(form->m_ChartsDrawn, 2);
    const std::string text = PdfOf(form->frReport, "graphs");
    EXPECT_NE(text.find("Графики по машинам за период с 01.12.2026 00:00:00 по 03.12.2026 00:00:00"), std::string::npos)
        << text;
    // All three graphs of one series: two on the first page, the moto-hours graph on the next.
    auto* all = new TfrmGraphsReport(&panel);
    all->SetSessions({dialog.CollectSessions()[0]});
    all->ShowReport();
    EXPECT_EQ(all->m_ChartsDrawn, 3);
    EXPECT_EQ(all->frReport.PreparedPages().size(), 2u);
    // Nothing chosen: the footer only.
    auto* empty = new TfrmGraphsReport(&panel);
    empty->ShowReport();
    EXPECT_EQ(empty->frReport.PreparedPages().size(), 1u);
    EXPECT_EQ(empty->m_ChartsDrawn, 0);
}

// A day's series from 08:00 to 18:00: the time axes of the level and the speed graph are
// labelled at a round step from midnight (as the graph windows label theirs), never every 2 h 30
// min from the series' start; under the level graph's top axis the two steps meet. The labels
// stand apart by more than their width, on the page's width (where at most 13 labels are laid
// out however small they are) and on narrower charts, where their room alone decides.
TEST_F(Graphics, TimeAxesAreLabelledAtRoundStepsUnderTheTopAxis) {
    Dlg dialog(nullptr);
    dialog.SetPeriod(m_Day, m_Day);
    auto sessions = dialog.CollectSessions();
    ASSERT_EQ(sessions.size(), 1u);
    sessions[0].Engine = false;
    const std::vector<long long> roundSteps = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    QWidget panel;
    for (const double share : {1.0, 0.6, 0.35}) {
        SCOPED_TRACE("a chart of " + std::to_string(share) + " of the page's width");
        auto* form = new TfrmGraphsReport(&panel);
        form->SetPeriod(m_Day, m_Day + 1);
        form->SetSessions(sessions);
        for (const char* name : {"LevelGraph", "SpeedGraph"}) {
            TfrView* view = form->frReport.FindObject(name);
            ASSERT_NE(view, nullptr) << name;
            view->dx *= share;
        }
        form->ShowReport();
        ASSERT_EQ(form->m_ChartsDrawn, 2);
        for (const auto kind : {TfrmGraphsReport::grLevel, TfrmGraphsReport::grSpeed}) {
            SCOPED_TRACE(kind == TfrmGraphsReport::grLevel ? "level" : "speed");
            auto* chart = const_cast<Drawer::CChart*>(form->Chart(kind));
            ASSERT_NE(chart, nullptr);
            // Read as printed: laid out at the view's size, whatever size the chart was left at.
            Report::LayOutAt(form->frReport.FindObject(kind == TfrmGraphsReport::grLevel ? "LevelGraph" : "SpeedGraph"),
                             *chart);
            auto* axis = qobject_cast<QDateTimeAxis*>(chart->Chart()->axes(Qt::Horizontal).value(0));
            ASSERT_NE(axis, nullptr);
            ASSERT_GE(axis->tickCount(), 2);
            const long long span = axis->min().msecsTo(axis->max()) / 60000;
            const long long step = span / (axis->tickCount() - 1);
            EXPECT_EQ(step * (axis->tickCount() - 1), span) << "labels between whole minutes";
            EXPECT_EQ(std::count(roundSteps.begin(), roundSteps.end(), step), 1) << step << " min";
            // The labels stand apart: a label's width and two digits' room from one to the next,
            // so that none runs into its neighbour (not 61 labels 10 px apart, nor labels that
            // touch).
            const QFontMetricsF metrics(axis->labelsFont());
            const double labelWidth = metrics.horizontalAdvance(axis->min().toString(axis->format()));
            const double apart = chart->PlotArea().width() / (axis->tickCount() - 1);
            EXPECT_GE(apart, labelWidth + metrics.horizontalAdvance("00"))
                << axis->tickCount() << " labels " << apart << " px apart, each " << labelWidth << " px wide";
            const QTime first = axis->min().time();
            EXPECT_EQ((first.hour() * 60 + first.minute()) % step, 0) << first.toString().toStdString();
            EXPECT_EQ(first.second(), 0);
            // The series is within the axis, and the axis no wider than a step either side.
            EXPECT_LE(Helper::ToQDateTime(sessions[0].FirstDate).addSecs(-step * 60), axis->min());
            EXPECT_LE(axis->min(), Helper::ToQDateTime(sessions[0].FirstDate));
            EXPECT_GE(axis->max(), Helper::ToQDateTime(sessions[0].LastDate).addSecs(-1));
            if (kind != TfrmGraphsReport::grLevel) continue;
            const std::vector<Drawer::STimeLabel> top = chart->TopTimeLabels();
            ASSERT_GE(top.size(), 2u);
            for (size_t i = 1; i < top.size(); ++i)
                EXPECT_GE(top[i].Box.left(), top[i - 1].Box.right())
                    << "top labels " << i - 1 << " and " << i << " overlap";
            const long long topStep = std::llround((top[1].X - top[0].X) * 1440);
            EXPECT_EQ(std::max(step, topStep) % std::min(step, topStep), 0) << step << " under " << topStep;
        }
    }
}

TEST_F(Graphics, ModuleRunsThroughTheHost) {
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<Dlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->sgData->rowCount(), 2);
        dialog->accept();
    });
    Report::CReportMgr manager;
    manager.Execute(504, false, nullptr);
    auto* form = dynamic_cast<TfrmGraphsReport*>(ShownReport(1000, 800));
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmGraphsReport");
    EXPECT_EQ(::Test::PdfPages((PdfOf(*form->GetReport(), "graphs_host"), m_Folder->File("graphs_host.pdf"))), 4);
    CloseShownReport();
    Settle();
    PluginTest::OnNextModal([&](QWidget& modal) { modal.close(); });
    manager.Execute(504, false, nullptr);
    Settle();
    EXPECT_TRUE(Containers().empty());
}

// Adds a car of its own: runs after the tests that count the listed series.
TEST_F(Graphics, FilteredLevelIsTheOneTheFuelGraphShows) {
    // A car whose smoothing window is 5 minutes, not the fall-back of a day: a series known by
    // its id alone would be smoothed with the fall-back.
    const int car = AddCar("Фургон", "Е555КХ");
    const int series = AddSeries(car, AddTracker(car, "3003"), SampleDay(m_Day));
    Config::CConfigMgr::Instance().SetCarParams(car, 0, {{14, "00:05:00"}}, nullptr);
    Dlg dialog(nullptr);
    dialog.SetPeriod(m_Day, m_Day);
    std::vector<Dlg::CSessionDetail> chosen;
    for (Dlg::CSessionDetail s : dialog.CollectSessions())
        if (s.Id == series) {
            s.Speed = s.Engine = false;
            chosen.push_back(s);
        }
    ASSERT_EQ(chosen.size(), 1u);
    QWidget panel;
    auto* form = new TfrmGraphsReport(&panel);
    form->SetPeriod(m_Day, m_Day + 1);
    form->SetSessions(chosen);
    form->ShowReport();
    ASSERT_EQ(form->m_ChartsDrawn, 1);
    const Drawer::CChart* chart = form->Chart(TfrmGraphsReport::grLevel);
    ASSERT_NE(chart, nullptr);
    const auto& printed = const_cast<Drawer::CChart*>(chart)->Series(1).Points();

    // The fuel graph draws the document's filtered series of the selected car and series.
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    doc.UserCars().Refresh();
    doc.SelectCar(car);
    doc.SelectSession(series);
    Device::CDataSession& shown = *doc.FilteredDataSession();
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(shown.Count()));
    std::size_t i = 0;
    double furthest = 0;
    for (auto it = shown.Begin(); it != shown.End(); ++it, ++i) {
        EXPECT_EQ(printed[i].Id, it->Id()) << i;
        EXPECT_DOUBLE_EQ(printed[i].Y, it->Level()) << i;
        furthest = std::max(furthest, std::fabs(printed[i].Y - it->Level()));
    }
    EXPECT_EQ(furthest, 0.0);
    // The 40 l fill-up at 12:00 is a step of minutes, not a ramp of hours.
    const auto at = [&](double minute) {
        for (const auto& p : printed)
            if (p.X >= m_Day + minute / 1440.0) return p.Y;
        return printed.back().Y;
    };
    EXPECT_GT(at(12 * 60 + 10) - at(11 * 60 + 50), 35.0);
}

}  // namespace
