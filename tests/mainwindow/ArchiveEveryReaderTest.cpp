// Every reader of a car's points gives the same figures whether days of its period lie in the
// archive or not. Two trucks with the same three field days (10-second points), the second's
// middle day moved to the archive as the archive dialog moves it; each row reads one window,
// report, board or lookup for both trucks and compares what it got, row for row.
//
// A row is a name and a reader: Read(fixture, truck) returns what the reader shows or finds for
// that truck, as text lines; the test compares the all-live truck's lines with the other's. A
// reader that writes (an import, a recalculation) reads back what it left, and may check more
// itself with the fixture's trucks and days.
#include "tests/mainwindow/ShippedMap.h"
#include "tests/mainwindow/StationProgramFixture.h"

#include "calccore/import/ExchangeDataAlg.h"
#include "calccore/import/ImportObserver.h"
#include "calccore/import/StoredSeries.h"
#include "domain/calibration/PulseRatio.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/Objects.h"
#include "liveboard/storage/LastCarsDataStorage.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "reports/pacewatch/f_PaceWatch.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/map/f_GPSMap.h"
#include "station/document/TorvelDoc.h"
#include "station/mainwindow/StationApplication.h"
#include "station/views/DataSessionModel.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_PeriodDateTimeFrame.h"
#include "tests/support/TypedKeys.h"

#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A truck of the fixture: its three series, one a day, and whether the middle one is archived.
struct CTruck {
    int Car = 0;
    int Tracker = 0;
    std::vector<int> Series;
    bool Archived = false;
};

class ArchiveEveryReader;

struct CReader {
    const char* Name;
    std::function<std::vector<std::string>(ArchiveEveryReader&, const CTruck&)> Read;
};

std::string Time(double t) {
    return Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", System::TDateTime(t));
}

std::string Point(const Device::CDeviceData& p) {
    char text[160];
    std::snprintf(text, sizeof text, "%s level %.3f speed %.2f at %.5f %.5f", Time(p.Time().Val).c_str(), p.Level1(),
                  p.Speed(), p.Latitude(), p.Longitude());
    return text;
}

class ArchiveEveryReader : public MainTest::CStationProgramFixture, public ::testing::WithParamInterface<CReader> {
public:
    static constexpr int kDays = 3;
    double First = 0;  // midnight of the first day
    CTruck Live, Archived;

protected:
    void SetUp() override {
        MainTest::CStationProgramFixture::SetUp();
        First = Helper::DatePart(Helper::Now()).Val - 6;
        for (CTruck* truck : {&Live, &Archived}) {
            truck->Car = AddFieldCar("КамАЗ 65115", truck == &Live ? "К777ОР" : "К778ОР", 0, &truck->Tracker);
            for (int d = 0; d < kDays; ++d) truck->Series.push_back(AddSeries(truck->Car, truck->Tracker, FieldDay(First + d)));
            // The tracker counts two pulses a metre.
            ::Test::Exec("update " + Device::DeviceDataTableName(truck->Car) + " set RawPath = Path * 2 where CarId = " +
                         std::to_string(truck->Car));
        }
        // The middle day to the archive, as the archive dialog moves a series.
        Device::CDataSession middle;
        middle.SetCarId(Archived.Car);
        middle.SetId(Archived.Series[1]);
        ASSERT_GT(middle.MoveToArc(), 0);
        Archived.Archived = true;
        ASSERT_EQ(::Test::Count("from ArcDeviceData where CarId = " + std::to_string(Archived.Car)),
                  ::Test::Count("from " + Device::DeviceDataTableName(Live.Car) + " where SessionId = " +
                                std::to_string(Live.Series[1])));
    }

public:
    double To() const { return First + kDays - 1 / 86400.0; }
    void Pump() { Settle(); }
    void NewWindow() { Reopen(); }
    static void Picture(QWidget& widget, const std::string& name) { SaveScreenshot(widget, name); }

    TfrmMain& OperatorWindow() { return Window(); }

    TfrmPeriodDateTimeFrame* PeriodFrame(TfrmMain& w) {
        auto* frame = w.findChild<TfrmPeriodDateTimeFrame*>("frmPeriodDateTimeFrame1");
        EXPECT_NE(frame, nullptr);
        return frame;
    }

    // The fixture's three days typed into the tool bar's period as an operator types them, and
    // "Обновить" pressed.
    void TypePeriod(TfrmMain& w) {
        TfrmPeriodDateTimeFrame* frame = PeriodFrame(w);
        if (!frame) return;
        const auto date = [](double day) {
            return QString::fromStdString(Helper::FormatDateTime("dd.mm.yyyy", System::TDateTime(day)));
        };
        ::Test::TypeIntoPicker(frame->dtFromDate, date(First));
        ::Test::TypeIntoPicker(frame->dtFromTime, QStringLiteral("00:00:00"));
        ::Test::TypeIntoPicker(frame->dtToDate, date(First + kDays - 1));
        ::Test::TypeIntoPicker(frame->dtToTime, QStringLiteral("23:59:59"));
        QTest::mouseClick(frame->btnRefresh, Qt::LeftButton);
        Settle();
    }

    // The window on the truck over the fixture's days, its views opened by `action`; the view.
    QWidget* OpenView(TfrmMain& w, const CTruck& truck, QAction* action) {
        w.RequestCarsRefresh(truck.Car, false);
        Settle();
        TypePeriod(w);
        action->trigger();
        Settle();
        QMdiSubWindow* sub = w.mdiArea->activeSubWindow();
        EXPECT_NE(sub, nullptr);
        return sub ? sub->widget() : nullptr;
    }

    // The raw table's rows: count, first and last time.
    static std::vector<std::string> RawTable(QWidget* view) {
        auto* data = qobject_cast<TfrmDataSession*>(view);
        if (!data) return {"no raw table"};
        Views::CDataSessionModel& model = data->Model();
        std::vector<std::string> rows{"rows " + std::to_string(model.rowCount())};
        if (model.rowCount() > 1) {
            rows.push_back("first " + model.Text(0, 0).toStdString());
            rows.push_back("last " + model.Text(model.rowCount() - 2, 0).toStdString());
        }
        return rows;
    }

    // The id of the truck's point at noon of the middle day, wherever it is stored.
    int MiddleNoonPoint(const CTruck& truck) const {
        const std::string table = truck.Archived ? "ArcDeviceData" : Device::DeviceDataTableName(truck.Car);
        return std::stoi(::Test::Scalar("select first 1 IDs from " + table + " where CarId = " + std::to_string(truck.Car) +
                                        " and MeasureTime >= '" +
                                        Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", System::TDateTime(First + 1.5)) +
                                        "' order by MeasureTime"));
    }

    // What stands for a truck's own car, tracker and series in lines both trucks must share.
    static std::string Car(const CTruck& truck, int id) { return id == truck.Car ? "the car" : std::to_string(id); }
    static std::string Tracker(const CTruck& truck, int id) {
        return id == truck.Tracker ? "the tracker" : std::to_string(id);
    }
    static std::string Series(const CTruck& truck, int id) {
        for (size_t i = 0; i < truck.Series.size(); ++i)
            if (id == truck.Series[i]) return "series of day " + std::to_string(i + 1);
        return "series " + std::to_string(id);
    }
};

// Equal row for row; else the counts and the first row that differs.
::testing::AssertionResult SameRows(const std::vector<std::string>& live, const std::vector<std::string>& archived) {
    if (live == archived) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < live.size() && i < archived.size() && live[i] == archived[i]) ++i;
    return ::testing::AssertionFailure() << live.size() << " rows with no day archived, " << archived.size()
                                         << " with the middle day archived; first difference at row " << i << ": \""
                                         << (i < live.size() ? live[i] : "<none>") << "\" against \""
                                         << (i < archived.size() ? archived[i] : "<none>") << "\"";
}

TEST_P(ArchiveEveryReader, ReadsAsIfNoDayWereArchived) {
    const std::vector<std::string> live = GetParam().Read(*this, Live);
    const std::vector<std::string> archived = GetParam().Read(*this, Archived);
    EXPECT_GT(live.size(), 0u);
    EXPECT_TRUE(SameRows(live, archived));
}

// The colours of an image with the number of pixels of each, most frequent first.
std::vector<std::string> Colours(const QImage& image) {
    std::map<QRgb, long> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    std::vector<std::pair<long, QRgb>> sorted;
    for (const auto& [colour, n] : counts) sorted.emplace_back(-n, colour);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> rows;
    char text[64];
    for (const auto& [n, colour] : sorted) {
        std::snprintf(text, sizeof text, "#%08x %ld", colour, -n);
        rows.emplace_back(text);
    }
    return rows;
}

std::string PictureDigest(const QPicture& picture) {
    return QCryptographicHash::hash(QByteArray(picture.data(), static_cast<int>(picture.size())),
                                    QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

const CReader kReaders[] = {
    // The map window over the period: the track it draws, as pixels of the view.
    {"MapWindowDrawnPath",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         MainTest::StoreShippedMap();
         f.NewWindow();
         TfrmMain& w = f.OperatorWindow();
         auto* map = qobject_cast<TfrmGPSMap*>(f.OpenView(w, truck, w.actGPSMap));
         if (!map) return std::vector<std::string>{"no map window"};
         // The same view for both trucks: its scale, centred on the day's first point.
         map->cbScale->setEditText("20 km");
         Device::CDataSession* shown = Torvel::CTorvelDoc::Instance().FilteredDataSession();
         if (!shown || shown->Begin() == shown->End()) return std::vector<std::string>{"no track"};
         map->ScrollTo(GPS::PT(*shown->Begin()));
         map->InvalidateMap(true);
         f.Pump();
         const QImage image = map->GPSImage->Canvas();
         if (truck.Archived) ArchiveEveryReader::Picture(w, "TfrmGPSMap_ArchivedDay");
         return Colours(image);
     }},
    // LiveBoard's newest points of the car, far enough back to reach into the middle day.
    {"LiveBoardLookBack",
     [](ArchiveEveryReader&, const CTruck& truck) {
         Car::CLastCarsDataStorage storage(10000, false);
         storage.SetCarIds({truck.Car});
         EXPECT_TRUE(storage.RunPass());
         std::vector<std::string> rows;
         for (Car::CLastCarsDataStorage::CLastCarData& car : storage.LastCarsData()) {
             SystemHelper::CCSGuard guard(car.Data.Lock());
             rows.push_back(ArchiveEveryReader::Car(truck, car.CarId) + ": " + std::to_string(car.Data.Count()) + " points, newest " +
                            Time(car.LastTime.Val));
             for (auto it = car.Data.Begin(); it != car.Data.End(); ++it) rows.push_back(Point(*it));
         }
         return rows;
     }},
    // The speed report's rows and the level and speed graphs of each series.
    {"SpeedReportGraphs",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         QWidget panel;
         auto* form = new TfrmPaceWatch(&panel);
         form->SetPeriod(f.First, f.To());
         form->m_PrintGraphs = true;
         form->AddCar(truck.Car);
         std::vector<std::string> rows;
         for (auto it = form->m_Stats.begin(); it != form->m_Stats.end(); ++it) {
             form->m_GraphIt = it;
             form->DrawLevelGraph();
             form->DrawSpeedGraph();
             char text[160];
             std::snprintf(text, sizeof text, "%s: top %.2f, path %.1f m", ArchiveEveryReader::Series(truck, it->first.SessionId).c_str(),
                           it->second.TopSpeed, it->second.TotalPath);
             rows.emplace_back(text);
             for (const char* graph : {"LevelGraph", "SpeedGraph"}) {
                 auto* view = dynamic_cast<TfrChartView*>(form->frReport.FindObject(graph));
                 rows.push_back(std::string(graph) + " " + (view ? PictureDigest(view->Picture) : "none"));
             }
         }
         return rows;
     }},
    // The pulse ratio of a control run from noon of the first day to noon of the last.
    {"PulseRatio",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         double pulses = 0;
         const double ratio = Device::CalcRatioByPulses(truck.Car, f.First + 0.5, f.First + 2.5, 1000.0,
                                                        Device::TPulseColumn::RawPath, pulses);
         char text[96];
         std::snprintf(text, sizeof text, "pulses %.1f ratio %.9f", pulses, ratio);
         return std::vector<std::string>{text};
     }},
    // The series holding a point of the middle day (the fill-up report's lookup): the catalogue
    // aimed at it, and the series it then lists, read where its points are.
    {"SeriesOfAPoint",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         Device::CDataSessionsRef list(-999, 0, 0, 0);
         list.SelectByPoint(f.MiddleNoonPoint(truck), truck.Car);
         std::vector<std::string> rows{"aimed at " + ArchiveEveryReader::Series(truck, list.SessionId()) + " of " +
                                       ArchiveEveryReader::Car(truck, list.CarId()) + " and " +
                                       ArchiveEveryReader::Tracker(truck, list.DeviceId())};
         list.Refresh();
         SystemHelper::CCSGuard guard(list.Lock());
         for (auto it = list.Begin(); it != list.End(); ++it) {
             Device::CDataSession series(*it);
             rows.push_back("lists " + ArchiveEveryReader::Series(truck, series.Id()) + (series.IsArc() == truck.Archived ? "" : " flagged wrong") +
                            ": " + std::to_string(series.Count()) + " points");
             if (series.Count() > 0) rows.push_back("first " + Point(*series.Begin()));
         }
         return rows;
     }},
    // The stored neighbours an import reads beside its file's points.
    {"StoredSeriesNeighbours",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         Alg::CStoredSeries stored;
         std::vector<std::string> rows;
         const auto add = [&rows](const char* what, const std::optional<Device::CDeviceData>& p) {
             rows.push_back(std::string(what) + ": " + (p ? Point(*p) : std::string("none")));
         };
         add("next after the first day", stored.NextPoint(truck.Car, f.First + 1 - 5 / 86400.0));
         add("next at noon of the middle day", stored.NextPoint(truck.Car, f.First + 1.5));
         add("before the last day", stored.PrevPoint(truck.Car, f.First + 2, f.First + 1));
         add("before noon of the middle day", stored.PrevPoint(truck.Car, f.First + 1.5, f.First));
         return rows;
     }},
    // The export of the car over the period into a new database file: the points it holds.
    {"Export",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         QTemporaryDir folder;
         const std::string file = folder.path().toStdString() + "/export.fdb";
         struct CSilent : Alg::IImportObserver {
             void OnStep(int, const std::string&, int, bool*) override {}
         } observer;
         Alg::CExchangeDataAlg alg;
         alg.SetAdminLogin(::Test::CTestDatabase::User(), ::Test::CTestDatabase::Password());
         alg.SetForcedWrites(false);
         Alg::CExchangeDataAlg::CExportParams params;
         params.Cars = {truck.Car};
         params.From = f.First;
         params.To = f.To();
         alg.Export(params, file, &observer);
         TIBDatabase db;
         db.DatabaseName = file;
         db.Params = {std::string("user_name=") + ::Test::CTestDatabase::User(),
                      std::string("password=") + ::Test::CTestDatabase::Password()};
         db.Open();
         TIBTransaction transaction(&db);
         transaction.StartTransaction();
         TIBSQL q(&transaction);
         q.SetSQL("select MeasureTime, GasLevel, Latitude, Longitude from DeviceData order by MeasureTime");
         q.ExecQuery();
         std::vector<std::string> rows;
         for (; !q.Eof(); q.Next())
             rows.push_back(q.Fields(0).AsString() + " " + q.Fields(1).AsString() + " " + q.Fields(2).AsString() + " " +
                            q.Fields(3).AsString());
         q.Close();
         transaction.Commit();
         db.Close();
         rows.insert(rows.begin(), std::to_string(rows.size()) + " points");
         return rows;
     }},
    // The operator chooses the middle day in the series list ("В архиве: " for the archived
    // truck), then types the three days into the tool bar's period and presses "Обновить": the
    // raw table holds the three days.
    {"SeriesChosenThenPeriod",
     [](ArchiveEveryReader& f, const CTruck& truck) {
         TfrmMain& w = f.OperatorWindow();
         w.RequestCarsRefresh(truck.Car, false);
         f.Pump();
         QTreeWidget* list = w.lvSessions;
         std::vector<std::string> rows{std::to_string(list->topLevelItemCount()) + " series listed"};
         QTreeWidgetItem* middle = nullptr;
         for (int i = 0; i < list->topLevelItemCount(); ++i)
             if (list->topLevelItem(i)->text(0).contains(
                     QString::fromStdString(Helper::FormatDateTime("dd.mm", System::TDateTime(f.First + 1)))))
                 middle = list->topLevelItem(i);
         if (!middle) return rows;
         EXPECT_EQ(middle->text(0).startsWith("В архиве: "), truck.Archived) << middle->text(0).toStdString();
         list->scrollToItem(middle);
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(middle).center());
         f.Pump();
         w.actData->trigger();
         f.Pump();
         QMdiSubWindow* sub = w.mdiArea->activeSubWindow();
         if (!sub) return rows;
         const std::vector<std::string> chosen = ArchiveEveryReader::RawTable(sub->widget());
         rows.push_back("series chosen: " + chosen.front());
         f.TypePeriod(w);
         const std::vector<std::string> period = ArchiveEveryReader::RawTable(sub->widget());
         rows.insert(rows.end(), period.begin(), period.end());
         std::printf("%s truck: series chosen %s, then the period refreshed: %s\n", truck.Archived ? "archived" : "all-live",
                     chosen.front().c_str(), period.front().c_str());
         if (truck.Archived) ArchiveEveryReader::Picture(w, "TfrmDataSession_ArchivedSeriesThenPeriod");
         return rows;
     }},
};

void PrintTo(const CReader& reader, std::ostream* os) {
    *os << reader.Name;
}

INSTANTIATE_TEST_SUITE_P(Readers, ArchiveEveryReader, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<CReader>& info) { return std::string(info.param.Name); });

}  // namespace
