// The map window without any stored map: it shows nothing, allows nothing map-bound, and
// raises no error on a redraw.
#include "domain/filter/FilteredDataSession.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/document/TorvelDoc.h"
#include "station/map/f_GPSMap.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPrinter>

#include <filesystem>

namespace {

// Opens the map window over a document with one car, one tracker and one day's series, but with no
// map, and sends it the commands a user or a timer could send: zooming, scale entry, picking
// points, adding tasks and sites, playback and printing. The dialog hook and the scripted prompt
// stay in place throughout, so their checks near the end cover the calls made before them.
class TfrmGPSMapNoMapTest : public ::Test::CStationFixture {
public:
    // This static hides the base one of the same name, and the framework runs just the one found
    // through this class, so the base set-up has to be called by hand, ahead of the refresh.
    static void SetUpTestSuite() {
        ::Test::CStationFixture::SetUpTestSuite();
        // The module's list may still hold another database's maps.
        GPS::CMapsRef::Instance().Refresh();
    }
};

TEST_F(TfrmGPSMapNoMapTest, ShowsAndAllowsNothingMapBound) {
    ::Test::CScriptedPrompt prompt;
    const int car = AddCar("Камаз");
    const int tracker = AddTracker(car, "77");
    const int series = AddSeries(car, tracker, SampleDay(46082.0));
    // Declared before the window, which takes its address: locals are destroyed in reverse order,
    // so the window goes first.
    Torvel::CTorvelDoc doc;
    doc.SelectCar(car);
    doc.SelectSession(series);
    TfrmGPSMap window(nullptr, &doc);
    int dialogs = 0;
    // Counts the dialog and answers Accepted at once, so an unexpected one shows up in the count
    // instead of blocking the run.
    window.ExecDialog = [&](QDialog&) { return ++dialogs, static_cast<int>(QDialog::Accepted); };
    window.setWindowState(Qt::WindowNoState);
    window.resize(700, 400);
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(window.Map());
    EXPECT_EQ(window.cbMaps->count(), 0);
    EXPECT_EQ(window.cbMaps->currentIndex(), -1);
    window.InvalidateMap(true);
    window.actZoomIn->trigger();
    window.actZoomOut->trigger();
    window.actFitToPage->trigger();
    window.cbScale->setEditText("5 km");
    window.NearestPoint(100, 100);
    window.actArrow->trigger();
    EXPECT_FALSE(window.AddTask(10, 10, 50, 50));
    window.AddSiteFromRect(10, 10, 50, 50);
    EXPECT_EQ(window.SiteAtPoint(10, 10), -1);
    EXPECT_EQ(window.SpeedLineAtPoint(10, 10), -1);
    window.actPlay->trigger();
    // The tick is called by hand, so the test does not wait for a real timer.
    window.tmAnimationTimer();
    EXPECT_EQ(window.MapHintText(), "");
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_EQ(doc.CurrentPoint(), 0);

    // Nothing to print: no page is started, so no file is written.
    ::Test::CTempFolder folder("torvel-gpsmap-nomap");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "empty.pdf"));
    window.PrintTo(printer);
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.pdf"));
    EXPECT_TRUE(window.LastPrintRect().isNull());
}

}  // namespace
