#pragma once
// Typing into a date or time picker as an operator does: a click into its first field, then the
// text key by key (real key events through the picker's own handling).
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QString>
#include <QTest>

namespace Test {

inline void TypeIntoPicker(QDateTimeEdit* picker, const QString& text) {
    picker->setFocus(Qt::MouseFocusReason);
    QLineEdit* edit = picker->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->fontMetrics().horizontalAdvance('0') / 2 + 1,
                                                           edit->height() / 2));
    QTest::keyClicks(picker, text);
}

}  // namespace Test
