#pragma once
// The objects a band holds: TfrView (base), TfrMemoView (text with [expressions]) and
// TfrChartView (a picture drawn by a callback, kept as vectors). Positions and sizes are in
// report units (1/3.6 mm), relative to the top left of the band.
#include "foundation/reportengine/Align.h"

#include <QPicture>
#include <QRectF>

#include <functional>
#include <memory>
#include <string>

class QPainter;

// How a memo writes the numbers its expressions give.
struct TfrFormat {
    enum class Kind {
        General,  // up to 15 significant digits with the user's decimal separator
        Mask,     // Helper::FormatFloat picture such as "##0.###", with DecimalSeparator
        Fixed,    // Decimals places after DecimalSeparator
    };
    Kind kind = Kind::General;
    std::string Mask;
    // 0: the user's decimal separator, the one the program's views show.
    char DecimalSeparator = 0;
    int Decimals = 2;

    static TfrFormat FixedDecimals(int decimals) {
        TfrFormat f;
        f.kind = Kind::Fixed;
        f.Decimals = decimals;
        return f;
    }
};

class TfrView {
public:
    explicit TfrView(std::string name) : Name(std::move(name)) {}
    virtual ~TfrView() = default;
    TfrView(const TfrView&) = delete;
    TfrView& operator=(const TfrView&) = delete;

    std::string Name;
    double x = 0, y = 0, dx = 0, dy = 0;
    bool Visible = true;
    // Frame lines: bits of TfrFrame; FrameWidth in units.
    int FrameTyp = 0;
    double FrameWidth = 0.5;

    QRectF Rect() const { return {x, y, dx, dy}; }
    void SetBounds(double left, double top, double width, double height) {
        x = left;
        y = top;
        dx = width;
        dy = height;
    }
};

enum TfrFrame { frLeft = 1, frTop = 2, frRight = 4, frBottom = 8, frAll = 15 };

class TfrMemoView : public TfrView {
public:
    explicit TfrMemoView(std::string name) : TfrView(std::move(name)) {}

    // Text with [expressions]; "\n" breaks lines.
    std::string Memo;
    // "Arial" prints as Liberation Sans (metric-compatible).
    std::string FontName = "Arial";
    double FontSize = 10;  // points
    bool Bold = false, Italic = false, Underline = false;
    unsigned FontColor = 0x000000;   // 0xRRGGBB
    int FillColor = -1;              // 0xRRGGBB, -1 transparent
    int Alignment = Report::alLeft;  // Report::enuAlign bits
    bool WordWrap = true;
    // Grows with its text (and the band with it).
    bool Stretched = false;
    TfrFormat Format;
};

class TfrChartView : public TfrView {
public:
    explicit TfrChartView(std::string name) : TfrView(std::move(name)) {}

    // Called while the band is printed to draw the picture into a rectangle of the view's
    // size (painter units are report units x 10). Unset: the stored Picture is used.
    std::function<void(QPainter& painter, const QRectF& rect)> OnDraw;
    QPicture Picture;
};
