#include "foundation/widgets/TypedDates.h"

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

    void EndEntry() {
        m_Moved = false;
        m_Typed = 0;
        m_Refused = false;
    }

    bool KeyPress(QKeyEvent* key) {
        const bool moved = m_Moved;
        m_Moved = false;
        const QString text = key->text();
        const bool plain =
            text.size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const QChar typed = plain ? text.front() : QChar();
        QLineEdit* edit = Edit();
        if (!plain || typed.isLetter() || typed.isSpace() || !edit || m_Picker->sectionCount() == 0) {
            EndEntry();
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_Picker->hasAcceptableInput())
                Hint();
            return false;
        }
        // One typed value is as long as the shown text; what follows it starts the next one, and
        // so does a value set meanwhile by other means.
        if (m_Typed > 0 && edit->text() != m_Left) EndEntry();
        if (m_Typed == 0) m_Before = m_Picker->dateTime();
        const bool last = ++m_Typed >= edit->text().size();
        const auto done = [&](bool handled) {
            m_Left = edit->text();
            if (last) {
                if (m_Refused) edit->selectAll();
                EndEntry();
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

    void Hint() const {
        QToolTip::showText(m_Picker->mapToGlobal(QPoint(0, m_Picker->height())), TypedValueHint(m_Picker), m_Picker);
    }

    QDateTimeEdit* m_Picker;
    bool m_Moved = false;  // the last digit filled its field and the picker moved to the next
    int m_Typed = 0;       // characters of the value being typed
    bool m_Refused = false;
    QDateTime m_Before;    // the value before it
    QString m_Left;        // the text the last typed character left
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
    QString shown = picker->displayFormat();
    shown.replace('d', QChar(u'Д')).replace('M', QChar(u'М')).replace('y', QChar(u'Г'));
    shown.replace('H', QChar(u'Ч')).replace('h', QChar(u'Ч')).replace('m', QChar(u'М')).replace('s', QChar(u'С'));
    shown.replace('z', QChar(u'м'));
    const bool date = picker->displayedSections() & QDateTimeEdit::DateSections_Mask;
    const bool time = picker->displayedSections() & QDateTimeEdit::TimeSections_Mask;
    if (date && !time) return QStringLiteral("Неправильный ввод даты.\nДата должна быть в формате %1").arg(shown);
    if (time && !date) return QStringLiteral("Неправильный ввод времени.\nВремя должно быть в формате %1").arg(shown);
    return QStringLiteral("Неправильный ввод даты и времени.\nДата и время должны быть в формате %1").arg(shown);
}

}  // namespace Helper
