/*
 * Paints the car list's row pictures in code and works out colours for its text. CarRowIcon
 * composes and caches the icons, while ReadableTextOn chooses through ContrastRatio, which rests
 * on Luminance.
 */
#include "station/mainwindow/StateIcons.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Station {

namespace {

void DrawState(QPainter& p, int index, int x) {
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 0) {
        // two linked rings in green
        p.setPen(QPen(QColor(0, 150, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x + 1.5, 4.5, 8, 7));
        p.drawEllipse(QRectF(x + 6.5, 4.5, 8, 7));
    } else if (index == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 0, 0));
        p.drawEllipse(QRectF(x + 1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(x + 5, 5), QPointF(x + 11, 11));
        p.drawLine(QPointF(x + 11, 5), QPointF(x + 5, 11));
    }
}

void DrawTask(QPainter& p, int x) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 100, 0), 1));
    p.setBrush(QColor(40, 190, 40));
    p.drawEllipse(QRectF(x + 2, 2, 12, 12));
}

}  // namespace

// The cache is a plain static map without a lock, so calls belong on the GUI thread. A negative
// stateIndex, or an imageIndex other than 0, leaves its half transparent.
QIcon CarRowIcon(int stateIndex, int imageIndex) {
    static std::map<std::pair<int, int>, QIcon> cache;
    const auto key = std::make_pair(stateIndex, imageIndex);
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    {
        // The painter's block ends before the pixmap is copied into the icon, so painting is
        // finished by then.
        QPainter p(&pixmap);
        if (stateIndex >= 0) DrawState(p, stateIndex, 0);
        if (imageIndex == 0) DrawTask(p, 16);
    }
    // An empty picture too, so that the names of all rows start at one place.
    QIcon icon(pixmap);
    cache.emplace(key, icon);
    return icon;
}

// The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorFromBGR(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

namespace {

double Luminance(const QColor& colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextOn(const QColor& background) {
    const QColor black(Qt::black), white(Qt::white);
    // A tie goes to black. Grey 128 has a luminance of about 0.216, so black scores 0.266 / 0.05 =
    // 5.3 and white 1.05 / 0.266 = 3.9: black is chosen.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

}  // namespace Station
