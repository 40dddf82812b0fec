// Output of prepared pages: printer, PDF, the own format, text, HTML, RTF and workbooks.
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/TextLayout.h"
#include "platform/xlsx/Workbook.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace {

// A sheet wider than high is the portrait size turned: standard sizes are matched upright.
QPageLayout PageLayoutOf(const TfrPreparedPage& page) {
    const bool landscape = page.Width > page.Height;
    const double w = (landscape ? page.Height : page.Width) / kfrUnitsPerMM;
    const double h = (landscape ? page.Width : page.Height) / kfrUnitsPerMM;
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// One text line of a memo placed on the page.
struct CPlacedLine {
    double X, Y, Right;  // units
    int Align;
    QString Text;
};

// The lines of one memo, as far as they show on paper.
struct CPlacedMemo {
    const TfrPreparedObject* Object;
    double Top, Bottom;  // the memo's rectangle, units
    std::vector<CPlacedLine> Lines;
};

std::vector<CPlacedMemo> PlacedMemos(const TfrPreparedPage& page) {
    std::vector<CPlacedMemo> memos;
    for (const TfrPreparedObject& o : page.Objects) {
        if (o.type != TfrPreparedObject::Type::Memo || o.Lines.isEmpty()) continue;
        const double lineH = frEngine::LineHeight(o.FontName, o.FontSize, o.FontStyle);
        const double inner = o.Rect.height() - 2 * frEngine::kGapY;
        const double textH = lineH * o.Lines.size();
        double top = o.Rect.top() + frEngine::kGapY;
        if (o.Alignment & Report::alMiddle)
            top += (inner - textH) / 2;
        else if (o.Alignment & Report::alBottom)
            top += inner - textH;
        CPlacedMemo memo{&o, o.Rect.top(), o.Rect.bottom(), {}};
        for (int i = 0; i < o.Lines.size(); ++i) {
            const double y = top + i * lineH;
            if (y + lineH / 2 > o.Rect.bottom() + 0.01) break;  // clipped away on paper too
            memo.Lines.push_back({o.Rect.left() + frEngine::kGapX, y,
                                  o.Rect.right() - frEngine::RightGap(o.Alignment, o.FrameTyp),
                                  o.Alignment & Report::kHorzAlignMask, o.Lines[i]});
        }
        if (!memo.Lines.empty()) memos.push_back(std::move(memo));
    }
    return memos;
}

// The page's memos in reading order, in blocks: memos whose rectangles overlap vertically (the
// cells of one printed band) form one block.
std::vector<std::vector<CPlacedMemo>> Blocks(const TfrPreparedPage& page) {
    std::vector<CPlacedMemo> memos = PlacedMemos(page);
    std::stable_sort(memos.begin(), memos.end(),
                     [](const CPlacedMemo& a, const CPlacedMemo& b) { return a.Top < b.Top; });
    std::vector<std::vector<CPlacedMemo>> blocks;
    for (size_t first = 0; first < memos.size();) {
        size_t end = first + 1;
        double bottom = memos[first].Bottom;
        while (end < memos.size() && memos[end].Top < bottom - 0.5) bottom = std::max(bottom, memos[end++].Bottom);
        blocks.emplace_back(std::make_move_iterator(memos.begin() + first), std::make_move_iterator(memos.begin() + end));
        first = end;
    }
    return blocks;
}

// Rows of text in reading order, each row's pieces left to right, with the row numbers (rows
// of rowHeight units) they start at. A block's lines stay together: a cell wrapped over three
// lines gives three rows of that block before anything below it, however its line height
// compares with the text row, so neighbouring table rows never interleave.
std::vector<std::pair<int, std::vector<CPlacedLine>>> Rows(const TfrPreparedPage& page, double rowHeight) {
    std::vector<std::pair<int, std::vector<CPlacedLine>>> rows;
    int lastRow = -1;
    for (std::vector<CPlacedMemo>& memos : Blocks(page)) {
        double blockTop = memos.front().Lines.front().Y;
        for (const CPlacedMemo& memo : memos) blockTop = std::min(blockTop, memo.Lines.front().Y);
        std::map<int, std::vector<CPlacedLine>> block;
        for (CPlacedMemo& memo : memos) {
            const int offset = static_cast<int>(std::lround((memo.Lines.front().Y - blockTop) / rowHeight));
            for (size_t i = 0; i < memo.Lines.size(); ++i)
                block[offset + static_cast<int>(i)].push_back(std::move(memo.Lines[i]));
        }
        const int start = std::max(lastRow + 1, static_cast<int>(std::lround(blockTop / rowHeight)));
        for (auto& [row, pieces] : block) {
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const CPlacedLine& a, const CPlacedLine& b) { return a.X < b.X; });
            rows.emplace_back(start + row, std::move(pieces));
            lastRow = start + row;
        }
    }
    return rows;
}

bool WriteText(const std::string& fileName, const QByteArray& bytes) {
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

QByteArray TextExport(const TfrPreparedPages& pages, double scaleX, double scaleY) {
    const double colW = 5.4 / scaleX, rowH = 13.0 / scaleY;
    QString out;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) out += '\f';
        int lastRow = -1;
        for (const auto& [row, pieces] : Rows(pages[p], rowH)) {
            if (lastRow >= 0) out += QString(std::min(row - lastRow, 3), '\n');
            lastRow = row;
            QString line;
            for (const CPlacedLine& piece : pieces) {
                int col = static_cast<int>(std::lround(piece.X / colW));
                if (piece.Align == Report::alRight)
                    col = static_cast<int>(std::lround(piece.Right / colW)) - piece.Text.size();
                else if (piece.Align == Report::alCenter)
                    col = static_cast<int>(std::lround((piece.X + piece.Right) / 2 / colW)) - piece.Text.size() / 2;
                // Pieces never overwrite each other: a crowded row is pushed to the right.
                if (!line.isEmpty()) col = std::max<int>(col, line.size() + 1);
                col = std::max<int>(col, line.size());
                line += QString(col - line.size(), ' ') + piece.Text;
            }
            out += line;
        }
        out += '\n';
    }
    return out.toUtf8();
}

QString HtmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

QByteArray HtmlExport(const TfrPreparedPages& pages) {
    QString out;
    QTextStream s(&out);
    s << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Report</title>\n"
      << "<style>body{background:#888}div.page{position:relative;background:#fff;margin:8px auto;overflow:hidden}"
      << "div.m{position:absolute;overflow:hidden;box-sizing:border-box;white-space:pre}</style></head><body>\n";
    auto mm = [](double units) { return QString::number(units / kfrUnitsPerMM, 'f', 2) + "mm"; };
    for (const TfrPreparedPage& page : pages) {
        s << "<div class=\"page\" style=\"width:" << mm(page.Width) << ";height:" << mm(page.Height) << "\">\n";
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.type != TfrPreparedObject::Type::Memo) continue;
            const int horz = o.Alignment & Report::kHorzAlignMask;
            const char* align = horz == Report::alRight     ? "right"
                                : horz == Report::alCenter  ? "center"
                                : horz == Report::alJustify ? "justify"
                                                            : "left";
            s << "<div class=\"m\" style=\"left:" << mm(o.Rect.left()) << ";top:" << mm(o.Rect.top())
              << ";width:" << mm(o.Rect.width()) << ";height:" << mm(o.Rect.height())
              << ";padding:" << mm(frEngine::kGapY) << ' ' << mm(frEngine::kGapX) << ";font-family:'"
              << HtmlEscape(o.FontName) << "',sans-serif;font-size:" << o.FontSize << "pt;text-align:" << align;
            if (o.FontStyle & 1) s << ";font-weight:bold";
            if (o.FontStyle & 2) s << ";font-style:italic";
            const QString border = "0.2mm solid #000";
            if (o.FrameTyp & 1) s << ";border-left:" << border;
            if (o.FrameTyp & 2) s << ";border-top:" << border;
            if (o.FrameTyp & 4) s << ";border-right:" << border;
            if (o.FrameTyp & 8) s << ";border-bottom:" << border;
            s << "\">";
            for (int i = 0; i < o.Lines.size(); ++i) s << (i ? "<br>" : "") << HtmlEscape(o.Lines[i]);
            s << "</div>\n";
        }
        s << "</div>\n";
    }
    s << "</body></html>\n";
    s.flush();
    return out.toUtf8();
}

QString RtfEscape(const QString& text) {
    QString out;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}')
            out += '\\' + QString(ch);
        else if (c < 0x80)
            out += ch;
        else
            out += QString("\\u%1?").arg(static_cast<short>(c));
    }
    return out;
}

QByteArray RtfExport(const TfrPreparedPages& pages, double scaleX, double scaleY) {
    const double twipsPerUnit = 1440.0 / 25.4 / kfrUnitsPerMM * scaleX;
    QString out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\n";
    if (!pages.empty())
        out += QString("\\paperw%1\\paperh%2\\margl0\\margr0\\margt0\\margb0\n")
                   .arg(std::lround(pages[0].Width * twipsPerUnit))
                   .arg(std::lround(pages[0].Height * twipsPerUnit / scaleX * scaleY));
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) out += "\\page\n";
        for (const auto& [row, pieces] : Rows(pages[p], 13.0 / scaleY)) {
            QString tabs, text;
            long lastStop = -1;
            for (const CPlacedLine& piece : pieces) {
                long stop = std::lround(piece.X * twipsPerUnit);
                if (stop <= lastStop) stop = lastStop + 1;
                lastStop = stop;
                tabs += QString("\\tx%1").arg(stop);
                text += "\\tab " + RtfEscape(piece.Text);
            }
            out += "\\pard\\plain\\f0\\fs20" + tabs + ' ' + text + "\\par\n";
        }
    }
    out += "}\n";
    return out.toLatin1();
}

// A printed text as a spreadsheet cell holds it: a number as the number ("1 234,5" is 1234.5,
// either decimal separator, blanks between thousands) shown with its printed decimals and
// grouping, a date or a moment as that moment shown as printed, anything else as the text. A
// number with a leading zero ("007") or more digits than a double keeps is a code, not a
// quantity, and stays text; so does a time alone, which the reports print for durations as well.
Xlsx::CValue CellValue(const QString& text) {
    static const QRegularExpression number(QStringLiteral(
        "^(-?)(\\d{1,3}(?:[ \\x{00A0}\\x{202F}]\\d{3})+|\\d+)(?:[.,](\\d+))?$"));
    static const QRegularExpression moment(QStringLiteral(
        "^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    // Most cells are words: no number or date starts with a letter.
    if (text.isEmpty() || !(text[0].isDigit() || text[0] == '-')) return Xlsx::CValue::FromText(text.toStdString());
    if (const QRegularExpressionMatch m = number.match(text); m.hasMatch()) {
        QString whole = m.captured(2);
        const bool grouped = whole.size() > 3 && !whole[whole.size() - 4].isDigit();
        whole.remove(QRegularExpression(QStringLiteral("[ \\x{00A0}\\x{202F}]")));
        const QString fraction = m.captured(3);
        const bool code = whole.size() > 1 && whole.startsWith('0');
        if (!code && whole.size() + fraction.size() <= 15) {
            const QString c = m.captured(1) + whole + (fraction.isEmpty() ? QString() : '.' + fraction);
            std::string format;
            if (grouped || !fraction.isEmpty()) {
                format = grouped ? "#,##0" : "0";
                if (!fraction.isEmpty()) format += '.' + std::string(fraction.size(), '0');
            }
            return Xlsx::CValue::FromNumber(c.toDouble(), format);
        }
    }
    if (const QRegularExpressionMatch m = moment.match(text); m.hasMatch()) {
        int year = m.captured(3).toInt();
        if (m.captured(3).size() == 2) year += year < 50 ? 2000 : 1900;
        const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
        const bool timed = m.hasCaptured(4);
        const QTime time = timed ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()) : QTime(0, 0);
        if (date.isValid() && time.isValid()) {
            // The format code repeats the printed picture, so the cell reads as the page did.
            std::string format = std::string(m.capturedLength(1), 'd') + '.' + std::string(m.capturedLength(2), 'm') +
                                 '.' + std::string(m.capturedLength(3), 'y');
            if (timed) format += ' ' + std::string(m.capturedLength(4), 'h') + ":mm";
            if (m.hasCaptured(6)) format += ":ss";
            const double days = Helper::EncodeDate(date.year(), date.month(), date.day()) +
                                Helper::EncodeTime(time.hour(), time.minute(), time.second(), 0);
            return Xlsx::CValue::FromDate(days, format);
        }
    }
    return Xlsx::CValue::FromText(text.toStdString());
}

// A memo's text as one cell, line by line as it prints: its own breaks and those of its
// wrapping, so the cell reads as the page whatever width the spreadsheet's font gives it. A
// memo cut short on paper keeps the lines that show.
QString CellText(const CPlacedMemo& memo) {
    QStringList lines;
    for (const CPlacedLine& line : memo.Lines) {
        QString text = line.Text;
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
        lines << text;
    }
    return lines.join('\n');
}

// The report's name as a sheet name: at most 31 characters, none of : \ / ? * [ ].
std::string SheetName(const std::string& title) {
    QString name = QString::fromStdString(title).simplified();
    name.replace(QRegularExpression(QStringLiteral("[:\\\\/?*\\[\\]]")), QStringLiteral(" "));
    name = name.left(31).trimmed();
    return name.isEmpty() ? std::string("Отчёт") : name.toStdString();
}

// Page units as pixels of 96 per inch and as points.
constexpr double kPxPerUnit = 96.0 / 25.4 / kfrUnitsPerMM;
constexpr double kPtPerUnit = 72.0 / 25.4 / kfrUnitsPerMM;
// Column widths count digits of the sheet's font as the spreadsheet measures them: Liberation
// Sans (Arial's metrics) 10 pt, a digit of 111 twips, 7.4 pixels.
constexpr double kWidthDigitPx = 7.4;
// The sheet's width rounds to the spreadsheet's units: its side margins give a millimetre each
// so that what fills the page's width still fits the paper's.
constexpr double kMarginSlackUnits = kfrUnitsPerMM;
constexpr double kDefaultRowPt = 12.75;

// A chart as the page draws it, twice the screen's resolution for a sharp print.
std::string PicturePng(const TfrPreparedObject& o) {
    constexpr double scale = 2;
    const QSize size(std::max(1, static_cast<int>(std::lround(o.Rect.width() * kPxPerUnit * scale))),
                     std::max(1, static_cast<int>(std::lround(o.Rect.height() * kPxPerUnit * scale))));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    TfrPreparedPage page;
    page.Width = o.Rect.width();
    page.Height = o.Rect.height();
    page.Objects.push_back(o);
    page.Objects.back().Rect.moveTopLeft(QPointF(0, 0));
    {
        QPainter painter(&image);
        frEngine::DrawPage(painter, page, kPxPerUnit * scale);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A memo of the page's footer: page furniture in the page's lower half.
bool IsPageFooter(const TfrPreparedObject& o, const TfrPreparedPage& page) {
    return o.PageFurniture && o.Rect.center().y() > page.Height / 2;
}

// The page footer as the spreadsheet prints it at the foot of every page, from the first page's
// footer: its memos' lines left, centred or right as they stand, its page number ("Страница
// 1/3") the printed page's own, the rule over its memos a line of underscores as wide as the
// rule, on a line of its own above them. Top and Bottom: where the footer stands on the page.
struct CSheetFooter {
    std::string Codes;
    double Top = 0, Bottom = 0;
};

CSheetFooter SheetFooter(const TfrPreparedPage& page) {
    static const QRegularExpression pageNumber(QStringLiteral("^(\\D*)\\d+\\s*/\\s*\\d+$"));
    constexpr double kRulePoints = 4;
    CSheetFooter footer;
    QStringList sections[3];  // left, centre, right
    double ruled[3] = {0, 0, 0};  // the width of each section's memos under the rule
    double size = 0, ruleLeft = 1e9, ruleRight = 0;
    bool any = false;
    for (const TfrPreparedObject& o : page.Objects) {
        if (o.type != TfrPreparedObject::Type::Memo || !IsPageFooter(o, page) || o.Lines.isEmpty()) continue;
        footer.Top = any ? std::min(footer.Top, o.Rect.top()) : o.Rect.top();
        footer.Bottom = std::max(footer.Bottom, o.Rect.bottom());
        any = true;
        size = std::max(size, o.FontSize);
        const int align = o.Alignment & Report::kHorzAlignMask;
        const int place = align == Report::alRight ? 2 : align == Report::alCenter ? 1 : 0;
        if (o.FrameTyp & 2) {
            ruleLeft = std::min(ruleLeft, o.Rect.left());
            ruleRight = std::max(ruleRight, o.Rect.right());
            ruled[place] += o.Rect.width();
        }
        QStringList& section = sections[place];
        for (QString line : o.Lines) {
            while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
            line.replace(QLatin1Char('&'), QStringLiteral("&&"));
            line.replace(pageNumber, QStringLiteral("\\1&P/&N"));
            section << line;
        }
    }
    if (!any) return {};
    // The size before the font: a text that starts with a figure would add to the size's number.
    const QString font = QStringLiteral("&%1&\"Arial,Regular\"").arg(std::lround(size));
    const QString ruleFont = QStringLiteral("&%1&\"Arial,Regular\"").arg(kRulePoints);
    const double underscore =
        frEngine::Metrics(QStringLiteral("Arial"), kRulePoints, 0).horizontalAdvance(QString(100, QLatin1Char('_'))) /
        frEngine::kScale / 100;
    // Each section's rule runs under its own memos and the sheet's margin slack beside them,
    // so that the left one's and the right one's meet.
    for (double& width : ruled)
        if (width > 0) width += kMarginSlackUnits;
    QString codes;
    const char* places[] = {"&L", "&C", "&R"};
    qsizetype lines = 0;
    for (const QStringList& section : sections) lines = std::max(lines, section.size());
    const QChar blank(0x00A0);  // a line of its own that is not dropped as empty
    for (int k = 0; k < 3; ++k) {
        if (sections[k].isEmpty()) continue;
        // The sections are centred in the footer's height: a shorter one is filled to the
        // others' lines, so that its first line stands beside theirs, as on the page.
        while (sections[k].size() < lines) sections[k] << QString(blank);
        codes += QString::fromLatin1(places[k]);
        // Every section has the rule's line, so that their texts stand on the same lines.
        if (ruleRight > ruleLeft) {
            const int n = static_cast<int>(std::ceil(ruled[k] / underscore));
            codes += ruleFont + (n > 0 ? QString(n, QLatin1Char('_')) : QString(blank)) + QLatin1Char('\n');
        }
        codes += font + sections[k].join(QLatin1Char('\n'));
    }
    footer.Codes = codes.toStdString();
    return footer;
}

// All pages on one sheet as they print: one row for each printed band row at its printed
// height, in print order; a column for each left edge the body's cells start at, as wide as
// the page has it, so a table's columns stay columns from page to page; a band's cells that
// start lower (a header's second row) start a row of their own. A cell spans the empty cells
// it covers on the page. The pages' headers and footers make no
// column inside the body's: an edge of theirs beyond the body's last one adds one at the right.
// Charts are pictures over the rows their height takes. The pages all print on one side of
// the paper.
// False when the program's end began meanwhile: a long report's pages (their pictures) take
// seconds, and the end stops it between them.
bool FillSheet(Xlsx::CSheet& sheet, const TfrPreparedPages& pages) {
    std::vector<std::vector<std::vector<CPlacedMemo>>> pageBlocks;
    std::vector<double> lefts, furnitureLefts;
    // The extent of the body's cells and of everything printed, units; the table's columns end
    // where the body does, a wider footer's rule is the page footer's.
    double bodyRight = 0, printLeft = 1e9, printRight = 0, printTop = 1e9, printBottom = 1e9;  // bottom: the margin below
    double bodyPrintRight = 0, pictureRight = 0;
    const CSheetFooter footer = pages.empty() ? CSheetFooter() : SheetFooter(pages.front());
    // The page footer prints in the sheet's own footer, at the foot of each page, not in a row
    // under the table. The blocks point into the bodies: they are kept to the end.
    std::vector<TfrPreparedPage> bodies(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        if (SystemHelper::EndBegun()) return false;
        const TfrPreparedPage& page = pages[p];
        TfrPreparedPage& body = bodies[p];
        body.Width = page.Width;
        body.Height = page.Height;
        for (const TfrPreparedObject& o : page.Objects)
            if (!IsPageFooter(o, page)) body.Objects.push_back(o);
        pageBlocks.push_back(Blocks(body));
        for (const auto& block : pageBlocks.back())
            for (const CPlacedMemo& memo : block) {
                (memo.Object->PageFurniture ? furnitureLefts : lefts).push_back(memo.Object->Rect.left());
                if (!memo.Object->PageFurniture) bodyRight = std::max(bodyRight, memo.Object->Rect.right());
            }
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.type == TfrPreparedObject::Type::Memo && o.Lines.isEmpty()) continue;
            printLeft = std::min(printLeft, o.Rect.left());
            printRight = std::max(printRight, o.Rect.right());
            printTop = std::min(printTop, o.Rect.top());
            printBottom = std::min(printBottom, page.Height - o.Rect.bottom());
            if (!IsPageFooter(o, page)) bodyPrintRight = std::max(bodyPrintRight, o.Rect.right());
            if (o.type == TfrPreparedObject::Type::Picture) pictureRight = std::max(pictureRight, o.Rect.right());
        }
    }
    std::vector<double> columns;  // the first left edge of each column
    auto addColumns = [&columns](std::vector<double>& edges) {
        std::sort(edges.begin(), edges.end());
        for (const double left : edges)
            if (columns.empty() || left - columns.back() > 1) columns.push_back(left);
    };
    addColumns(lefts);
    // The right edge a column of its own reaches beyond the table's; none: 0.
    double beyondRight = 0;
    if (!columns.empty()) {
        const double last = columns.back();
        std::erase_if(furnitureLefts, [last](double left) { return left - last <= 1; });
        // What stands right of the table's cells (a title over the page, a graph) gets a column
        // of its own, so the table's last column keeps its printed width.
        double tableRight = 0;
        for (const auto& blocks : pageBlocks)
            for (const auto& block : blocks)
                for (const CPlacedMemo& memo : block)
                    if (!memo.Object->PageFurniture && memo.Object->Rect.left() > last - 1)
                        tableRight = std::max(tableRight, memo.Object->Rect.right());
        const double right = std::max(bodyRight, bodyPrintRight);
        if (right > tableRight + 1 && tableRight > last + 1) {
            furnitureLefts.push_back(tableRight);
            beyondRight = right;
        }
    }
    addColumns(furnitureLefts);
    // What prints left of every cell (a graph at the page's margin) starts a column before them.
    if (printRight > printLeft && (columns.empty() || printLeft < columns.front() - 1))
        columns.insert(columns.begin(), printLeft);
    auto columnOf = [&columns](double left) {
        return std::max(1, static_cast<int>(std::upper_bound(columns.begin(), columns.end(), left + 1) -
                                            columns.begin()));
    };
    // A column's width: to the next column's edge, the last one to the right of its widest cell.
    std::vector<double> widths(columns.size(), 0);  // pixels
    for (size_t c = 0; c + 1 < columns.size(); ++c) widths[c] = (columns[c + 1] - columns[c]) * kPxPerUnit;
    // The last column is as wide as its cells are on the page (a title over the whole page only
    // spans it), or reaches a graph's right edge and a little beyond: a graph that ends past the
    // columns takes a column more into the print.
    if (!columns.empty())
        widths.back() =
            std::max(0.0, (std::max(pictureRight, beyondRight) - columns.back() + kMarginSlackUnits / 2) * kPxPerUnit);
    for (const auto& blocks : pageBlocks)
        for (const auto& block : blocks)
            for (const CPlacedMemo& memo : block)
                if (columnOf(memo.Object->Rect.left()) == static_cast<int>(columns.size()))
                    widths.back() = std::max(widths.back(), (memo.Object->Rect.right() - columns.back()) * kPxPerUnit);

    int row = 0;
    std::vector<int> pageStarts;  // the first row of each page after the first
    for (size_t p = 0; p < pages.size(); ++p) {
        if (SystemHelper::EndBegun()) return false;
        if (p > 0 && row > 0) pageStarts.push_back(row + 1);
        std::vector<const TfrPreparedObject*> pictures;
        for (const TfrPreparedObject& o : pages[p].Objects)
            if (o.type == TfrPreparedObject::Type::Picture && !o.Picture.boundingRect().isEmpty()) pictures.push_back(&o);
        std::stable_sort(pictures.begin(), pictures.end(),
                         [](const TfrPreparedObject* a, const TfrPreparedObject* b) { return a->Rect.top() < b->Rect.top(); });
        auto picture = pictures.begin();
        // Pictures above the block's top come first, those side by side over the same rows of
        // the default height.
        auto placePictures = [&](double before) {
            while (picture != pictures.end() && (*picture)->Rect.top() < before) {
                const double top = (*picture)->Rect.top();
                double height = 0;
                for (; picture != pictures.end() && (*picture)->Rect.top() - top < 1; ++picture) {
                    const TfrPreparedObject& o = **picture;
                    const int column = columnOf(o.Rect.left());
                    Xlsx::CPicture placed{PicturePng(o), row + 1, column, o.Rect.width() * kPxPerUnit,
                                          o.Rect.height() * kPxPerUnit};
                    // Where the page has it, not at its column's edge.
                    placed.ColumnOffset = std::max(0.0, (o.Rect.left() - (columns.empty() ? 0 : columns[column - 1])) * kPxPerUnit);
                    sheet.AddPicture(std::move(placed));
                    height = std::max(height, o.Rect.height());
                }
                // Rows as high as the pictures, no higher: the page's height holds the page.
                const double points = height * kPtPerUnit;
                const int rows = std::max(1, static_cast<int>(std::ceil(points / kDefaultRowPt - 0.01)));
                for (int k = 1; k <= rows; ++k)
                    sheet.SetRowHeight(row + k, k < rows ? kDefaultRowPt : std::max(1.0, points - (rows - 1) * kDefaultRowPt));
                row += rows;
            }
        };
        for (auto& block : pageBlocks[p]) {
            // The block's rows: one at each top its memos start at (a header over two rows).
            std::vector<double> tops;
            double top = block.front().Top, bottom = block.front().Bottom;
            for (const CPlacedMemo& memo : block) {
                tops.push_back(memo.Top);
                top = std::min(top, memo.Top);
                bottom = std::max(bottom, memo.Bottom);
            }
            std::sort(tops.begin(), tops.end());
            std::vector<double> rowTops;
            for (const double t : tops)
                if (rowTops.empty() || t - rowTops.back() > 1) rowTops.push_back(t);
            auto rowOf = [&rowTops](double y) {
                return static_cast<int>(std::upper_bound(rowTops.begin(), rowTops.end(), y + 1) - rowTops.begin()) - 1;
            };
            placePictures(top + 0.5);
            const int first = row + 1;
            for (size_t k = 0; k < rowTops.size(); ++k)
                sheet.SetRowHeight(first + static_cast<int>(k),
                                   std::max((k + 1 < rowTops.size() ? rowTops[k + 1] : bottom) - rowTops[k], 1.0) *
                                       kPtPerUnit);
            row += static_cast<int>(rowTops.size());
            std::stable_sort(block.begin(), block.end(), [](const CPlacedMemo& a, const CPlacedMemo& b) {
                return a.Object->Rect.left() < b.Object->Rect.left();
            });
            // Each cell's text and the rectangle its memos cover on the page, in sheet cells.
            struct CCell {
                QString Text;
                int LastRow = 0, LastColumn = 0;
                double FontSize = 0;
                bool Bold = false;
                int Align = Report::alLeft;
                unsigned char Frame = 0;
            };
            std::map<std::pair<int, int>, CCell> cells;
            for (const CPlacedMemo& memo : block) {
                const std::pair<int, int> at{first + rowOf(memo.Top), columnOf(memo.Object->Rect.left())};
                CCell& cell = cells[at];
                if (cell.Text.isEmpty()) {
                    cell.FontSize = memo.Object->FontSize;
                    cell.Bold = memo.Object->FontStyle & 1;
                    cell.Align = memo.Object->Alignment & Report::kHorzAlignMask;
                }
                cell.Text += (cell.Text.isEmpty() ? QString() : QStringLiteral("\n")) + CellText(memo);
                cell.Frame |= memo.Object->FrameTyp & 15;
                cell.LastRow = std::max({cell.LastRow, at.first, first + rowOf(memo.Bottom - 2)});
                cell.LastColumn = std::max({cell.LastColumn, at.second, columnOf(memo.Object->Rect.right() - 2)});
            }
            // A cell spans what its memo covers as far as no other cell starts there.
            std::set<std::pair<int, int>> taken;
            for (const auto& [at, cell] : cells) taken.insert(at);
            for (auto& [at, cell] : cells) {
                int lastColumn = at.second;
                while (lastColumn < cell.LastColumn && !taken.count({at.first, lastColumn + 1})) ++lastColumn;
                int lastRow = at.first;
                auto rowFree = [&](int r) {
                    for (int c = at.second; c <= lastColumn; ++c)
                        if (taken.count({r, c})) return false;
                    return true;
                };
                while (lastRow < cell.LastRow && rowFree(lastRow + 1)) ++lastRow;
                for (int r = at.first; r <= lastRow; ++r)
                    for (int c = at.second; c <= lastColumn; ++c) taken.insert({r, c});
                // Texts wrap in their width as on the page, in the page's sizes.
                Xlsx::CValue value = CellValue(cell.Text);
                value.Wrap = true;
                value.FontSize = cell.FontSize;
                value.Bold = cell.Bold;
                value.Align = cell.Align == Report::alRight    ? Xlsx::CValue::Right
                              : cell.Align == Report::alCenter ? Xlsx::CValue::Center
                                                               : Xlsx::CValue::Left;
                // The memo's frame lines on the cells along the edges they are drawn on.
                auto edges = [&](int r, int c) {
                    unsigned char lines = 0;
                    if (c == at.second) lines |= cell.Frame & 1;
                    if (r == at.first) lines |= cell.Frame & 2;
                    if (c == lastColumn) lines |= cell.Frame & 4;
                    if (r == lastRow) lines |= cell.Frame & 8;
                    return lines;
                };
                value.Border = edges(at.first, at.second);
                sheet.SetCell(at.first, at.second, value);
                if (lastRow > at.first || lastColumn > at.second) {
                    for (int r = at.first; r <= lastRow; ++r)
                        for (int c = at.second; c <= lastColumn; ++c) {
                            if (r == at.first && c == at.second) continue;
                            Xlsx::CValue lines;
                            lines.Border = edges(r, c);
                            if (lines.Border) sheet.SetCell(r, c, lines);
                        }
                    sheet.MergeCells({at.first, at.second, lastRow, lastColumn});
                } else if (value.Kind != Xlsx::CValue::Text) {
                    // A number or a moment is never wrapped: its column shows it whole, measured in
                    // the font the sheet shows it in, with the cell's inner spacing.
                    const double need =
                        (frEngine::Metrics(QStringLiteral("Arial"), cell.FontSize, cell.Bold ? 1 : 0).horizontalAdvance(cell.Text) /
                             frEngine::kScale +
                         2 * frEngine::kGapX + 1) *
                        kPxPerUnit;
                    widths[at.second - 1] = std::max(widths[at.second - 1], need);
                }
            }
        }
        placePictures(pages[p].Height + 1);
    }
    for (size_t c = 0; c < widths.size(); ++c) sheet.SetColumnWidth(static_cast<int>(c) + 1, widths[c] / kWidthDigitPx);
    // Printed as the report: on the pages' side of the paper, at the page's own size inside the
    // page's margins, a new sheet page where the report starts one.
    if (!pages.empty()) {
        constexpr double kUnitsPerInch = 25.4 * kfrUnitsPerMM;
        Xlsx::CPageSetup setup;
        setup.Landscape = pages[0].Width > pages[0].Height;
        setup.Scale = 100;
        // The paper the page is, upright in millimetres.
        const double shortSide = std::min(pages[0].Width, pages[0].Height) / kfrUnitsPerMM;
        const double longSide = std::max(pages[0].Width, pages[0].Height) / kfrUnitsPerMM;
        const struct {
            double Width, Height;
            int Code;
        } papers[] = {{210, 297, 9}, {297, 420, 8}, {148, 210, 11}, {215.9, 279.4, 1}};
        for (const auto& paper : papers)
            if (std::abs(shortSide - paper.Width) < 2 && std::abs(longSide - paper.Height) < 2)
                setup.PaperSize = paper.Code;
        const double width = pages[0].Width;
        if (printRight > printLeft) {
            setup.Left = std::max(0.0, printLeft - kMarginSlackUnits) / kUnitsPerInch;
            setup.Right = std::max(0.0, width - printRight - kMarginSlackUnits) / kUnitsPerInch;
            setup.Top = std::max(0.0, printTop) / kUnitsPerInch;
            setup.Bottom = std::max(0.0, printBottom) / kUnitsPerInch;
        }
        if (!footer.Codes.empty()) {
            // Between the rule's place and the footer's foot, both a millimetre lower: the body
            // rows that fill the page to the footer's rule still fit after the spreadsheet's
            // rounding of their heights, and the footer keeps its height (what does not fit in
            // it is cut away, not moved).
            setup.Footer = footer.Codes;
            setup.Bottom = std::max(0.0, pages[0].Height - footer.Top - kMarginSlackUnits) / kUnitsPerInch;
            setup.FooterMargin = std::max(0.0, pages[0].Height - footer.Bottom - kMarginSlackUnits) / kUnitsPerInch;
        }
        setup.BreaksBefore = pageStarts;
        sheet.SetPageSetup(setup);
    }
    return true;
}

// The report as a workbook: a sheet named after it, and where the report turns the paper (a
// landscape page of graphs after portrait tables) a sheet more for each run of pages on the
// other side, "<name> (2)" and so on, since a sheet prints on one side only.
bool XlsxExport(const TfrPreparedPages& pages, const std::string& sheetName, const std::string& fileName) {
    Xlsx::CWorkbook book;
    book.SetDefaultFont("Arial", 10);
    size_t first = 0;
    do {
        size_t end = first + 1;
        auto side = [&pages](size_t p) { return pages[p].Width > pages[p].Height; };
        while (end < pages.size() && side(end) == side(first)) ++end;
        std::string name = sheetName;
        if (first > 0) {
            const std::string number = " (" + std::to_string(book.SheetNames().size() + 1) + ")";
            const QString stem = QString::fromStdString(sheetName).left(31 - static_cast<int>(number.size()));
            name = stem.trimmed().toStdString() + number;
        }
        if (!FillSheet(book.AddSheet(name),
                       pages.empty() ? TfrPreparedPages() : TfrPreparedPages(pages.begin() + first, pages.begin() + end)))
            return false;
        first = end;
    } while (first < pages.size());
    if (SystemHelper::EndBegun()) return false;
    try {
        book.Save(fileName);
        return true;
    } catch (const Xlsx::CError&) {
        return false;
    }
}

bool PdfExport(const TfrPreparedPages& pages, const std::string& fileName) {
    if (pages.empty()) return false;
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QPdfWriter writer(&file);
    constexpr int dpi = 600;
    writer.setResolution(dpi);
    writer.setCreator("Torvel");
    writer.setPageLayout(PageLayoutOf(pages[0]));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (size_t i = 0; i < pages.size(); ++i) {
        // A long report's pages take seconds: the program's end stops it between them, and the
        // file is dropped unfinished.
        if (SystemHelper::EndBegun()) {
            painter.end();
            return false;
        }
        if (i > 0) {
            writer.setPageLayout(PageLayoutOf(pages[i]));
            if (!writer.newPage()) return false;
        }
        frEngine::DrawPage(painter, pages[i], dpi / 25.4 / kfrUnitsPerMM);
    }
    return painter.end() && file.commit();
}

}  // namespace

TfrExportFormat TfrReport::FormatOfFile(const std::string& fileName) {
    QString lower = QString::fromStdString(fileName).toLower();
    if (lower.endsWith(".pdf")) return TfrExportFormat::Pdf;
    if (lower.endsWith(".txt")) return TfrExportFormat::Text;
    if (lower.endsWith(".htm") || lower.endsWith(".html")) return TfrExportFormat::Html;
    if (lower.endsWith(".rtf")) return TfrExportFormat::Rtf;
    if (lower.endsWith(".xlsx")) return TfrExportFormat::Excel;
    return TfrExportFormat::Native;
}

bool TfrReport::Export(const std::string& fileName, TfrExportFormat format) const {
    switch (format) {
        case TfrExportFormat::Pdf:
            return PdfExport(m_Prepared, fileName);
        case TfrExportFormat::Text:
            return WriteText(fileName, TextExport(m_Prepared, TextScaleX, TextScaleY));
        case TfrExportFormat::Html:
            return WriteText(fileName, HtmlExport(m_Prepared));
        case TfrExportFormat::Rtf:
            return WriteText(fileName, RtfExport(m_Prepared, TextScaleX, TextScaleY));
        case TfrExportFormat::Excel:
            return XlsxExport(m_Prepared, SheetName(Title), fileName);
        case TfrExportFormat::Native:
        default: {
            QSaveFile file(QString::fromStdString(fileName));
            if (!file.open(QIODevice::WriteOnly)) return false;
            if (!frEngine::SavePages(m_Prepared, file)) return false;
            return file.commit();
        }
    }
}

bool TfrReport::LoadPreparedReport(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return frEngine::LoadPages(m_Prepared, file);
}

bool TfrReport::PrintPreparedReport(QPrinter& printer, int fromPage, int toPage) const {
    if (m_Prepared.empty()) return false;
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? std::min<int>(toPage, m_Prepared.size()) : static_cast<int>(m_Prepared.size());
    printer.setFullPage(true);
    printer.setPageLayout(PageLayoutOf(m_Prepared[first - 1]));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    for (int i = first; i <= last; ++i) {
        if (i > first && !printer.newPage()) return false;
        frEngine::DrawPage(painter, m_Prepared[i - 1], printer.resolution() / 25.4 / kfrUnitsPerMM);
    }
    return painter.end();
}
