#pragma once
// The per-shift report's table as it prints, read back from its prepared pages: the rows' texts
// by column and the totals row's, and the readings a person makes of those texts.
#include "foundation/reportengine/Report.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace PluginTest {

// Columns of the table.
enum EShiftColumn {
    kBegin = 1, kEnd, kLeading, kDischarge, kRun, kEngine, kMoving, kMoto, kCosts, kPer100, kPer100Moving, kPerHour,
    kStationaryPerHour
};

struct CShiftPrinted {
    std::vector<std::vector<QString>> Rows;
    std::map<int, QString> Totals;
    std::vector<const TfrPreparedObject*> TotalCells;
};

inline CShiftPrinted ReadShiftPrinted(const TfrReport& report) {
    CShiftPrinted printed;
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.Name.startsWith("mdCell")) {
                const int column = o.Name.mid(6).toInt();
                if (column == 0) printed.Rows.emplace_back(14);
                if (!printed.Rows.empty()) printed.Rows.back()[column] = o.Lines.join(' ');
            } else if (o.Name.startsWith("mfCell")) {
                printed.Totals[o.Name.mid(6).toInt()] = o.Lines.join(' ');
                printed.TotalCells.push_back(&o);
            }
        }
    return printed;
}

// A printed number, with either decimal separator.
inline double PrintedNumber(const QString& text) {
    bool ok = false;
    const double value = QString(text).replace(',', '.').toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return value;
}

// "hh:mm", or all hours followed by " чч:мм", in minutes.
inline int PrintedMinutes(const QString& text) {
    const QStringList parts = text.section(' ', 0, 0).split(':');
    EXPECT_EQ(parts.size(), 2) << text.toStdString();
    return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
}

}  // namespace PluginTest
