#pragma once
// The map window's test bed: the shipped region map, a car with a day of points (stops,
// speeding), the document on that series, scripted dialogs and a scripted clock.
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/geocanvas/Map.h"
#include "station/document/TorvelDoc.h"
#include "station/map/f_GPSMap.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace MapTest {

class GPSMapTest : public ::Test::CStationFixture {
public:
    static void SetUpTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // A window on the document (made first when needed), shown offscreen and drawn once.
    TfrmGPSMap& OpenWindow();
    void Redraw();
    // Mouse events sent straight to the map picture (view pixels); a move reports the buttons
    // pressed and not yet released here.
    void MouseMove(QPoint p);
    void DoubleClick(QPoint p);
    void Press(QPoint p, Qt::MouseButton button);
    void Release(QPoint p, Qt::MouseButton button);
    void Drag(QPoint from, QPoint to);
    // View pixels of a point of the shown series.
    QPoint PixelOf(int pointId);
    // Id of the n-th point (0-based) of the shown series.
    int PointId(int n);

    static int s_CarId;
    static int s_SeriesId;
    static int s_MapId;
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
    std::unique_ptr<TfrmGPSMap> m_Window;
    ::Test::CScriptedPrompt m_Prompt;
    unsigned m_Tick = 1000;
    // Answers each modal dialog; the default cancels.
    std::function<int(QDialog&)> m_Dialogs;
    int m_DialogCount = 0;
    Qt::MouseButtons m_Held;
};

}  // namespace MapTest
