#pragma once
// The prepared report: pages of placed objects with their final texts, drawn the same way on
// any QPainter (preview, printer, PDF) and kept in the report's own file format.
#include <QPicture>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QIODevice;

struct TfrPreparedObject {
    enum class Type : quint8 { Memo = 1, Picture = 2 };
    Type type = Type::Memo;
    QRectF Rect;        // units, from the sheet's top left
    QStringList Lines;  // memo: the lines as laid out (wrapped)
    QString FontName;
    double FontSize = 10;
    quint8 FontStyle = 0;  // 1 bold, 2 italic, 4 underline
    quint32 FontColor = 0;
    qint32 FillColor = -1;
    quint8 Alignment = 0;
    quint8 FrameTyp = 0;
    double FrameWidth = 0.5;
    QPicture Picture;
    // The template object it was printed from, for checks of the layout; not kept in the file.
    QString Name;
    // For the exports, not kept in the file either: the memo's text before it was wrapped (its
    // own line breaks), and whether it belongs to the page's header or footer, not its body.
    QString Text;
    bool PageFurniture = false;
};

struct TfrPreparedPage {
    double Width = 756, Height = 1069.2;  // units
    std::vector<TfrPreparedObject> Objects;
};

using TfrPreparedPages = std::vector<TfrPreparedPage>;

namespace frEngine {

// Painter coordinates are units x kScale while drawing, so that text is measured and drawn at
// a fine pixel size whatever the device.
constexpr double kScale = 10;

// Draws the page with its top left at the painter's origin, pxPerUnit device pixels per unit.
void DrawPage(QPainter& painter, const TfrPreparedPage& page, double pxPerUnit);

// Own file format: magic, version, pages. Load returns false (pages untouched) on a file that
// is not one of ours or is cut short.
bool SavePages(const TfrPreparedPages& pages, QIODevice& device);
bool LoadPages(TfrPreparedPages& pages, QIODevice& device);

}  // namespace frEngine
