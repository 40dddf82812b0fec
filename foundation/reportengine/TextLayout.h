#pragma once
// Fonts and line breaking of memo texts, in report units.
#include "foundation/reportengine/Align.h"

#include <QFont>
#include <QString>
#include <QStringList>

class QFontMetricsF;

namespace frEngine {

// Inner spacing of a memo between its frame and its text, units.
constexpr double kGapX = 2;
constexpr double kGapY = 1;

// The spacing at a memo's right: a right-aligned text keeps twice the gap from a frame line at
// its right, so that a number does not touch the next column's text across the line.
constexpr double RightGap(int alignment, int frameTyp) {
    constexpr int frameRight = 4;  // TfrFrame::frRight
    return (alignment & Report::kHorzAlignMask) == Report::alRight && (frameTyp & frameRight) ? 2 * kGapX : kGapX;
}

// The font of a memo at the drawing scale (units x kScale); "Arial" maps to Liberation Sans.
QFont MakeFont(const QString& family, double points, int style);
// Metrics of that font, cached per font for the life of the process (UI thread).
const QFontMetricsF& Metrics(const QString& family, double points, int style);
// Height of one text line, units.
double LineHeight(const QString& family, double points, int style);

// The smallest size a memo is set in to make its words fit, points: below it print is no
// longer legible.
constexpr double kMinFitPoints = 6;

// The size a word-wrapping memo prints in, points: its own when every word of the text fits
// width units; else the largest size in half points, not below kMinFitPoints, at which the
// widest word fits, so that no word is cut; its own again when even that is too wide (the word
// is then cut as WrapText does).
double FittingSize(const QString& text, const QString& family, double points, int style, double width);

// Lines of text fitted to width units: "\n" breaks, words wrap at blanks, an over-long word is
// cut by characters. Without wordWrap only "\n" breaks.
QStringList WrapText(const QString& text, const QString& family, double points, int style, double width, bool wordWrap);

// A memo's text as it prints: the size (FittingSize when it wraps words) and the lines at it.
struct CFittedText {
    double Points;
    QStringList Lines;
};
CFittedText FitText(const QString& text, const QString& family, double points, int style, double width, bool wordWrap);

}  // namespace frEngine
