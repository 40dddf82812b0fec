#pragma once
// A report's workbook as LibreOffice prints it, against the report's own pages: the page count
// (within one), the pages its graphs stand on, the print's scale and smallest text, the rules
// of its framed cells and the printed line breaks of named cells. The workbooks of several
// reports are converted in one LibreOffice run per format; each print is kept as
// <build>/report-pdfs/<module>-Workbook.pdf.
#include "foundation/reportengine/Report.h"
#include "tests/reportengine/PdfText.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace WorkbookPrint {

struct CReport {
    std::string Module;
    const TfrReport* Report;
    std::vector<std::string> Breaks;  // cell texts that must keep their printed line breaks
};

// What LibreOffice made of a workbook: from its print (PDF) and its own reading (flat ODS).
struct CPrint {
    int Pages = 0;
    std::vector<int> PicturePages;                  // a page number for each picture, ascending
    std::vector<std::pair<int, int>> PictureLefts;  // page and left edge (points) of each, ascending
    double PicturePpi = 0;                          // the lowest resolution a picture prints at: higher when shrunk
    int SmallestFont = 0;                           // points, as pdftohtml rounds them
    std::string Scale;                              // the sheets' print scales as LibreOffice set them up
    std::set<std::string> Cells, BorderedCells;
    // Each page's foot: the top of its rule (a line of underscores, -1: none), the foot of the
    // lowest text above the rule and the texts below it, the page's height (points).
    struct CFoot {
        int Height = 0, RuleTop = -1, BodyBottom = 0;
        std::string Footer;
        std::vector<std::tuple<int, int, std::string>> Texts;  // top, bottom, text; the rule's aside
    };
    std::vector<CFoot> Feet;
};

// The cells of a flat ODS document: their texts (paragraphs joined by line breaks), which of
// them have a border line, and the page layout's scale attributes.
inline void ReadFods(const std::string& file, CPrint& print) {
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no " << file;
        return;
    }
    QXmlStreamReader xml(&in);
    std::set<QString> bordered;
    QString style;
    QString cellStyle, cellText;
    bool inCell = false;
    std::vector<QString> columnStyles;
    size_t column = 0;
    int paragraphs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            if (xml.name() == u"style") {
                style = a.value(QStringLiteral("style:name")).toString();
            } else if (xml.name() == u"table-cell-properties") {
                for (const char* side :
                     {"fo:border", "fo:border-left", "fo:border-right", "fo:border-top", "fo:border-bottom"}) {
                    const QString v = a.value(QString::fromLatin1(side)).toString();
                    if (!v.isEmpty() && v != u"none") bordered.insert(style);
                }
            } else if (xml.name() == u"page-layout-properties") {
                for (const char* attribute :
                     {"style:scale-to", "style:scale-to-pages", "style:scale-to-X", "style:scale-to-Y"})
                    if (a.hasAttribute(QString::fromLatin1(attribute)))
                        print.Scale += std::string(attribute) + "=" +
                                       a.value(QString::fromLatin1(attribute)).toString().toStdString() + " ";
            } else if (xml.name() == u"table-column") {
                const int repeat = std::max(1, a.value(QStringLiteral("table:number-columns-repeated")).toInt());
                for (int k = 0; k < repeat && columnStyles.size() < 1024; ++k)
                    columnStyles.push_back(a.value(QStringLiteral("table:default-cell-style-name")).toString());
            } else if (xml.name() == u"table-row") {
                column = 0;
            } else if (xml.name() == u"covered-table-cell") {
                column += std::max(1, a.value(QStringLiteral("table:number-columns-repeated")).toInt());
            } else if (xml.name() == u"table-cell") {
                inCell = true;
                cellStyle = a.value(QStringLiteral("table:style-name")).toString();
                // A cell without a style of its own has its column's.
                if (cellStyle.isEmpty() && column < columnStyles.size()) cellStyle = columnStyles[column];
                column += std::max(1, a.value(QStringLiteral("table:number-columns-repeated")).toInt());
                cellText.clear();
                paragraphs = 0;
            } else if (inCell && xml.name() == u"p") {
                if (paragraphs++) cellText += '\n';
                cellText += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == u"table-cell") {
            inCell = false;
            if (cellText.isEmpty()) continue;
            print.Cells.insert(cellText.toStdString());
            if (bordered.count(cellStyle)) print.BorderedCells.insert(cellText.toStdString());
        }
    }
    EXPECT_FALSE(xml.hasError()) << file << ": " << xml.errorString().toStdString();
}

// Pages, pictures and font sizes of a print as pdftohtml reads it (it extracts the pictures
// beside the file). A picture that starts a page is drawn on the page above as well, below
// that page's last row and clipped away: a picture counts on a page when it starts above the
// foot of the page's lowest text (every report with graphs prints a page footer).
inline void ReadPdf(const std::string& file, CPrint& print) {
    print.Pages = ::Test::PdfPages(file);
    const std::string base = file + "-html";
    ::Test::RunCommand("pdftohtml -xml -zoom 1 -q '" + file + "' '" + base + "' 2>&1");
    QFile in(QString::fromStdString(base + ".xml"));
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "pdftohtml read nothing of " << file;
        return;
    }
    const QString xml = QString::fromUtf8(in.readAll());
    static const QRegularExpression font(QStringLiteral("<fontspec id=\"(\\d+)\" size=\"(-?\\d+)\""));
    static const QRegularExpression element(QStringLiteral(
        "<(page|text|image) (?:number=\"(\\d+)\"|top=\"(-?\\d+)\" left=\"(-?\\d+)\" width=\"\\d+\" height=\"(\\d+)\")"
        "(?: font=\"(\\d+)\")?"));
    std::map<QString, int> sizes;
    for (auto m = font.globalMatch(xml); m.hasNext();) {
        const auto f = m.next();
        sizes[f.captured(1)] = f.captured(2).toInt();
    }
    struct CPage {
        int Number = 0, LowestText = 0;
        std::vector<std::tuple<int, int, int>> Pictures;  // top, left, bottom
        std::vector<std::tuple<int, int, QString>> Texts;  // top, bottom, text
    };
    std::vector<CPage> pages;
    static const QRegularExpression content(QStringLiteral("\\G[^>]*>(.*?)</text>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression rule(QStringLiteral("^_{10,}$"));
    static const QRegularExpression pageHeight(QStringLiteral("<page number=\"\\d+\"[^>]* height=\"(\\d+)\""));
    auto heights = pageHeight.globalMatch(xml);
    for (auto m = element.globalMatch(xml); m.hasNext();) {
        const auto e = m.next();
        if (e.captured(1) == u"page") {
            pages.push_back({e.captured(2).toInt(), 0, {}, {}});
            print.Feet.emplace_back();
            if (heights.hasNext()) print.Feet.back().Height = heights.next().captured(1).toInt();
            continue;
        }
        if (pages.empty()) continue;
        const int top = e.captured(3).toInt(), height = e.captured(5).toInt();
        if (e.captured(1) == u"image") {
            pages.back().Pictures.emplace_back(top, e.captured(4).toInt(), top + height);
        } else {
            pages.back().LowestText = std::max(pages.back().LowestText, top + height);
            QString text = content.match(xml, e.capturedEnd()).captured(1);
            text.remove(tags);
            text = text.trimmed();
            pages.back().Texts.emplace_back(top, top + height, text);
            // The footer's rule is drawn in small underscores, not a text to read.
            if (text.isEmpty()) continue;
            if (rule.match(text).hasMatch()) {
                print.Feet.back().RuleTop = std::max(print.Feet.back().RuleTop, top);
                continue;
            }
            const int size = sizes[e.captured(6)];
            if (print.SmallestFont == 0 || size < print.SmallestFont) print.SmallestFont = size;
        }
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        CPrint::CFoot& foot = print.Feet[p];
        for (const auto& [top, bottom, text] : pages[p].Texts) {
            if (rule.match(text).hasMatch()) continue;
            foot.Texts.emplace_back(top, bottom, text.toStdString());
            if (foot.RuleTop >= 0 && top > foot.RuleTop)
                foot.Footer += text.toStdString() + "\n";
            else
                foot.BodyBottom = std::max(foot.BodyBottom, bottom);
        }
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        const CPage& page = pages[p];
        // Under a footer of the sheet's own, the pictures of the pages around are drawn above the
        // page's top and between its last row and the footer's rule, clipped away there: they do
        // not fit between the page's top and the rule.
        const int rule = print.Feet[p].RuleTop;
        for (const auto& [top, left, bottom] : page.Pictures)
            if (rule >= 0 ? top >= 0 && bottom <= rule + 2 : top + 1 < page.LowestText) {
                print.PicturePages.push_back(page.Number);
                print.PictureLefts.emplace_back(page.Number, left);
            }
    }
    std::sort(print.PictureLefts.begin(), print.PictureLefts.end());
    std::istringstream lines(::Test::RunCommand("pdfimages -list '" + file + "' 2>&1"));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue;
        std::istringstream fields(line);
        std::string page, number, type, skip, ppi;
        fields >> page >> number >> type;
        if (type != "image") continue;
        for (int k = 0; k < 9; ++k) fields >> skip;  // width height color comp bpc enc interp object id
        fields >> ppi;
        const double resolution = std::atof(ppi.c_str());
        if (print.PicturePpi == 0 || resolution < print.PicturePpi) print.PicturePpi = resolution;
    }
}

// A memo's printed lines, as a cell keeps them (blanks at a line's end dropped).
inline std::string Lines(const TfrPreparedObject& o) {
    QStringList lines;
    for (QString line : o.Lines) {
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        lines << line;
    }
    return lines.join('\n').toStdString();
}

inline void ExpectPrintsAsPages(const std::vector<CReport>& reports, const ::Test::CTempFolder& folder) {
    const std::string out = folder.File("lo");
    std::filesystem::create_directories(out);
    std::vector<std::string> workbooks;
    for (const CReport& r : reports) {
        workbooks.push_back(folder.File(r.Module + ".xlsx"));
        ASSERT_TRUE(r.Report->Export(workbooks.back(), TfrExportFormat::Excel)) << r.Module;
    }
    const std::string home = folder.File("lo-home");
    const std::vector<std::string> pdfs = ::Test::ConvertWithLibreOffice(workbooks, "pdf", out, home);
    const std::vector<std::string> fods = ::Test::ConvertWithLibreOffice(workbooks, "fods", out, home);
    ASSERT_EQ(pdfs.size(), reports.size());
    ASSERT_EQ(fods.size(), reports.size());
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const std::filesystem::path kept = std::filesystem::path(binary ? binary : ".") / "report-pdfs";
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    for (size_t i = 0; i < reports.size(); ++i) {
        const CReport& r = reports[i];
        SCOPED_TRACE(r.Module);
        std::filesystem::copy_file(pdfs[i], kept / (r.Module + "-Workbook.pdf"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        CPrint print;
        ReadPdf(pdfs[i], print);
        ReadFods(fods[i], print);
        const TfrPreparedPages& pages = r.Report->PreparedPages();
        std::vector<int> picturePages;
        std::vector<std::pair<int, int>> pictureLefts;
        std::vector<std::string> framed;
        bool hasFooter = false, ruled = false, numbered = false;
        std::vector<std::string> footerLines;  // the first page's, page numbers aside
        for (size_t p = 0; p < pages.size(); ++p)
            for (const TfrPreparedObject& o : pages[p].Objects) {
                if (o.type == TfrPreparedObject::Type::Picture && !o.Picture.boundingRect().isEmpty()) {
                    picturePages.push_back(static_cast<int>(p) + 1);
                    pictureLefts.emplace_back(static_cast<int>(p) + 1,
                                              static_cast<int>(std::lround(o.Rect.left() * 72 / 25.4 / kfrUnitsPerMM)));
                }
                // The page footer's rule is the sheet footer's, not a cell's.
                const bool footer = o.PageFurniture && o.Rect.center().y() > pages[p].Height / 2;
                if (o.type == TfrPreparedObject::Type::Memo && o.FrameTyp != 0 && !o.Lines.isEmpty() &&
                    !Lines(o).empty() && !footer)
                    framed.push_back(Lines(o));
                if (footer && p == 0 && o.type == TfrPreparedObject::Type::Memo) {
                    ruled = ruled || (o.FrameTyp & 2);
                    for (const QString& line : o.Lines)
                        if (!line.trimmed().isEmpty() && !line.startsWith(QStringLiteral("Страница")))
                            footerLines.push_back(line.trimmed().toStdString());
                        else if (line.startsWith(QStringLiteral("Страница")))
                            numbered = true;
                }
                hasFooter = hasFooter || footer;
            }
        std::printf(
            "workbook print %s: %d pages (report %zu), smallest text %d pt, pictures %zu at %.0f ppi, scale %s\n",
            r.Module.c_str(), print.Pages, pages.size(), print.SmallestFont, print.PicturePages.size(),
            print.PicturePpi, print.Scale.c_str());
        EXPECT_LE(std::abs(print.Pages - static_cast<int>(pages.size())), 1) << print.Pages << " pages";
        EXPECT_EQ(print.PicturePages, picturePages);
        // Where the page has them across it: within the sheet's rounding and margin slack.
        std::sort(pictureLefts.begin(), pictureLefts.end());
        if (print.PictureLefts.size() == pictureLefts.size()) {
            for (size_t k = 0; k < pictureLefts.size(); ++k) {
                EXPECT_NEAR(print.PictureLefts[k].second, pictureLefts[k].second, 6)
                    << "picture " << k << " on page " << pictureLefts[k].first;
            }
        }
        EXPECT_GE(print.SmallestFont, 8);
        // The pictures are drawn at 192 pixels an inch of the page: shrunk, they print finer.
        if (!picturePages.empty()) {
            EXPECT_LE(print.PicturePpi, 193) << "pictures shrunk";
        }
        // Each sheet's page layout (a report that turns the paper has a sheet for each side).
        EXPECT_TRUE(QString::fromStdString(print.Scale).remove(QStringLiteral("style:scale-to=100% ")).isEmpty())
            << print.Scale;
        size_t unframed = 0;
        for (const std::string& text : framed)
            if (!print.BorderedCells.count(text)) {
                const bool inside =
                    std::any_of(print.BorderedCells.begin(), print.BorderedCells.end(),
                                [&](const std::string& cell) { return cell.find(text) != std::string::npos; });
                if (!inside && unframed++ < 5) ADD_FAILURE() << "no rule around \"" << text << "\"";
            }
        EXPECT_EQ(unframed, 0u) << "of " << framed.size() << " framed cells";
        for (const std::string& text : r.Breaks) EXPECT_TRUE(print.Cells.count(text)) << text;
        // The page footer at the foot of every printed page under its rule, below all of the
        // page's body, with the page's own number; in no cell.
        if (hasFooter) {
            for (size_t p = 0; p < print.Feet.size(); ++p) {
                const CPrint::CFoot& foot = print.Feet[p];
                SCOPED_TRACE("page " + std::to_string(p + 1));
                if (ruled) {
                    EXPECT_GE(foot.RuleTop, 0) << "no rule over the footer";
                    EXPECT_GT(foot.RuleTop, foot.Height * 0.85) << "the footer's rule not at the foot of " << foot.Height;
                    EXPECT_LE(foot.BodyBottom, foot.RuleTop + 1) << "the body's text under the footer's rule";
                }
                std::vector<std::string> starts;
                for (const std::string& line : footerLines)
                    starts.push_back(QString::fromStdString(line).left(20).toStdString());
                if (numbered) starts.push_back("Страница " + std::to_string(p + 1) + "/" + std::to_string(print.Pages));
                // The footer's lines (the report's name, who made it and when, the page's own
                // number) at the page's foot, the lowest of its texts, with its line breaks.
                int last = -1;  // the top of the footer's lowest line
                for (const std::string& start : starts) {
                    int at = -1;
                    for (const auto& [top, bottom, text] : foot.Texts)
                        if (text.find(start) != std::string::npos) at = std::max(at, top);
                    EXPECT_GT(at, foot.Height * 0.85) << start << ": not at the foot of " << foot.Height;
                    last = std::max(last, at);
                }
                for (const auto& [top, bottom, text] : foot.Texts)
                    EXPECT_LE(top, last + 2) << "\"" << text << "\" under the footer";
            }
            // The lines of the footer that the body does not print as well (its title) are in no cell.
            for (const std::string& line : footerLines) {
                for (const std::string& cell : print.Cells) {
                    if (line.find("Отчёт подготовлен") != std::string::npos) {
                        EXPECT_EQ(cell.find(line.substr(0, 20)), std::string::npos) << "the footer in a cell: " << cell;
                    }
                }
            }
        }
    }
}

}  // namespace WorkbookPrint
