#include "station/refdialogs/mapview/MapImage.h"

#include <QPainter>

namespace GPS {

CMapImage::CMapImage(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
}

QSize CMapImage::CanvasSize() const {
    return size().expandedTo(QSize(1, 1));
}

QImage& CMapImage::Canvas() {
    // A buffer being painted is kept whatever the widget's size: a layout run inside the drawing
    // (a marker shown over the map) resizes the widget, and a new buffer would free the one the
    // painter draws on. The drawing's owner draws again at the new size.
    if (m_Canvas.size() != CanvasSize() && !m_Canvas.paintingActive()) {
        m_Canvas = QImage(CanvasSize(), QImage::Format_ARGB32_Premultiplied);
        m_Canvas.fill(Qt::white);
    }
    return m_Canvas;
}

bool CMapImage::CanvasFits() const {
    return m_Canvas.size() == CanvasSize();
}

void CMapImage::ClearPicture() {
    QImage& canvas = Canvas();
    // Cleared under a drawing, the map would come out in part.
    if (!canvas.paintingActive()) canvas.fill(Qt::white);
    update();
}

void CMapImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Canvas());
}

}  // namespace GPS
