/*
 * Draws a horizontal bar between stacked panes and lets the mouse drag it. The panes are not
 * registered anywhere: on each move the bar looks among its parent's children for the two that
 * touch it, so they must be siblings placed edge to edge.
 */
#include "station/views/SplitterBar.h"

#include <qdrawutil.h>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>

namespace Views {

namespace {

constexpr int kLeastPane = 20;

class CSplitterBar : public QFrame {
public:
    explicit CSplitterBar(QWidget* parent) : QFrame(parent) { setCursor(Qt::SplitVCursor); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor face = palette().color(QPalette::Window);
        // Light and dark edges from the colour itself: a bevel on any colour, black and white too.
        QPalette shades(face);
        // Lightening scales a colour's brightness and leaves black black, so dark faces get a
        // fixed grey edge instead.
        shades.setColor(QPalette::Light, face.value() < 40 ? QColor(128, 128, 128) : face.lighter(160));
        shades.setColor(QPalette::Dark, face.darker(220));
        qDrawShadePanel(&painter, rect(), shades, false, 2, &shades.brush(QPalette::Window));
    }

    void mousePressEvent(QMouseEvent* event) override { m_Grab = event->position().toPoint().y(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        // The grab offset is in the bar's own coordinates. The bar follows the pointer, so the
        // offset stays valid for the whole drag.
        const int dy = event->position().toPoint().y() - m_Grab;
        QWidget *above = nullptr, *below = nullptr;
        for (QObject* child : parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || !w->isVisible() || dynamic_cast<CSplitterBar*>(w)) continue;
            if (w->geometry().bottom() + 1 == y()) above = w;
            if (w->y() == geometry().bottom() + 1) below = w;
        }
        // A step that would make a pane too small is dropped whole, not shortened: a pane of 25
        // pixels ignores a move of -10.
        if (!above || !below || above->height() + dy < kLeastPane || below->height() - dy < kLeastPane) return;
        // What one pane gains the other loses, and the bar shifts equally, so the three still
        // touch at the next move.
        above->resize(above->width(), above->height() + dy);
        below->setGeometry(below->x(), below->y() + dy, below->width(), below->height() - dy);
        move(x(), y() + dy);
    }

private:
    int m_Grab = 0;
};

}  // namespace

QFrame* MakeSplitterBar(QWidget* parent, const char* name, int height) {
    auto* bar = new CSplitterBar(parent);
    bar->setObjectName(name);
    bar->setFrameShape(QFrame::Panel);
    bar->setFrameShadow(QFrame::Raised);
    bar->setFixedHeight(height);
    bar->setAutoFillBackground(true);
    return bar;
}

}  // namespace Views
