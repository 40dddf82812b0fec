#pragma once
// A date typed into a period dialog's date box as an operator types one: the box clicked into
// (focus), Home, the date as dd.MM.yyyy over the proposed one, Tab to leave it.
#include "foundation/Helper/DateTimeHelper.h"

#include <QDateEdit>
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

}  // namespace MainTest
