#include "station/refdialogs/mapview/MapImage.h"

#include <QPainter>

namespace GPS {

CMapImage::CMapImage(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
}

QImage& CMapImage::Canvas() {
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (m_Canvas.size() != size) {
        m_Canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_Canvas.fill(Qt::white);
    }
    return m_Canvas;
}

void CMapImage::ClearPicture() {
    Canvas().fill(Qt::white);
    update();
}

void CMapImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Canvas());
}

}  // namespace GPS
