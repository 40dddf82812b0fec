#pragma once
// Test::PrintMisfits: the memos of a prepared report that do not print as their template sets
// them, for the report tests that promise the reader whole texts at the template's sizes. Each
// entry names the page and the memo: set smaller than the memo's own size (the engine shrinks
// a word wider than its cell rather than cut it), a line wider than the room inside the frame
// (drawn over the frame or cut), or more lines than the memo's height holds (cut or run into
// the next row). An empty list means all fit.
// Test::PrintSizes: the smallest size any text prints in and the size of the page footers.
#include "foundation/reportengine/Objects.h"
#include "foundation/reportengine/Prepared.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/TextLayout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <string>
#include <vector>

namespace Test {

inline std::vector<std::string> PrintMisfits(const TfrReport& report) {
    std::vector<std::string> misfits;
    const TfrPreparedPages& pages = report.PreparedPages();
    for (size_t page = 0; page < pages.size(); ++page)
        for (const TfrPreparedObject& o : pages[page].Objects) {
            if (o.type != TfrPreparedObject::Type::Memo || o.Lines.isEmpty()) continue;
            const std::string where = "page " + std::to_string(page + 1) + " " + o.Name.toStdString() + " \"" +
                                      o.Lines.join('|').toStdString() + "\": ";
            const auto* memo = dynamic_cast<const TfrMemoView*>(report.FindObject(o.Name.toStdString()));
            if (memo && o.FontSize < memo->FontSize - 1e-9)
                misfits.push_back(where + std::to_string(o.FontSize) + " pt, its own " + std::to_string(memo->FontSize));
            const QFontMetricsF& fm = frEngine::Metrics(o.FontName, o.FontSize, o.FontStyle);
            const double room = (o.Rect.width() - 2 * frEngine::kGapX) * frEngine::kScale;
            for (const QString& line : o.Lines)
                if (fm.horizontalAdvance(line) > room + 0.5)
                    misfits.push_back(where + "\"" + line.toStdString() + "\" needs " +
                                      std::to_string(fm.horizontalAdvance(line) / frEngine::kScale) + " units, has " +
                                      std::to_string(room / frEngine::kScale));
            const double height = o.Lines.size() * fm.height() / frEngine::kScale + 2 * frEngine::kGapY;
            if (height > o.Rect.height() + 0.01)
                misfits.push_back(where + std::to_string(o.Lines.size()) + " lines need " + std::to_string(height) +
                                  " units, has " + std::to_string(o.Rect.height()));
        }
    return misfits;
}

struct CPrintSizes {
    double Smallest = 0;  // points, over every memo with text
    double Footer = 0;    // points, the smallest of the page footer's memos (0: none)
};

// The footer memos: "mmFooter" and "mmPageNo", as every report's page footer names them.
inline CPrintSizes PrintSizes(const TfrReport& report) {
    CPrintSizes sizes;
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.type != TfrPreparedObject::Type::Memo || o.Lines.isEmpty()) continue;
            if (sizes.Smallest == 0 || o.FontSize < sizes.Smallest) sizes.Smallest = o.FontSize;
            const bool footer = o.Name.startsWith("mmFooter") || o.Name.startsWith("mmPageNo");
            if (footer && (sizes.Footer == 0 || o.FontSize < sizes.Footer)) sizes.Footer = o.FontSize;
        }
    return sizes;
}

}  // namespace Test
