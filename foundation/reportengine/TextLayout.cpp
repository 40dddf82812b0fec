#include "foundation/reportengine/TextLayout.h"

#include "foundation/reportengine/Prepared.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace frEngine {

namespace {

void EnsureSubstitutions() {
    static const bool done = [] {
        QFont::insertSubstitution("Arial", "Liberation Sans");
        QFont::insertSubstitution("Times New Roman", "Liberation Serif");
        QFont::insertSubstitution("Courier New", "Liberation Mono");
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        return true;
    }();
    (void)done;
}

}  // namespace

QFont MakeFont(const QString& family, double points, int style) {
    EnsureSubstitutions();
    QFont font(family == "Arial" ? QStringLiteral("Liberation Sans") : family);
    // A point is 1.27 units (25.4 / 72 mm at 3.6 units per mm).
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 1.27 * kScale))));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

const QFontMetricsF& Metrics(const QString& family, double points, int style) {
    static std::map<QString, std::unique_ptr<QFontMetricsF>> cache;
    const QString key = family + '|' + QString::number(points) + '|' + QString::number(style);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, std::make_unique<QFontMetricsF>(MakeFont(family, points, style))).first;
    return *it->second;
}

double LineHeight(const QString& family, double points, int style) {
    return Metrics(family, points, style).height() / kScale;
}

namespace {

// The words a line may break between: at blanks, except the one between a date and its time
// ("14.11.26 23:59"), which a reader takes for one value.
QStringList Words(const QString& paragraph, Qt::SplitBehavior behavior) {
    static const QRegularExpression date(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{2,4}$"));
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?\\b"));
    QStringList words = paragraph.split(' ', behavior);
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (date.match(words[i]).hasMatch() && time.match(words[i + 1]).hasMatch()) {
            words[i] += ' ' + words[i + 1];
            words.removeAt(i + 1);
        }
    return words;
}

// Width of the widest word of the text at that size, drawing units.
double WidestWord(const QStringList& words, const QString& family, double points, int style) {
    const QFontMetricsF& fm = Metrics(family, points, style);
    double widest = 0;
    for (const QString& word : words) widest = std::max(widest, fm.horizontalAdvance(word));
    return widest;
}

}  // namespace

double FittingSize(const QString& text, const QString& family, double points, int style, double width) {
    const double limit = width * kScale;
    if (limit <= 0) return points;
    const QFontMetricsF& fm = Metrics(family, points, style);
    QStringList words;
    for (QString paragraph : text.split('\n')) {
        if (paragraph.endsWith('\r')) paragraph.chop(1);
        // Most cells hold a line that fits whole: no word of it can be too wide.
        if (fm.horizontalAdvance(paragraph) > limit) words << Words(paragraph, Qt::SkipEmptyParts);
    }
    if (words.isEmpty() || WidestWord(words, family, points, style) <= limit) return points;
    // Half points below the memo's own size; sizes stay few, so the metrics cache stays small.
    for (double size = std::ceil(points * 2 - 1) / 2; size >= kMinFitPoints - 1e-9; size -= 0.5)
        if (WidestWord(words, family, size, style) <= limit) return size;
    return points;
}

QStringList WrapText(const QString& text, const QString& family, double points, int style, double width,
                     bool wordWrap) {
    QStringList lines;
    const QStringList paragraphs = text.split('\n');
    const QFontMetricsF& fm = Metrics(family, points, style);
    const double limit = width * kScale;
    for (QString paragraph : paragraphs) {
        if (paragraph.endsWith('\r')) paragraph.chop(1);
        if (!wordWrap || limit <= 0 || fm.horizontalAdvance(paragraph) <= limit) {
            lines << paragraph;
            continue;
        }
        QString line;
        double lineWidth = 0;
        const double blank = fm.horizontalAdvance(' ');
        for (const QString& word : Words(paragraph, Qt::KeepEmptyParts)) {
            const double w = fm.horizontalAdvance(word);
            if (!line.isEmpty() && lineWidth + blank + w <= limit) {
                line += ' ' + word;
                lineWidth += blank + w;
                continue;
            }
            // A blank where the line breaks goes with the break: no line of nothing after it.
            if (word.isEmpty() && !line.isEmpty()) continue;
            if (!line.isEmpty()) lines << line;
            line.clear();
            lineWidth = 0;
            if (w <= limit) {
                line = word;
                lineWidth = w;
                continue;
            }
            // A word wider than the cell: cut it where it stops fitting.
            for (const QChar ch : word) {
                const double cw = fm.horizontalAdvance(ch);
                if (!line.isEmpty() && lineWidth + cw > limit) {
                    lines << line;
                    line.clear();
                    lineWidth = 0;
                }
                line += ch;
                lineWidth += cw;
            }
        }
        lines << line;
    }
    return lines;
}

CFittedText FitText(const QString& text, const QString& family, double points, int style, double width, bool wordWrap) {
    if (wordWrap && width > 0) {
        // Most cells hold lines that fit whole: measured once, they are the lines.
        const QFontMetricsF& fm = Metrics(family, points, style);
        const double limit = width * kScale;
        QStringList lines = text.split('\n');
        bool fit = true;
        for (QString& line : lines) {
            if (line.endsWith('\r')) line.chop(1);
            if (fm.horizontalAdvance(line) > limit) {
                fit = false;
                break;
            }
        }
        if (fit) return {points, lines};
        const double size = FittingSize(text, family, points, style, width);
        return {size, WrapText(text, family, size, style, width, wordWrap)};
    }
    return {points, WrapText(text, family, points, style, width, wordWrap)};
}

}  // namespace frEngine
