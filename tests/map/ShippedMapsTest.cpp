// The shipped maps in the map window at the scales they are made for: the region at 10 km and
// the city at 1 km show the map's own pixels, one view pixel a map pixel, neither blown up nor
// resampled.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QComboBox>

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
            const QImage picture = MapGen::DrawMap(spec);
            const GPS::CMap area(spec.Info);
            const GPS::PT start = area.GeoToMap(kStart);
            const QPoint at(static_cast<int>(start.X()) - 700, static_cast<int>(start.Y()) - 500);
            s_Pieces[spec.Info.Name] = {picture.copy(QRect(at, QSize(1400, 1000))), at};
            // The region map is in already.
            if (spec.FileName == "region.gps") continue;
            const std::string path = folder / spec.FileName;
            GPS::CMapFile::Write(path, spec.Info, picture);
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

        // Above the track (it runs east through the centre) and the scale bar: nothing but the map.
        const GPS::CMap& map = *window.Map();
        const CPicturePiece& piece = s_Pieces.at(c.Map);
        const QImage& canvas = window.GPSImage->Canvas();
        int compared = 0, same = 0;
        for (int y = 0; y < canvas.height() / 2 - 20; ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const GPS::PT m = map.WindowToMap(GPS::WindowPoint(x + 0.5, y + 0.5));
                const QPoint inPiece =
                    QPoint(static_cast<int>(std::floor(m.X())), static_cast<int>(std::floor(m.Y()))) - piece.At;
                if (!piece.Image.rect().contains(inPiece)) continue;
                ++compared;
                if ((canvas.pixel(x, y) & 0xFFFFFF) == (piece.Image.pixel(inPiece) & 0xFFFFFF)) ++same;
            }
        ASSERT_GT(compared, canvas.width() * canvas.height() / 3);
        EXPECT_GT(same, compared * 0.99) << same << " of " << compared;
        SaveScreenshot(window, c.Picture);
    }
}

}  // namespace
}  // namespace MapTest
