#pragma once
// A date typed into a period dialog's date box as an operator types one: the box clicked into
// (focus), Home, the date as dd.MM.yyyy over the proposed one, Tab to leave it.
#include "foundation/Helper/DateTimeHelper.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace MainTest {

inline void TypeDate(QDateEdit* box, double moment) {
    const Helper::DateTimeParts day = Helper::DecodeDateTime(moment);
    char typed[16];
    std::snprintf(typed, sizeof typed, "%02d.%02d.%04d", day.Day, day.Month, day.Year);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Tab);
}

// A report module's period dialog (the module's own copy of it: its controls found by their
// names) with the days of `from` and `to` typed; its OK button, null when the dialog has none.
inline QPushButton* TypePeriod(QWidget& dialog, double from, double to) {
    auto* start = dialog.findChild<QDateEdit*>("dtStartDate");
    auto* end = dialog.findChild<QDateEdit*>("dtEndDate");
    auto* ok = dialog.findChild<QPushButton*>("Button1");
    if (!start || !end || !ok) return nullptr;
    TypeDate(start, from);
    TypeDate(end, to);
    return ok;
}

}  // namespace MainTest
