#pragma once
// Typing into a date or time picker as an operator does: a click into its first field, then the
// text key by key (real key events through the picker's own handling). A colon is typed as on a
// keyboard, with Shift held: the toolkit sends the Shift press as a key of its own first.
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QToolTip>

#include <string>

namespace Test {

inline void TypeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char(':'))
            QTest::keyClick(widget, Qt::Key_Colon, Qt::ShiftModifier);
        else
            QTest::keyClicks(widget, QString(c));
    }
}

inline void TypeIntoPicker(QDateTimeEdit* picker, const QString& text) {
    picker->setFocus(Qt::MouseFocusReason);
    QLineEdit* edit = picker->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->fontMetrics().horizontalAdvance('0') / 2 + 1,
                                                           edit->height() / 2));
    TypeKeys(picker, text);
}

// Types a good time, then one no clock shows, into a "HH:mm:ss" or "HH:mm" picker; returns
// what it shows after each, and "hint" when the second was said to be unreadable: a picker that
// takes typed values gives "08:45:30 08:45:30 hint" ("08:45 08:45 hint").
inline std::string TypedTimes(QDateTimeEdit* picker) {
    const QString format = picker->displayFormat();
    QToolTip::hideText();
    TypeIntoPicker(picker, QStringLiteral("08:45:30").left(format.size()));
    std::string shown = picker->time().toString(format).toStdString();
    TypeIntoPicker(picker, QStringLiteral("25:10:00").left(format.size()));
    shown += " " + picker->time().toString(format).toStdString();
    if (QToolTip::isVisible()) shown += " hint";
    QToolTip::hideText();
    return shown;
}

}  // namespace Test
