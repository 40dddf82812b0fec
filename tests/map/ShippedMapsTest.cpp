// The shipped maps in the map window at the scales they are made for: the region at 10 km and
// the city at 1 km show the map's own pixels, one view pixel a map pixel, neither blown up nor
// resampled; at every scale of the scale box their grid labels and place names read whole.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFit.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace MapTest {
namespace {

// The track's start, in the city.
const GPS::PT kStart(55.75 * 60, 37.6 * 60 + 14);

// A piece of a shipped map's picture around the start, kept instead of the whole picture.
struct CPicturePiece {
    QImage Image;
    QPoint At;  // map pixel of the piece's top left corner
};

class TfrmGPSMapShippedTest : public GPSMapTest {
public:
    static void SetUpTestSuite() {
        GPSMapTest::SetUpTestSuite();
        ::Test::CTempFolder folder("torvel-shipped");
        for (const MapGen::CMapSpec& spec : MapGen::ShippedMaps()) {
            GPS::CMapInfo info = spec.Info;
            const QImage picture = MapGen::DrawMap(spec, &info.Places);
            const GPS::CMap area(spec.Info);
            const GPS::PT start = area.GeoToMap(kStart);
            const QPoint at(static_cast<int>(start.X()) - 700, static_cast<int>(start.Y()) - 500);
            s_Pieces[spec.Info.Name] = {picture.copy(QRect(at, QSize(1400, 1000))), at};
            // The region map is in already.
            if (spec.FileName == "region.gps") continue;
            const std::string path = folder / spec.FileName;
            GPS::CMapFile::Write(path, info, picture);
            GPS::CMapsRef::Instance().InsertFromFile(path);
        }
        GPS::CMapsRef::Instance().Refresh();
    }
    static void TearDownTestSuite() {
        s_Pieces.clear();
        GPSMapTest::TearDownTestSuite();
    }

protected:
    static std::map<std::string, CPicturePiece> s_Pieces;
};

std::map<std::string, CPicturePiece> TfrmGPSMapShippedTest::s_Pieces;

TEST_F(TfrmGPSMapShippedTest, EachMapAtItsScaleShowsItsOwnPixels) {
    struct CCase {
        const char* Map;
        const char* Scale;
        const char* Picture;
    };
    const CCase cases[] = {
        {"Московская область", "10 км", "TfrmGPSMap-10km"},
        {"Москва и окрестности", "1 км", "TfrmGPSMap-1km"},
    };
    TfrmGPSMap& window = OpenWindow();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.Map);
        const int index = window.cbMaps->findText(QString::fromUtf8(c.Map));
        ASSERT_GE(index, 0);
        window.cbMaps->setCurrentIndex(index);
        window.cbMapsChange();
        window.cbScale->setEditText(QString::fromUtf8(c.Scale));
        window.ScrollTo(kStart);
        Redraw();
        ASSERT_EQ(window.Map()->Name(), c.Map);
        EXPECT_NEAR(window.Map()->Zoom(), 1.0, 1e-3);

        // Above the track (it runs east through the centre) and the scale bar, away from the
        // labels, their dots and the grid the library draws: nothing but the map.
        const GPS::CMap& map = *window.Map();
        const CPicturePiece& piece = s_Pieces.at(c.Map);
        const QImage& canvas = window.GPSImage->Canvas();
        auto drawnOver = [&](int x, int y) {
            for (const GPS::CMapLabel& l : map.Labels())
                if (QRectF(l.Left, l.Top, l.Width, l.Height).adjusted(-12, -12, 12, 12).contains(x, y)) return true;
            for (double gx : map.GridColumns())
                if (std::fabs(x - gx) < 1.5) return true;
            for (double gy : map.GridRows())
                if (std::fabs(y - gy) < 1.5) return true;
            return false;
        };
        int compared = 0, same = 0;
        for (int y = 0; y < canvas.height() / 2 - 20; ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                if (drawnOver(x, y)) continue;
                const GPS::PT m = map.WindowToMap(GPS::WindowPoint(x + 0.5, y + 0.5));
                const QPoint inPiece =
                    QPoint(static_cast<int>(std::floor(m.X())), static_cast<int>(std::floor(m.Y()))) - piece.At;
                if (!piece.Image.rect().contains(inPiece)) continue;
                ++compared;
                if ((canvas.pixel(x, y) & 0xFFFFFF) == (piece.Image.pixel(inPiece) & 0xFFFFFF)) ++same;
            }
        ASSERT_GT(compared, canvas.width() * canvas.height() / 4);
        EXPECT_GT(same, compared * 0.99) << same << " of " << compared;
    }
}

// Every scale of the box on both maps, over the track's start: the grid's labels and the place
// names at a readable size, whole in the view, clear of each other and of the scale bar, and
// longitudes and latitudes both labelled. The scales the maps are made for, and 20 km (the
// region shown at half its size), are kept as pictures.
TEST_F(TfrmGPSMapShippedTest, LabelsReadAtEveryScaleOfTheBox) {
    struct CPicture {
        const char* Map;
        const char* Scale;
        const char* Name;
    };
    const CPicture pictures[] = {
        {"Московская область", "20 км", "TfrmGPSMap-20km"},
        {"Московская область", "10 км", "TfrmGPSMap-10km"},
        {"Москва и окрестности", "1 км", "TfrmGPSMap-1km"},
    };
    TfrmGPSMap& window = OpenWindow();
    QStringList scales;
    for (int i = 0; i < window.cbScale->count(); ++i) scales << window.cbScale->itemText(i);
    ASSERT_EQ(scales.size(), 34);
    for (const char* name : {"Московская область", "Москва и окрестности"}) {
        window.cbMaps->setCurrentIndex(window.cbMaps->findText(QString::fromUtf8(name)));
        window.cbMapsChange();
        ASSERT_EQ(window.Map()->Name(), name);
        for (const QString& scale : scales) {
            SCOPED_TRACE(std::string(name) + " at " + scale.toStdString());
            window.cbScale->setEditText(scale);
            window.ScrollTo(kStart);
            Redraw();
            const GPS::CMap& map = *window.Map();
            const QImage& canvas = window.GPSImage->Canvas();
            const QRect view(0, 0, window.ViewControl()->width(), window.ViewControl()->height());
            ASSERT_EQ(view.size(), canvas.size());
            std::vector<::Test::CDrawnText> texts;
            int longitudes = 0, latitudes = 0;
            for (const GPS::CMapLabel& l : map.Labels()) {
                const bool grid = l.Kind != GPS::CMapLabel::Place;
                texts.push_back({l.Text, QRectF(l.Left, l.Top, l.Width, l.Height), l.PixelSize, grid ? 10 : 11});
                longitudes += l.Kind == GPS::CMapLabel::Longitude;
                latitudes += l.Kind == GPS::CMapLabel::Latitude;
                // Drawn where it says: dark ink inside the box.
                int ink = 0;
                const QRect box = QRectF(l.Left, l.Top, l.Width, l.Height).toAlignedRect() & canvas.rect();
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) ink += canvas.pixelColor(x, y).lightness() < 128;
                EXPECT_GT(ink, 10) << l.Text;
            }
            EXPECT_EQ(::Test::UnreadableTexts(texts, view, {{"scale box", GPS::CMap::ScaleBox(view)}}),
                      std::vector<std::string>{});
            EXPECT_GT(longitudes, 0);
            EXPECT_GT(latitudes, 0);
            for (const CPicture& p : pictures)
                if (p.Map == std::string(name) && scale == QString::fromUtf8(p.Scale)) {
                    EXPECT_TRUE(std::any_of(map.Labels().begin(), map.Labels().end(),
                                            [](const GPS::CMapLabel& l) { return l.Kind == GPS::CMapLabel::Place; }));
                    SaveScreenshot(window, p.Name);
                }
        }
    }
}

// The labels of a view are laid out once and kept while view and map stay; a scroll, a zoom, a
// resize and another map each give the labels a fresh layout of that view would give.
TEST_F(TfrmGPSMapShippedTest, LabelsFollowTheViewAndTheMap) {
    TfrmGPSMap& window = OpenWindow();
    window.cbMaps->setCurrentIndex(window.cbMaps->findText(QString::fromUtf8("Московская область")));
    window.cbMapsChange();
    window.cbScale->setEditText(QString::fromUtf8("10 км"));
    window.ScrollTo(kStart);
    Redraw();
    int places = 0;
    auto expectFresh = [&](const char* change) {
        SCOPED_TRACE(change);
        const GPS::CMap& map = *window.Map();
        const int laidOut = map.LabelLayoutCount();
        Redraw();
        EXPECT_EQ(map.LabelLayoutCount(), laidOut) << "the same view laid out again";
        const int w = window.ViewControl()->width(), h = window.ViewControl()->height();
        ASSERT_EQ(map.ViewWidth(), w);
        ASSERT_EQ(map.ViewHeight(), h);
        GPS::CMap fresh(map.Info());
        fresh.InitView(w, h);
        fresh.SetScale(map.Scale());
        fresh.SetCenter(map.Center());
        fresh.LayOutLabels(w, h);
        ASSERT_NEAR(fresh.Zoom(), map.Zoom(), 1e-9);
        // Within a thousandth of a pixel: the scale read and set again may move the last digit.
        auto near = [](double a, double b) { return std::fabs(a - b) < 1e-3; };
        ASSERT_EQ(fresh.GridColumns().size(), map.GridColumns().size());
        for (std::size_t i = 0; i < fresh.GridColumns().size(); ++i)
            EXPECT_TRUE(near(fresh.GridColumns()[i], map.GridColumns()[i])) << i;
        ASSERT_EQ(fresh.GridRows().size(), map.GridRows().size());
        for (std::size_t i = 0; i < fresh.GridRows().size(); ++i)
            EXPECT_TRUE(near(fresh.GridRows()[i], map.GridRows()[i])) << i;
        ASSERT_EQ(fresh.Labels().size(), map.Labels().size());
        for (std::size_t i = 0; i < fresh.Labels().size(); ++i) {
            const GPS::CMapLabel &a = fresh.Labels()[i], &b = map.Labels()[i];
            EXPECT_EQ(a.Text, b.Text);
            EXPECT_TRUE(near(a.Left, b.Left) && near(a.Top, b.Top) && near(a.Width, b.Width) &&
                        near(a.Height, b.Height))
                << a.Text << " at " << a.Left << "," << a.Top << " drawn at " << b.Left << "," << b.Top;
            places += a.Kind == GPS::CMapLabel::Place;
        }
    };
    expectFresh("as opened");
    // A step of the horizontal bar, as its arrow gives, and one of the vertical bar.
    window.MapView().Scroll(window.sbX, window.sbX->value() + window.sbX->singleStep());
    expectFresh("a scroll east");
    window.MapView().Scroll(window.sbY, window.sbY->value() - window.sbY->singleStep());
    expectFresh("a scroll north");
    window.actZoomIn->trigger();
    Redraw();
    expectFresh("a zoom in");
    window.resize(window.width() - 140, window.height() - 90);
    QApplication::processEvents();
    Redraw();
    expectFresh("a smaller window");
    window.actShowAnimation->trigger();
    QApplication::processEvents();
    Redraw();
    expectFresh("the playback panel shown");
    window.cbMaps->setCurrentIndex(window.cbMaps->findText(QString::fromUtf8("Москва и окрестности")));
    window.cbMapsChange();
    window.cbScale->setEditText(QString::fromUtf8("1 км"));
    window.ScrollTo(kStart);
    Redraw();
    expectFresh("the city map");
    EXPECT_GT(places, 0);
}

}  // namespace
}  // namespace MapTest
