// The map's labels in the map window with its second tool bar row shown (the playback, tasks
// and sites panels): grid labels off the grid lines and every line with its label, no label
// over another, and the same labels for the same view however the operator came to it; the
// scale bar and the scale box read in the operator's form, whole, from the closest zoom to the
// farthest.
#include "tests/map/GPSMapTestSupport.h"

#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/GridLabels.h"
#include "tests/support/LabelsFromCorner.h"
#include "tests/support/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace MapTest {
namespace {

class MapLabels : public GPSMapTest {
protected:
    // The window with the playback panel (its second tool bar row) and, when asked, the tasks
    // and sites panels under it, as the operator opens them.
    TfrmGPSMap& OpenWithPanels(bool more) {
        TfrmGPSMap& window = OpenWindow();
        window.actShowAnimation->trigger();
        if (more) {
            window.actShowTasks->trigger();
            window.actShowSites->trigger();
        }
        QApplication::processEvents();
        Redraw();
        return window;
    }
};

// Every scale of the box over the track's start and the whole-map view: no grid line runs
// through a grid label, and every label reads whole, clear of the others and of the scale bar.
TEST_F(MapLabels, ClearOfGridLinesWithTheSecondRowShown) {
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more ? "playback, tasks and sites panels" : "playback panel");
        TfrmGPSMap& window = OpenWithPanels(more);
        ASSERT_TRUE(window.pnlAnimation->isVisible());
        QStringList scales;
        for (int i = 0; i < window.cbScale->count(); ++i) scales << window.cbScale->itemText(i);
        const GPS::PT start(*m_Doc->FilteredDataSession()->Begin());
        int grid = 0;
        for (const QString& scale : scales) {
            SCOPED_TRACE(scale.toStdString());
            window.cbScale->setEditText(scale);
            window.ScrollTo(start);
            Redraw();
            const GPS::CMap& map = *window.Map();
            const QRect view(0, 0, window.ViewControl()->width(), window.ViewControl()->height());
            std::vector<::Test::CDrawnText> texts;
            for (const GPS::CMapLabel& l : map.Labels()) {
                const QRectF box(l.Left, l.Top, l.Width, l.Height);
                texts.push_back({l.Text, box, l.PixelSize, l.Kind == GPS::CMapLabel::Place ? 11 : 10});
                if (l.Kind == GPS::CMapLabel::Place) continue;
                ++grid;
                for (double x : map.GridColumns())
                    EXPECT_FALSE(box.left() < x + 1 && box.right() > x)
                        << l.Text << " at " << box.left() << ".." << box.right() << " struck by the line at x " << x;
                for (double y : map.GridRows())
                    EXPECT_FALSE(box.top() < y + 1 && box.bottom() > y)
                        << l.Text << " at " << box.top() << ".." << box.bottom() << " underlined by the line at y " << y
                        << " (" << y << " px below the view's top)";
            }
            EXPECT_EQ(::Test::UnreadableTexts(texts, view, {{"scale box", GPS::CMap::ScaleBox(view)}}),
                      std::vector<std::string>{});
            EXPECT_EQ(::Test::GridLinesWithoutLabels(map, view.width(), view.height()), std::vector<std::string>{});
            if (more && scale == QString::fromUtf8("10 км")) SaveScreenshot(window, "TfrmGPSMap_labels");
        }
        EXPECT_GT(grid, 100);
    }
}

// The whole-map view, where the map stands small in the middle of the view, reached from the
// track's start and again after the operator has zoomed in and scrolled about: the same labels
// in the same places on the map.
TEST_F(MapLabels, SameLabelsForTheSameViewLaidOutTwice) {
    TfrmGPSMap& window = OpenWithPanels(false);
    const QString whole = QString::fromUtf8("700 км");
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Begin()));
    window.cbScale->setEditText(whole);
    Redraw();
    const double scale = window.Map()->Scale();
    const std::vector<std::string> first = ::Test::LabelsFromCorner(*window.Map());
    ASSERT_GE(first.size(), 4u);
    SaveScreenshot(window, "TfrmGPSMap_wholemap");
    struct CMove {
        const char* Name;
        int Right, Down;  // steps of the scroll bars
    };
    const CMove moves[] = {{"east", 3, 0}, {"south", 0, 2}, {"north-west", -5, -1}, {"a step east", 1, 0}};
    for (const CMove& move : moves) {
        SCOPED_TRACE(move.Name);
        window.cbScale->setEditText(QString::fromUtf8("20 км"));
        Redraw();
        for (int i = 0; i != move.Right; i += move.Right > 0 ? 1 : -1)
            window.MapView().Scroll(window.sbX,
                                    window.sbX->value() + (move.Right > 0 ? 1 : -1) * window.sbX->singleStep());
        for (int i = 0; i != move.Down; i += move.Down > 0 ? 1 : -1)
            window.MapView().Scroll(window.sbY,
                                    window.sbY->value() + (move.Down > 0 ? 1 : -1) * window.sbY->singleStep());
        window.cbScale->setEditText(whole);
        Redraw();
        ASSERT_DOUBLE_EQ(window.Map()->Scale(), scale);
        EXPECT_EQ(::Test::LabelsFromCorner(*window.Map()), first);
    }
}

// From the closest zoom to the farthest, a click on − at a time, through the whole-map view,
// and in a smaller window as far out as past 1000 km: the scale bar's length reads with a
// decimal comma (whole kilometres from 1000 km), the scale box holds the scale in its own form
// with a comma, and its whole text is in view from its first figure.
TEST_F(MapLabels, ScaleBarAndBoxReadWithADecimalCommaAtEveryZoom) {
    TfrmGPSMap& window = OpenWindow();
    const auto value = [](QString number) { return number.replace(',', '.').toDouble(); };
    const QRegularExpression barForm("^([0-9]+(?:,[0-9]+)?) (м|км)$");
    const QRegularExpression boxForm("^([0-9]+(?:,[0-9])?)  (m|km)$");
    int fractions = 0, whole = 0, wholeMap = 0;
    const auto check = [&] {
        const double metres = window.Map()->Scale();
        SCOPED_TRACE(std::to_string(metres) + " m");
        std::string bar;
        for (const GPS::CMapLabel& t : window.Map()->OverlayTexts())
            if (t.Kind == GPS::CMapLabel::Scale) bar = t.Text;
        const QRegularExpressionMatch b = barForm.match(QString::fromStdString(bar));
        ASSERT_TRUE(b.hasMatch()) << "the scale bar reads \"" << bar << "\"";
        const double barMetres = value(b.captured(1)) * (b.captured(2) == QString::fromUtf8("км") ? 1000 : 1);
        EXPECT_NEAR(barMetres / metres, 1, 0.01) << bar;
        fractions += b.captured(1).contains(',');
        if (metres >= 1e6) {
            ++whole;
            EXPECT_FALSE(b.captured(1).contains(',')) << bar;
        }
        const GPS::PT corner = window.Map()->MapToWindow(GPS::WindowPoint(0, 0));
        wholeMap += corner.X() > 0 && corner.Y() > 0;

        QLineEdit* edit = window.cbScale->lineEdit();
        const QString text = edit->text();
        const QRegularExpressionMatch m = boxForm.match(text);
        ASSERT_TRUE(m.hasMatch()) << "the scale box holds \"" << text.toStdString() << "\"";
        EXPECT_NEAR(value(m.captured(1)) * (m.captured(2) == "km" ? 1000 : 1) / metres, 1, 0.06) << text.toStdString();
        // Where the text's first figure and its end stand in the box, scrolled as it is.
        const QFontMetrics metrics(edit->font());
        const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int first = cursor.center().x() - metrics.horizontalAdvance(text.left(edit->cursorPosition()));
        EXPECT_GE(first, 0) << "\"" << text.toStdString() << "\" is cut at its start";
        EXPECT_LE(first + metrics.horizontalAdvance(text), edit->width())
            << "\"" << text.toStdString() << "\" is cut at its end";
    };
    const auto zoom = [&](QToolButton* button) {
        int steps = 0;
        for (double before = 0; window.Map()->Scale() != before; ++steps) {
            before = window.Map()->Scale();
            button->click();
            Redraw();
            check();
            if (HasFatalFailure()) break;
        }
        return steps;
    };
    zoom(window.tbZoomIn);
    EXPECT_LT(window.Map()->Scale(), 1500);
    EXPECT_GT(zoom(window.tbZoomOut), 20);
    EXPECT_GT(fractions, 3);
    EXPECT_GT(wholeMap, 0) << "never the whole map in view";
    // A smaller view goes farther out.
    window.resize(520, 420);
    QApplication::processEvents();
    Redraw();
    zoom(window.tbZoomOut);
    EXPECT_GT(whole, 0) << "never 1000 km or more";
    SaveScreenshot(window, "TfrmGPSMap_farthest");
}

}  // namespace
}  // namespace MapTest
