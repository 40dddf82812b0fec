/*
 * Paints prepared pages with QPainter and stores them in a binary stream. DrawPage sets one scale
 * for the page and passes each object to the memo or picture painter, which both work in report
 * units times kScale. SavePages writes a header, then every page with its objects, and LoadPages
 * reads them back in the same order. The two stream operators must therefore list the same fields
 * in the same sequence.
 */
#include "foundation/reportengine/Prepared.h"

#include "foundation/reportengine/Align.h"
#include "foundation/reportengine/TextLayout.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPainter>

namespace frEngine {

namespace {

constexpr quint32 kMagic = 0x50524654;  // "TFRP"
// LoadPages accepts just this number. The stream does not describe its own layout, so a change to
// the fields written needs a new value.
constexpr quint32 kVersion = 1;

// Splits 0xRRGGBB into channels: 0xFF8000 gives 255, 128, 0.
QColor Rgb(quint32 rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Paints the fill, then the text, then the frame, so the frame lies on top. Lines are already
// broken; nothing is wrapped here.
void DrawMemo(QPainter& p, const TfrPreparedObject& o) {
    const QRectF r(o.Rect.x() * kScale, o.Rect.y() * kScale, o.Rect.width() * kScale, o.Rect.height() * kScale);
    // Zero is black and is painted; negative values mean no fill.
    if (o.FillColor >= 0) p.fillRect(r, Rgb(static_cast<quint32>(o.FillColor)));
    if (!o.Lines.isEmpty()) {
        const QFont font = MakeFont(o.FontName, o.FontSize, o.FontStyle);
        const QFontMetricsF& fm = Metrics(o.FontName, o.FontSize, o.FontStyle);
        p.setFont(font);
        p.setPen(Rgb(o.FontColor));
        const double lineH = fm.height();
        const double textH = lineH * o.Lines.size();
        const QRectF inner =
            r.adjusted(kGapX * kScale, kGapY * kScale, -RightGap(o.Alignment, o.FrameTyp) * kScale, -kGapY * kScale);
        double top = inner.top();
        // With an inner height of 100 and 40 of text, the middle case starts 30 below the inner
        // top. Text taller than the box starts above it and is cut by the clip.
        if (o.Alignment & Report::alMiddle)
            top = inner.top() + (inner.height() - textH) / 2;
        else if (o.Alignment & Report::alBottom)
            top = inner.bottom() - textH;
        // The clip applies to the text alone. It is undone before the frame is drawn, because half
        // of each frame line's width lies outside r.
        p.save();
        p.setClipRect(r);
        const int horz = o.Alignment & Report::kHorzAlignMask;
        for (int i = 0; i < o.Lines.size(); ++i) {
            const QString& line = o.Lines[i];
            const double w = fm.horizontalAdvance(line);
            double x = inner.left();
            if (horz == Report::alRight)
                x = inner.right() - w;
            else if (horz == Report::alCenter)
                x = inner.left() + (inner.width() - w) / 2;
            // drawText places text by its baseline, so the ascent is added to the top of the line.
            const double baseline = top + i * lineH + fm.ascent();
            const bool lastLine = i + 1 == o.Lines.size();
            // The last line and lines without a space stay left-aligned. The space test also
            // guarantees at least two words, so the gap is never divided by zero.
            if (horz == Report::alJustify && !lastLine && line.count(' ') > 0) {
                const QStringList words = line.split(' ');
                double wordsWidth = 0;
                for (const QString& word : words) wordsWidth += fm.horizontalAdvance(word);
                // With an inner width of 100 and three words totalling 70, each of the two gaps is
                // 15. Repeated spaces give empty words, which still take a gap.
                const double gap = (inner.width() - wordsWidth) / (words.size() - 1);
                double cx = inner.left();
                for (const QString& word : words) {
                    p.drawText(QPointF(cx, baseline), word);
                    cx += fm.horizontalAdvance(word) + gap;
                }
            } else {
                p.drawText(QPointF(x, baseline), line);
            }
        }
        p.restore();
    }
    if (o.FrameTyp) {
        QPen pen(Qt::black);
        pen.setWidthF(o.FrameWidth * kScale);
        p.setPen(pen);
        // The bits are those of TfrFrame, so a value of 3 draws the left and top lines.
        if (o.FrameTyp & 1) p.drawLine(r.topLeft(), r.bottomLeft());
        if (o.FrameTyp & 2) p.drawLine(r.topLeft(), r.topRight());
        if (o.FrameTyp & 4) p.drawLine(r.topRight(), r.bottomRight());
        if (o.FrameTyp & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

void DrawPicture(QPainter& p, const TfrPreparedObject& o) {
    const QRect bounds = o.Picture.boundingRect();
    // An empty picture has nothing to show, and its zero size would be a divisor below.
    if (bounds.isEmpty()) return;
    p.save();
    p.translate(o.Rect.x() * kScale, o.Rect.y() * kScale);
    // The clip is set before scaling, while coordinates still match the object's rectangle.
    p.setClipRect(QRectF(0, 0, o.Rect.width() * kScale, o.Rect.height() * kScale));
    // Each axis is fitted separately, so a picture 500 wide in a scaled rectangle 1000 wide is
    // doubled, and its proportions can change.
    p.scale(o.Rect.width() * kScale / bounds.width(), o.Rect.height() * kScale / bounds.height());
    p.translate(-bounds.topLeft());
    // A picture replays scaled by the target's resolution over its own; undo that, the
    // painter's transform already maps picture units to the device.
    if (QPaintDevice* device = p.device())
        p.scale(double(o.Picture.logicalDpiX()) / device->logicalDpiX(),
                double(o.Picture.logicalDpiY()) / device->logicalDpiY());
    p.drawPicture(0, 0, o.Picture);
    p.restore();
}

QDataStream& operator<<(QDataStream& s, const TfrPreparedObject& o) {
    s << static_cast<quint8>(o.type) << o.Rect << o.Lines << o.FontName << o.FontSize << o.FontStyle << o.FontColor
      << o.FillColor << o.Alignment << o.FrameTyp << o.FrameWidth;
    // The picture is written just for picture objects; the reader decides from the type byte
    // whether to expect one.
    if (o.type == TfrPreparedObject::Type::Picture) s << o.Picture;
    return s;
}

QDataStream& operator>>(QDataStream& s, TfrPreparedObject& o) {
    quint8 type = 0;
    s >> type >> o.Rect >> o.Lines >> o.FontName >> o.FontSize >> o.FontStyle >> o.FontColor >> o.FillColor >>
        o.Alignment >> o.FrameTyp >> o.FrameWidth;
    o.type = static_cast<TfrPreparedObject::Type>(type);
    if (o.type == TfrPreparedObject::Type::Picture)
        s >> o.Picture;
    else if (o.type != TfrPreparedObject::Type::Memo)
        s.setStatus(QDataStream::ReadCorruptData);
    return s;
}

}  // namespace

void DrawPage(QPainter& painter, const TfrPreparedPage& page, double pxPerUnit) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The painters multiply by kScale and this divides it out again: at pxPerUnit 2, a position of
    // 36 units lands at 72.
    painter.scale(pxPerUnit / kScale, pxPerUnit / kScale);
    // Objects are painted in stored order, so later ones cover earlier ones.
    for (const TfrPreparedObject& o : page.Objects) {
        if (o.type == TfrPreparedObject::Type::Picture)
            DrawPicture(painter, o);
        else
            DrawMemo(painter, o);
    }
    painter.restore();
}

bool SavePages(const TfrPreparedPages& pages, QIODevice& device) {
    QDataStream s(&device);
    // The stream version fixes how Qt types are encoded whatever Qt release runs, and must equal
    // the one in LoadPages.
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion << static_cast<quint32>(pages.size());
    for (const TfrPreparedPage& page : pages) {
        s << page.Width << page.Height << static_cast<quint32>(page.Objects.size());
        for (const TfrPreparedObject& o : page.Objects) s << o;
    }
    return s.status() == QDataStream::Ok;
}

bool LoadPages(TfrPreparedPages& pages, QIODevice& device) {
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, count = 0;
    s >> magic >> version >> count;
    if (s.status() != QDataStream::Ok || magic != kMagic || version != kVersion) return false;
    // Pages are collected here first, so a failed load leaves the caller's pages as they were.
    TfrPreparedPages loaded;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        TfrPreparedPage page;
        quint32 objects = 0;
        s >> page.Width >> page.Height >> objects;
        // The counts come from the stream, so the status is tested on each pass; otherwise a
        // truncated stream would keep adding empty objects up to the stated count.
        for (quint32 j = 0; j < objects && s.status() == QDataStream::Ok; ++j) {
            TfrPreparedObject o;
            s >> o;
            page.Objects.push_back(std::move(o));
        }
        loaded.push_back(std::move(page));
    }
    if (s.status() != QDataStream::Ok || loaded.size() != count) return false;
    pages = std::move(loaded);
    return true;
}

}  // namespace frEngine
