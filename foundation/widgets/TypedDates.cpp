#include "foundation/widgets/TypedDates.h"

#include "foundation/Helper/PickerDates.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace Helper {

namespace {

// Digits a field holds when it is complete.
int FieldWidth(const QDateTimeEdit* picker, QDateTimeEdit::Section section) {
    switch (section) {
        case QDateTimeEdit::YearSection:
            return picker->displayFormat().contains(QStringLiteral("yyyy")) ? 4 : 2;
        case QDateTimeEdit::MSecSection:
            return 3;
        default:
            return 2;
    }
}

// Keys that only change what the next key types: Shift before a colon is part of the colon.
bool ModifierOnly(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}

// A date shown with day or month names is typed in the short form.
bool ShowsNames(const QDateTimeEdit* picker) {
    const QString format = picker->displayFormat();
    return !(picker->displayedSections() & QDateTimeEdit::TimeSections_Mask) &&
           (format.contains(QStringLiteral("MMM")) || format.contains(QStringLiteral("ddd")));
}

const QString kShortDate = QStringLiteral("dd.MM.yyyy");

// Fields all typed in digits, on a 24-hour clock (no AM/PM field).
bool Readable(const QDateTimeEdit* picker) {
    for (int i = 0; i < picker->sectionCount(); ++i) {
        switch (picker->sectionAt(i)) {
            case QDateTimeEdit::DaySection:
            case QDateTimeEdit::MonthSection:
            case QDateTimeEdit::YearSection:
            case QDateTimeEdit::HourSection:
            case QDateTimeEdit::MinuteSection:
            case QDateTimeEdit::SecondSection:
            case QDateTimeEdit::MSecSection:
                break;
            default:
                return false;
        }
    }
    return true;
}

// The value a typed text stands for, read field by field in the picker's shown order: a field
// ends at a separator or when it holds its full width of digits; fields not reached keep their
// value in before. Invalid when a field is out of range, the date does not exist, the text holds
// more fields than the picker shows, or the picker cannot show the value.
QDateTime ReadTyped(const QDateTimeEdit* picker, const QString& text, const QDateTime& before) {
    const QDate day = before.date();
    const QTime time = before.time();
    int year = day.year(), month = day.month(), dayOfMonth = day.day();
    int hour = time.hour(), minute = time.minute(), second = time.second(), msec = time.msec();
    int field = 0;
    QString digits;
    bool ok = true;
    const auto commit = [&] {
        if (digits.isEmpty()) return;
        if (field >= picker->sectionCount()) {
            ok = false;
            return;
        }
        const int value = digits.toInt();
        switch (picker->sectionAt(field)) {
            case QDateTimeEdit::DaySection:
                dayOfMonth = value;
                break;
            case QDateTimeEdit::MonthSection:
                month = value;
                break;
            case QDateTimeEdit::YearSection:
                // Two shown digits keep the century of the value before.
                year = FieldWidth(picker, QDateTimeEdit::YearSection) == 2 ? year / 100 * 100 + value : value;
                break;
            case QDateTimeEdit::HourSection:
                hour = value;
                break;
            case QDateTimeEdit::MinuteSection:
                minute = value;
                break;
            case QDateTimeEdit::SecondSection:
                second = value;
                break;
            case QDateTimeEdit::MSecSection:
                msec = value;
                break;
            default:
                ok = false;
                break;
        }
        digits.clear();
        ++field;
    };
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += c;
            if (field < picker->sectionCount() && digits.size() >= FieldWidth(picker, picker->sectionAt(field)))
                commit();
        } else {
            commit();
        }
    }
    commit();
    const QDate readDay(year, month, dayOfMonth);
    const QTime readTime(hour, minute, second, msec);
    if (!ok || !readDay.isValid() || !readTime.isValid()) return {};
    // In the picker's own time spec: a time picker's values are not local times.
    QDateTime read = before;
    read.setDate(readDay);
    read.setTime(readTime);
    if (!read.isValid() || read < picker->minimumDateTime() || read > picker->maximumDateTime()) return {};
    return read;
}

class CTypedValues : public QObject {
public:
    explicit CTypedValues(QDateTimeEdit* picker) : QObject(picker), m_Picker(picker) {
        setObjectName(QStringLiteral("TypedValues"));
        picker->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_Picker) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
                return KeyPress(static_cast<QKeyEvent*>(event));
            case QEvent::FocusOut: {
                EndEntry();
                // Only a move by the operator: a picker being destroyed also loses its focus.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason) &&
                    !m_Picker->hasAcceptableInput())
                    Hint();
                return false;
            }
            case QEvent::MouseButtonPress:
            case QEvent::FocusIn:
                EndEntry();
                return false;
            default:
                return false;
        }
    }

private:
    QLineEdit* Edit() const { return m_Picker->findChild<QLineEdit*>(); }

    // Forgets the value being typed; a picker switched to the short form shows its own again.
    void Reset() {
        m_Moved = false;
        m_Typed = 0;
        m_Refused = false;
        m_Read = false;
        m_Text.clear();
        if (!m_Format.isEmpty()) {
            const QString format = m_Format;
            m_Format.clear();
            m_Picker->setDisplayFormat(format);
        }
    }

    // The value typed from the first field is taken as it reads (not 04.05.4520 for 45.45.2026,
    // nor 30.11 for 31.11); one that cannot be read is refused and the value before it stays.
    void EndEntry() {
        bool refused = false;
        if (m_Typed > 0 && m_Read && !m_Refused && !m_Text.isEmpty()) {
            const QDateTime read = ReadTyped(m_Picker, m_Text, m_Before);
            refused = !read.isValid();
            m_Picker->setDateTime(refused ? m_Before : read);
        }
        Reset();
        if (refused) {
            if (QLineEdit* edit = Edit()) edit->selectAll();
            Hint();
        }
    }

    bool KeyPress(QKeyEvent* key) {
        if (ModifierOnly(key->key())) return false;
        const bool moved = m_Moved;
        m_Moved = false;
        const QString text = key->text();
        const bool bare = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool plain = text.size() == 1 && bare && text.front().isPrint();
        const QChar typed = plain ? text.front() : QChar();
        QLineEdit* edit = Edit();
        // Backspace takes back a character of a value being read whole.
        if (m_Read && m_Typed > 0 && bare && key->key() == Qt::Key_Backspace && edit && edit->text() == m_Left) {
            m_Text.chop(1);
            --m_Typed;
            Show(edit);
            return true;
        }
        if (!plain || typed.isLetter() || typed.isSpace() || !edit || m_Picker->sectionCount() == 0) {
            EndEntry();
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_Picker->hasAcceptableInput())
                Hint();
            return false;
        }
        // One typed value is as long as the text shown when it began (a field being typed shows
        // fewer digits); what follows it starts the next one, and so does a value set meanwhile
        // by other means.
        if (m_Typed > 0 && edit->text() != m_Left) Reset();
        if (m_Typed == 0) {
            m_Before = m_Picker->dateTime();
            if (typed.isDigit()) {
                const int fieldLength = m_Picker->sectionText(m_Picker->currentSection()).size();
                const bool whole =
                    edit->hasSelectedText() ? edit->selectedText().size() > fieldLength : edit->cursorPosition() == 0;
                if (whole && ShowsNames(m_Picker)) {
                    m_Format = m_Picker->displayFormat();
                    m_Picker->setDisplayFormat(kShortDate);
                }
                m_Read = whole && Readable(m_Picker);
            }
            m_Length = edit->text().size();
        }
        // A value read whole is shown as typed, whatever the picker would make of it key by key
        // (a day of 4 it completes to 04 and leaves, a day of 3 in February likewise), and
        // read when it is complete.
        if (m_Read) {
            m_Text += typed;
            Show(edit);
            if (++m_Typed >= m_Length) EndEntry();
            return true;
        }
        const bool last = ++m_Typed >= m_Length;
        const auto done = [&](bool handled) {
            m_Left = edit->text();
            if (last) {
                const bool refused = m_Refused;
                EndEntry();
                if (refused) edit->selectAll();
            }
            return handled;
        };
        // The rest of a value that was refused is dropped with it.
        if (m_Refused) return done(true);
        if (!typed.isDigit()) return done(moved);  // the field's own move was the separator's
        const QDateTimeEdit::Section current = m_Picker->currentSection();
        const int fieldLength = m_Picker->sectionText(current).size();
        if (edit->hasSelectedText() ? edit->selectedText().size() > fieldLength : edit->cursorPosition() == 0) {
            m_Picker->setCurrentSectionIndex(0);
            m_Picker->setSelectedSection(m_Picker->sectionAt(0));
        } else if (!edit->hasSelectedText() && fieldLength >= FieldWidth(m_Picker, current)) {
            m_Picker->setSelectedSection(current);
        }
        const QString before = edit->text();
        const int cursor = edit->cursorPosition();
        const int field = m_Picker->currentSectionIndex();
        // Handled here and now, so that the field it left is known.
        static_cast<QObject*>(m_Picker)->event(key);
        m_Moved = m_Picker->currentSectionIndex() != field;
        if (edit->text() == before && edit->cursorPosition() == cursor && !m_Moved) {
            m_Refused = true;
            m_Picker->setDateTime(m_Before);
            Hint();
        }
        return done(true);
    }

    void Show(QLineEdit* edit) {
        edit->setText(m_Text);
        edit->setCursorPosition(m_Text.size());
        m_Left = edit->text();
    }

    void Hint() const {
        QToolTip::showText(m_Picker->mapToGlobal(QPoint(0, m_Picker->height())), TypedValueHint(m_Picker), m_Picker);
    }

    QDateTimeEdit* m_Picker;
    bool m_Moved = false;  // the last digit filled its field and the picker moved to the next
    int m_Typed = 0;       // characters of the value being typed
    int m_Length = 0;      // ... and of the text shown when it began
    bool m_Refused = false;
    bool m_Read = false;  // the value is typed from the first field and read whole: m_Text
    QString m_Text;       // the characters typed so far
    QString m_Format;     // the shown format while the short form is typed in its place
    QDateTime m_Before;   // the value before it
    QString m_Left;       // the text the last typed character left
};

}  // namespace

void AcceptTypedValues(QDateTimeEdit* picker) {
    if (!picker || picker->findChild<QObject*>(QStringLiteral("TypedValues"), Qt::FindDirectChildrenOnly)) return;
    new CTypedValues(picker);
}

namespace {

class CTypedValuesEverywhere : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* picker = qobject_cast<QDateTimeEdit*>(watched)) AcceptTypedValues(picker);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void AcceptTypedValuesEverywhere() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(QStringLiteral("TypedValuesEverywhere"), Qt::FindDirectChildrenOnly)) return;
    auto* filter = new CTypedValuesEverywhere(app);
    filter->setObjectName(QStringLiteral("TypedValuesEverywhere"));
    app->installEventFilter(filter);
}

QString TypedValueHint(const QDateTimeEdit* picker) {
    // Names are not typed: such a date is typed, and so asked for, in the short form.
    QString shown = ShowsNames(picker) ? kShortDate : picker->displayFormat();
    shown.replace('d', QChar(u'Д')).replace('M', QChar(u'М')).replace('y', QChar(u'Г'));
    shown.replace('H', QChar(u'Ч')).replace('h', QChar(u'Ч')).replace('m', QChar(u'М')).replace('s', QChar(u'С'));
    shown.replace('z', QChar(u'м'));
    const bool date = picker->displayedSections() & QDateTimeEdit::DateSections_Mask;
    const bool time = picker->displayedSections() & QDateTimeEdit::TimeSections_Mask;
    if (date && !time) return QStringLiteral("Неправильный ввод даты.\nДата должна быть в формате %1").arg(shown);
    if (time && !date) return QStringLiteral("Неправильный ввод времени.\nВремя должно быть в формате %1").arg(shown);
    return QStringLiteral("Неправильный ввод даты и времени.\nДата и время должны быть в формате %1").arg(shown);
}

QTime ShownTime(const QDateTimeEdit* picker) {
    const QTime t = picker->time();
    if (!t.isValid()) return QTime(0, 0);
    const QDateTimeEdit::Sections shown = picker->displayedSections();
    return QTime(t.hour(), shown.testFlag(QDateTimeEdit::MinuteSection) ? t.minute() : 0,
                 shown.testFlag(QDateTimeEdit::SecondSection) ? t.second() : 0);
}

System::TDateTime PickedSecond(const QDateTimeEdit* date, const QDateTimeEdit* time) {
    return JoinDateTime(date->date(), ShownTime(time));
}

}  // namespace Helper
