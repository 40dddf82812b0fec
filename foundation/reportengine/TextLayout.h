#pragma once
// Fonts and line breaking of memo texts, in report units.
#include <QFont>
#include <QString>
#include <QStringList>

class QFontMetricsF;

namespace frEngine {

// Inner spacing of a memo between its frame and its text, units.
constexpr double kGapX = 2;
constexpr double kGapY = 1;

// The font of a memo at the drawing scale (units x kScale); "Arial" maps to Liberation Sans.
QFont MakeFont(const QString& family, double points, int style);
// Metrics of that font, cached per font for the life of the process (UI thread).
const QFontMetricsF& Metrics(const QString& family, double points, int style);
// Height of one text line, units.
double LineHeight(const QString& family, double points, int style);

// Lines of text fitted to width units: "\n" breaks, words wrap at blanks, an over-long word is
// cut by characters. Without wordWrap only "\n" breaks.
QStringList WrapText(const QString& text, const QString& family, double points, int style, double width, bool wordWrap);

}  // namespace frEngine
