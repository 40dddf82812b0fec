#pragma once
// A shift added in the time scheme dialog's grid as an operator adds one: Insert with no row
// chosen (the shift goes to the end), F2, its start typed hh:00:00 (Shift for the colons), Enter.
#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

namespace MainTest {

// False when the grid offered no editor for the new shift.
inline bool TypeShift(QTableWidget* grid, const char* hours) {
    grid->setFocus();
    grid->setCurrentCell(-1, -1);
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = grid->viewport()->findChild<QTimeEdit*>();
    if (!editor) return false;
    QTest::keyClicks(editor, hours);
    QTest::keyClick(editor, ':', Qt::ShiftModifier);
    QTest::keyClicks(editor, "00");
    QTest::keyClick(editor, ':', Qt::ShiftModifier);
    QTest::keyClicks(editor, "00");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}

}  // namespace MainTest
