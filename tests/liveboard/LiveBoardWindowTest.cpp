// TfrmLiveBoard offscreen on a fixture database with one map and three cars (one stale): the
// labels and where they are drawn, the status bar's coordinates, zooming on a map of discrete
// scales, auto-fit, the scale box, a map id the list no longer holds, the staleness notice, a
// visibility filter that lets no car through.
#include "domain/carfilter/UserCarsRef.h"
#include "domain/geocanvas/MapsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "liveboard/LiveBoardText.h"
#include "liveboard/filter/RTCarFilter.h"
#include "liveboard/widgets/f_LiveBoard.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/liveboard/LiveBoardFixture.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace {

// Every tick asks the database whether the car list changed, as one does once its 250 ms have
// passed; the cache's own clock again at the end of the scope.
struct CEveryTickAsks {
    CEveryTickAsks() {
        DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
    }
    ~CEveryTickAsks() { DB::CLastChangesCache::SetValidTimeSource(nullptr); }
};

class TfrmLiveBoardTest : public CLiveBoardFixture {
protected:
    // A car with a tracker whose newest position came a minute ago, added while the window is open.
    static int AddCarSeenAMinuteAgo(const char* name) {
        const int car = AddCar(name);
        const CPos p = Position(0);
        AddSeries(car, AddTracker(car, "799"),
                  {{Now() - 11.0 / 1440, p.Lon, p.Lat}, {Now() - 1.0 / 1440, p.Lon, p.Lat}});
        return car;
    }

    static std::set<int> Watched(TfrmLiveBoard& form) {
        std::set<int> watched;
        for (const auto& car : form.LastCarsData()) watched.insert(car.CarId);
        return watched;
    }

    void SetUp() override {
        CLiveBoardFixture::SetUp();
        Car::CRTCarFilter all;
        all.Add(Car::CCarIdSet::AllCars);
        all.SaveToRegistry();
    }
    // The window with a reader that is not started: passes are run by the test.
    std::unique_ptr<TfrmLiveBoard> Open() {
        auto storage = std::make_unique<Car::CLastCarsDataStorage>(1, false);
        auto form = std::make_unique<TfrmLiveBoard>(nullptr, std::move(storage));
        form->SetClock([] { return System::TDateTime(Now()); });
        form->resize(900, 640);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }
    // A pass of the reader, the window's tick, and the draw it asked for, done now.
    static void Tick(TfrmLiveBoard& form) {
        ASSERT_TRUE(form.Storage().RunPass());
        form.tmRefreshTimer();
        form.MapView().Invalidate(true);
    }
    static GPS::CMap& Map(TfrmLiveBoard& form) { return *form.MapView().Map(); }
    static QRgb Pixel(TfrmLiveBoard& form, const GPS::PT& p) {
        return form.imgMap->Canvas().pixel(static_cast<int>(std::lround(p.X())), static_cast<int>(std::lround(p.Y())));
    }
    // A draw the map view was asked for and has not done yet: its timers run until it is done.
    static bool DrawPending(TfrmLiveBoard& form) {
        for (const QTimer* timer : form.MapView().findChildren<QTimer*>())
            if (timer->isActive()) return true;
        return false;
    }
    static void SetScaleText(TfrmLiveBoard& form, const char* text) {
        form.cbScales->setEditText(QString::fromUtf8(text));
        form.cbScalesChange();
    }
};

TEST_F(TfrmLiveBoardTest, LabelsAtTheCarsPositionsStaleOnesGrey) {
    ::Test::CScriptedPrompt prompt;
    auto form = Open();
    ASSERT_TRUE(form->MapView().Map());
    EXPECT_EQ(form->MapView().Map()->Id(), MapId());
    EXPECT_EQ(form->cbMaps->currentText().toStdString(), "Город");
    Tick(*form);
    const auto& drawn = form->DrawnLabels();
    ASSERT_EQ(drawn.size(), 3u);
    const int cars[3] = {Gazelle(), Kamaz(), Niva()};
    const char* names[3] = {"Газель", "КамАЗ", "Нива"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(drawn[i].CarId, cars[i]);
        EXPECT_EQ(drawn[i].Name, names[i]);
        EXPECT_EQ(drawn[i].Stale, i == 2);
        const GPS::PT expected = Map(*form).GeoToWindow(GPS::PT(Position(i).Lat, Position(i).Lon));
        EXPECT_NEAR(drawn[i].Window.X(), expected.X(), 1e-6);
        EXPECT_NEAR(drawn[i].Window.Y(), expected.Y(), 1e-6);
        // Auto-fit keeps every car in view; the dot at the point is red, grey when stale.
        ASSERT_TRUE(Map(*form).IsVisible(GPS::PT(Position(i).Lat, Position(i).Lon)));
        const QColor dot(Pixel(*form, expected));
        if (i == 2) {
            EXPECT_EQ(dot.red(), dot.green());
            EXPECT_EQ(dot.green(), dot.blue());
        } else {
            EXPECT_GT(dot.red(), 200);
            EXPECT_LT(dot.green(), 60);
        }
    }
    EXPECT_EQ(form->lbState->text().toStdString(), "Нет новых данных: 1 маш.");
    EXPECT_NE(form->lbState->toolTip().toStdString().find("Нива: 3 ч 00 мин назад"), std::string::npos)
        << form->lbState->toolTip().toStdString();
    EXPECT_TRUE(prompt.Messages.empty());
    // The picture: one step out, so that the labels at the fitted edges show whole, and the
    // cursor's position in the status bar.
    form->actZoomOutExecute();
    form->MapView().Invalidate(true);
    QTest::mouseMove(form->imgMap, QPoint(300, 200));
    QCoreApplication::processEvents();
    SaveScreenshot(*form, "TfrmLiveBoard");

    // An unchanged tick draws nothing and asks the map view for no draw; nor do the program's
    // own ticks after it.
    const int draws = form->MapView().RedrawCount();
    form->tmRefreshTimer();
    EXPECT_FALSE(DrawPending(*form));
    const QSignalSpy ticks(form->tmRefresh, &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 60000));
    EXPECT_FALSE(DrawPending(*form));
    EXPECT_EQ(form->MapView().RedrawCount(), draws);
}

// The window takes its map view with it: no draw the view was asked for comes after the
// window is gone.
TEST_F(TfrmLiveBoardTest, TheMapViewGoesWithTheWindow) {
    auto form = Open();
    Tick(*form);
    form->Redraw();
    ASSERT_TRUE(DrawPending(*form));
    const QPointer<GPS::CMapViewControl> view = &form->MapView();
    form.reset();
    EXPECT_TRUE(view.isNull());
}

TEST_F(TfrmLiveBoardTest, StatusBarShowsTheCursorPosition) {
    auto form = Open();
    Tick(*form);
    const QPoint at(200, 150);
    QTest::mouseMove(form->imgMap, at);
    QCoreApplication::processEvents();
    const GPS::PT geo = Map(*form).MapToGeo(Map(*form).WindowToMap(GPS::PT(std::make_pair(200.0, 150.0))));
    const std::string text = form->sbStats->currentMessage().toStdString();
    EXPECT_EQ(text, LiveBoard::CoordinateText(geo.Y(), geo.X()));
    // The text names degrees and minutes of the point under the cursor.
    const int lat = static_cast<int>(geo.Y());
    EXPECT_EQ(text.substr(0, 6),
              "N" + std::to_string(lat / 60) + "'" + (lat % 60 < 10 ? "0" : "") + std::to_string(lat % 60))
        << text;
}

// A second map whose file lists its own scales, in a database of its own.
class TfrmLiveBoardDiscreteTest : public TfrmLiveBoardTest {
public:
    static void SetUpTestSuite() {
        CLiveBoardFixture::SetUpTestSuite();
        s_Discrete = StoreMap("Ступени", 9, true);
    }

protected:
    static int s_Discrete;
};
int TfrmLiveBoardDiscreteTest::s_Discrete = 0;

TEST_F(TfrmLiveBoardDiscreteTest, ZoomStepsToTheNextDiscreteScaleAndEndsAutoFit) {
    auto form = Open();
    Tick(*form);
    form->FillMaps(s_Discrete);
    ASSERT_EQ(form->MapView().Map()->Id(), s_Discrete);
    GPS::CMap& map = Map(*form);
    form->SetAutoFit(true, false);
    map.SetScale(1000);
    ASSERT_DOUBLE_EQ(map.Scale(), 1000);
    form->actZoomInExecute();
    EXPECT_NEAR(map.Scale(), 800, 1e-6);
    EXPECT_FALSE(form->AutoFit());
    EXPECT_FALSE(form->actAutoScale->isChecked());
    form->actZoomOutExecute();
    EXPECT_NEAR(map.Scale(), 1000, 1e-6);
    // 7500 snaps back to 10000: the factor compounds (5625) until the map takes a new scale.
    map.SetScale(10000);
    form->actZoomInExecute();
    EXPECT_NEAR(map.Scale(), 5000, 1e-6);
    form->actZoomOutExecute();
    EXPECT_NEAR(map.Scale(), 10000, 1e-6);
    // At the smallest scale ten tries change nothing.
    map.SetScale(250);
    form->actZoomInExecute();
    EXPECT_NEAR(map.Scale(), 250, 1e-6);
    EXPECT_FALSE(form->AutoFit());
}

TEST_F(TfrmLiveBoardTest, AutoFitOnAndOff) {
    auto form = Open();
    Tick(*form);
    EXPECT_TRUE(form->AutoFit());
    GPS::CMap& map = Map(*form);
    map.SetScale(10000);
    map.SetCenter(GPS::PT(3340.0, 2251.0));
    form->actAutoScaleExecute();
    EXPECT_FALSE(form->AutoFit());
    EXPECT_NEAR(map.Scale(), 10000, 1e-6) << "switching off leaves the view";
    form->actAutoScaleExecute();
    EXPECT_TRUE(form->AutoFit());
    EXPECT_TRUE(form->actAutoScale->isChecked());
    EXPECT_LT(map.Scale(), 10000) << "switching on fits the view to the cars";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(map.IsVisible(GPS::PT(Position(i).Lat, Position(i).Lon))) << i;
    // A press on the map switches it off.
    QTest::mousePress(form->imgMap, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseRelease(form->imgMap, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(form->AutoFit());
}

// A car that has driven beyond one of the map's edges, a minute of arc past it: auto-fit keeps
// it in view with the others, with grey beside the map where that takes it; past each edge,
// since the fit keeps grey out as far as the farthest car on every side allows.
TEST_F(TfrmLiveBoardTest, AutoFitKeepsACarBeyondTheMapsEdgeInView) {
    const struct {
        const char* Edge;
        CPos Beyond, Before;  // where the car is now, and ten minutes earlier inside the map
    } rows[] = {
        {"north", {3352.0, 2256.0}, {3350.5, 2256.0}},
        {"south", {3338.0, 2256.0}, {3339.5, 2256.0}},
        {"east", {3345.0, 2263.0}, {3345.0, 2261.0}},
        {"west", {3345.0, 2249.0}, {3345.0, 2251.0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("beyond the ") + row.Edge + " edge");
        const int away = AddCar("Урал");
        struct CRemove {
            int Car;
            ~CRemove() { ::Test::Exec("delete from Cars where IDs = " + std::to_string(Car)); }
        } remove{away};
        AddSeries(away, AddTracker(away, "798"),
                  {{Now() - 11.0 / 1440, row.Before.Lon, row.Before.Lat}, {Now() - 1.0 / 1440, row.Beyond.Lon, row.Beyond.Lat}});
        auto form = Open();
        Tick(*form);
        ASSERT_EQ(form->LastCarsData().size(), 4u);
        ASSERT_TRUE(form->AutoFit());
        GPS::CMap& map = Map(*form);
        const GPS::PT beyond(row.Beyond.Lat, row.Beyond.Lon);
        const GPS::PT at = map.GeoToWindow(beyond);
        EXPECT_TRUE(map.IsVisible(beyond)) << "the car beyond the edge at " << at.X() << "," << at.Y() << " of the view";
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(map.IsVisible(GPS::PT(Position(i).Lat, Position(i).Lon))) << i;
    }
}

struct CScaleBoxRow {
    const char* Name;
    const char* Text;
    double Expected;  // 0: unchanged
    const char* Message;
    bool AutoFitAfter;
};

class TfrmLiveBoardScales : public TfrmLiveBoardTest, public ::testing::WithParamInterface<CScaleBoxRow> {};

TEST_P(TfrmLiveBoardScales, ScaleBoxEntry) {
    const CScaleBoxRow& row = GetParam();
    ::Test::CScriptedPrompt prompt;
    auto form = Open();
    Tick(*form);
    GPS::CMap& map = Map(*form);
    form->SetAutoFit(true, false);
    map.SetScale(3000);
    SetScaleText(*form, row.Text);
    EXPECT_NEAR(map.Scale(), row.Expected ? row.Expected : 3000, 1e-6);
    EXPECT_EQ(form->AutoFit(), row.AutoFitAfter);
    if (row.Message) {
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_NE(prompt.Messages[0].Text.find(row.Message), std::string::npos) << prompt.Messages[0].Text;
    } else {
        EXPECT_TRUE(prompt.Messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TfrmLiveBoardScales,
                         ::testing::Values(CScaleBoxRow{"CommaKm", "1,5 км", 1500, nullptr, false},
                                           CScaleBoxRow{"Metres", "800 м", 800, nullptr, false},
                                           CScaleBoxRow{"LatinKm", "2 km", 2000, nullptr, false},
                                           CScaleBoxRow{"PointLatinKm", "1.5 km", 1500, nullptr, false},
                                           CScaleBoxRow{"NoUnit", "abc", 0, nullptr, true},
                                           CScaleBoxRow{"Unreadable", "abc км", 0, "Не удалось прочитать масштаб",
                                                        true},
                                           CScaleBoxRow{"Zero", "0 м", 0, "Масштаб должен быть больше нуля", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Typed into the box key by key, the scale takes effect as soon as its unit is typed: no Enter,
// and leaving the box keeps it.
TEST_F(TfrmLiveBoardTest, ATypedScaleTakesEffectAsTyped) {
    ::Test::CScriptedPrompt prompt;
    auto form = Open();
    Tick(*form);
    GPS::CMap& map = Map(*form);
    map.SetScale(3000);
    QLineEdit* edit = form->cbScales->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Key by key, the Cyrillic letters as a Russian layout sends them.
    const auto type = [edit](const char* text) {
        for (const QChar c : QString::fromUtf8(text))
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    type("1,5 к");
    EXPECT_NEAR(map.Scale(), 3000, 1e-6) << "no unit yet";
    type("м");
    EXPECT_NEAR(map.Scale(), 1500, 1e-6);
    EXPECT_FALSE(form->AutoFit());
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_NEAR(map.Scale(), 1500, 1e-6) << "leaving the box keeps it";
    EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(TfrmLiveBoardTest, ScaleBoxShowsTheMapScale) {
    auto form = Open();
    Tick(*form);
    Map(*form).SetScale(1500);
    form->MapView().Invalidate(true);
    EXPECT_EQ(form->cbScales->currentText().toStdString(),
              LiveBoard::ScaleText(1500, QLocale().decimalPoint().at(0).toLatin1()));
}

// The stored map id is gone: the first map is shown; a map id, not a list position, is saved.
TEST_F(TfrmLiveBoardTest, UnknownStoredMapFallsBackToTheFirstMapAndTheIdIsSaved) {
    Config::CCommonConfig<Registry::TRegIniFile> config(Car::CRTCarFilter::RegistryRoot);
    config.WriteItem("frmLiveBoard", Config::CConfigItem{"", "SelMap", {"987654"}});
    ::Test::CScriptedPrompt prompt;
    auto form = Open();
    ASSERT_TRUE(form->MapView().Map());
    EXPECT_EQ(form->SelectedMapId(), MapId());
    form->close();
    const Config::CConfigItem saved = config.ReadItem("frmLiveBoard", "", "SelMap");
    ASSERT_EQ(saved.Values.size(), 1u);
    EXPECT_EQ(saved.Values.front(), std::to_string(MapId())) << "the id, not the index 0";
    EXPECT_TRUE(prompt.Messages.empty());
}

// The map list empties while the window is open: ticks and actions neither raise nor ask.
TEST_F(TfrmLiveBoardTest, EmptiedMapListNeverRaisesFromTheTimer) {
    ::Test::CScriptedPrompt prompt;
    auto form = Open();
    Tick(*form);
    ::Test::Exec("delete from GpsMaps");
    GPS::CMapsRef::Instance().Refresh();
    form->FillMaps(MapId());
    EXPECT_FALSE(form->MapView().Map());
    EXPECT_EQ(form->sbStats->currentMessage().toStdString(), "Не выбрана карта для показа");
    form->tmRefreshTimer();
    form->actZoomInExecute();
    form->SetAutoFit(true, true);
    // The program's own ticks come and go, and no draw is left to come.
    const QSignalSpy ticks(form->tmRefresh, &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2 && !DrawPending(*form); }, 60000));
    EXPECT_TRUE(prompt.Messages.empty());
    // Back for the other tests.
    s_MapId = StoreMap("Город", 5);
}

// The reader cannot reach the database: every label turns grey and the status bar says since
// when; the next good pass brings the live look back.
TEST_F(TfrmLiveBoardTest, UnreadableDatabaseMarksEveryPositionStale) {
    ::Test::CScriptedPrompt prompt;
    // A car list that cannot be read must not keep the tick from marking the positions.
    const CEveryTickAsks asks;
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->DrawnLabels().size(), 3u);
    EXPECT_FALSE(form->DrawnLabels()[0].Stale);

    auto& pool = DB::CConnectionPool::Instance();
    pool.CloseAll();
    pool.SetDatabaseName(Database().Folder() + "/missing.fdb");
    EXPECT_FALSE(form->Storage().RunPass());
    form->tmRefreshTimer();
    form->MapView().Invalidate(true);
    ASSERT_EQ(form->DrawnLabels().size(), 3u) << "the last positions stay on the map";
    for (const auto& label : form->DrawnLabels()) EXPECT_TRUE(label.Stale) << label.Name;
    EXPECT_EQ(form->lbState->text().toStdString().rfind("Нет связи с базой данных с ", 0), 0u)
        << form->lbState->text().toStdString();
    EXPECT_FALSE(form->lbState->toolTip().isEmpty()) << "the error text";

    Database().SetUpPool();
    Tick(*form);
    EXPECT_FALSE(form->DrawnLabels()[0].Stale);
    EXPECT_TRUE(form->DrawnLabels()[2].Stale) << "Нива is still 3 hours old";
    EXPECT_EQ(form->lbState->text().toStdString(), "Нет новых данных: 1 маш.");
    EXPECT_TRUE(prompt.Messages.empty()) << "the timer never asks";
}

// The stale limit comes from the user's settings.
TEST_F(TfrmLiveBoardTest, StaleLimitFromTheSettings) {
    Config::CCommonConfig<Registry::TRegIniFile> config(Car::CRTCarFilter::RegistryRoot);
    config.WriteItem("frmLiveBoard", Config::CConfigItem{"", "StaleMinutes", {"240"}});
    auto form = Open();
    config.WriteItem("frmLiveBoard", Config::CConfigItem{"", "StaleMinutes", {}});
    Tick(*form);
    ASSERT_EQ(form->DrawnLabels().size(), 3u);
    for (const auto& label : form->DrawnLabels()) EXPECT_FALSE(label.Stale) << label.Name;
    EXPECT_TRUE(form->lbState->text().isEmpty());
}

// The filter dialog's OK stores the filter and watches its cars at once; cancel changes nothing.
TEST_F(TfrmLiveBoardTest, FilterDialogAppliesOnOkOnly) {
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 3u);
    form->SetFilterAsker([](Car::CRTCarFilter& filter) {
        EXPECT_TRUE(filter.Contains(Car::CCarIdSet::AllCars)) << "the dialog starts from the stored filter";
        filter.Remove(Car::CCarIdSet::AllCars);
        filter.Add(Kamaz());
        return false;
    });
    form->actShowCarFilterExecute();
    Car::CRTCarFilter stored;
    stored.LoadFromRegistry();
    EXPECT_EQ(stored.Ids(), (std::set<int>{Car::CCarIdSet::AllCars}));

    form->SetFilterAsker([](Car::CRTCarFilter& filter) {
        filter.Clear();
        filter.Add(Kamaz());
        return true;
    });
    form->actShowCarFilterExecute();
    stored.LoadFromRegistry();
    EXPECT_EQ(stored.Ids(), (std::set<int>{Kamaz()}));
    // The entries are there already: the tick of the dialog's OK shows only the chosen car.
    ASSERT_EQ(form->LastCarsData().size(), 1u);
    EXPECT_EQ(form->LastCarsData().front().CarId, Kamaz());
}

// A car with no watched entry draws nothing; an empty filter watches nothing.
TEST_F(TfrmLiveBoardTest, EmptyFilterWatchesNoCar) {
    Car::CRTCarFilter().SaveToRegistry();
    auto form = Open();
    Tick(*form);
    EXPECT_TRUE(form->DrawnLabels().empty());
    EXPECT_TRUE(form->LastCarsData().empty());
}

// With "Все машины" ticked, a car added while the window is open is watched from the next
// reader pass on, as the filter dialog shows it ticked, without the dialog's OK.
TEST_F(TfrmLiveBoardTest, ACarAddedLaterIsWatchedWhenAllCarsAreTicked) {
    const CEveryTickAsks asks;
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 3u);
    const int later = AddCarSeenAMinuteAgo("Урал");
    Tick(*form);
    Tick(*form);
    const std::set<int> watched = Watched(*form);
    EXPECT_EQ(watched, (std::set<int>{Gazelle(), Kamaz(), Niva(), later}));
    std::set<std::string> drawn;
    for (const auto& label : form->DrawnLabels()) drawn.insert(label.Name);
    EXPECT_EQ(drawn.count("Урал"), 1u);
    ::Test::Exec("delete from Cars where IDs = " + std::to_string(later));
}

// The administrator stores a visibility pattern for the user that does not compile: at the next
// read of the car list no car is watched any more, the ones seen before included.
TEST_F(TfrmLiveBoardTest, AVisibilityPatternThatDoesNotCompileWatchesNoCar) {
    const CEveryTickAsks asks;
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 3u);
    const int user = Secure::CAccessWarden::Instance().ActiveUser().Id();
    Config::CConfigMgr::Instance().SetUserParams(user, Car::CUserCarsRef::UserFilterKey, {{1, "Газ(ель"}, {9, "1"}},
                                                 nullptr);
    const int later = AddCarSeenAMinuteAgo("Урал");  // the car list changes: it is read again
    Tick(*form);
    Tick(*form);
    EXPECT_TRUE(form->LastCarsData().empty());
    EXPECT_TRUE(form->DrawnLabels().empty());
    // Every car again for the tests after this one.
    Config::CConfigMgr::Instance().SetUserParams(user, Car::CUserCarsRef::UserFilterKey, {{1, "*"}, {9, "0"}}, nullptr);
    ::Test::Exec("delete from Cars where IDs = " + std::to_string(later));
}

// The program's own tick, with no draw forced by the test: it reads the car list, so a car
// added meanwhile is watched, read by the next pass and drawn by the redraw the tick asks for.
TEST_F(TfrmLiveBoardTest, TheProgramsTickWatchesACarAddedLater) {
    const CEveryTickAsks asks;
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 3u);
    const int later = AddCarSeenAMinuteAgo("Урал");

    form->tmRefreshTimer();
    ASSERT_TRUE(form->Storage().RunPass());
    form->tmRefreshTimer();
    const std::set<int> watched = Watched(*form);
    ASSERT_EQ(watched, (std::set<int>{Gazelle(), Kamaz(), Niva(), later}));
    const bool drawn = QTest::qWaitFor(
        [&] {
            for (const auto& label : form->DrawnLabels())
                if (label.Name == "Урал") return true;
            return false;
        },
        60000);
    EXPECT_TRUE(drawn);
    ::Test::Exec("delete from Cars where IDs = " + std::to_string(later));
}

}  // namespace
